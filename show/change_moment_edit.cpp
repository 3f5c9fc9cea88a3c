#include "show/change_moment_edit.h"

#include "show/number_text.h"

#include <algorithm>

namespace velmora::show {

std::vector<double> moments_from_cells(const std::vector<std::string>& cells)
{
    std::vector<double> moments;
    for (const std::string& cell : cells)
        if (const std::optional<double> seconds = parse_moment(cell))
            moments.push_back(*seconds);
    return moments;
}

ChangeMomentEdit::ChangeMomentEdit(double trackSeconds, int capacity, std::vector<double> moments)
    : trackSeconds_(std::max(trackSeconds, 0.0)),
      capacity_(std::max(capacity, 0)),
      moments_(std::move(moments))
{
    for (double& seconds : moments_)
        seconds = std::clamp(seconds, 0.0, trackSeconds_);
    std::sort(moments_.begin(), moments_.end());
    if (int(moments_.size()) > capacity_)
        moments_.resize(std::size_t(capacity_));
}

double ChangeMomentEdit::clampedFor(int index, double seconds) const
{
    const double earliest = index > 0 ? moments_[std::size_t(index - 1)] : 0.0;
    const double latest = index + 1 < int(moments_.size()) ? moments_[std::size_t(index + 1)] : trackSeconds_;
    return std::clamp(seconds, earliest, latest);
}

void ChangeMomentEdit::remember()
{
    undo_.push_back(moments_);
    redo_.clear();
}

bool ChangeMomentEdit::move(int index, double seconds)
{
    if (!valid(index))
        return false;
    const double clamped = clampedFor(index, seconds);
    if (clamped == moments_[std::size_t(index)])
        return false;
    remember();
    moments_[std::size_t(index)] = clamped;
    return true;
}

std::optional<int> ChangeMomentEdit::add(double seconds)
{
    if (complete())
        return std::nullopt;
    const double clamped = std::clamp(seconds, 0.0, trackSeconds_);
    remember();
    const auto at = std::upper_bound(moments_.begin(), moments_.end(), clamped);
    const int index = int(at - moments_.begin());
    moments_.insert(at, clamped);
    return index;
}

bool ChangeMomentEdit::remove(int index)
{
    if (!valid(index))
        return false;
    remember();
    moments_.erase(moments_.begin() + index);
    return true;
}

bool ChangeMomentEdit::replaceAll(std::vector<double> moments)
{
    if (int(moments.size()) > capacity_)
        return false;
    for (double& seconds : moments)
        seconds = std::clamp(seconds, 0.0, trackSeconds_);
    std::sort(moments.begin(), moments.end());
    if (moments == moments_)
        return true;
    remember();
    moments_ = std::move(moments);
    return true;
}

void ChangeMomentEdit::beginDrag()
{
    if (dragging_)
        return;
    remember();
    dragging_ = true;
}

void ChangeMomentEdit::dragTo(int index, double seconds)
{
    if (dragging_ && valid(index))
        moments_[std::size_t(index)] = clampedFor(index, seconds);
}

void ChangeMomentEdit::endDrag()
{
    if (!dragging_)
        return;
    dragging_ = false;
    // A click that moved nothing leaves nothing to undo.
    if (undo_.back() == moments_)
        undo_.pop_back();
}

bool ChangeMomentEdit::undo()
{
    if (undo_.empty() || dragging_)
        return false;
    redo_.push_back(std::move(moments_));
    moments_ = std::move(undo_.back());
    undo_.pop_back();
    return true;
}

bool ChangeMomentEdit::redo()
{
    if (redo_.empty() || dragging_)
        return false;
    undo_.push_back(std::move(moments_));
    moments_ = std::move(redo_.back());
    redo_.pop_back();
    return true;
}

std::optional<double> parse_typed_seconds(std::string_view text)
{
    std::string seconds(text);
    for (char& c : seconds)
        if (c == ',')
            c = '.';
    while (!seconds.empty() && seconds.back() == ' ')
        seconds.pop_back();
    const std::size_t colon = seconds.find(':');
    if (colon == std::string::npos)
        return parse_moment(seconds);
    const std::string minutesText = seconds.substr(0, colon);
    const std::optional<double> minutes = parse_moment(minutesText);
    const std::optional<double> rest = parse_moment(seconds.substr(colon + 1));
    if (!minutes || !rest || *rest >= 60 || minutesText.find_first_not_of(" 0123456789") != std::string::npos)
        return std::nullopt;
    return *minutes * 60 + *rest;
}

std::string audacity_labels(const std::vector<double>& moments)
{
    std::string text;
    for (std::size_t i = 0; i < moments.size(); ++i) {
        const std::string seconds = moment_text(moments[i]);
        text += seconds + '\t' + seconds + '\t' + std::to_string(ChangeMomentEdit::slideOf(int(i))) + '\n';
    }
    return text;
}

namespace {

// The next tab-separated field of `line`, taken off its front.
std::string_view take_field(std::string_view& line)
{
    const std::size_t tab = line.find('\t');
    const std::string_view field = line.substr(0, tab);
    line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
    return field;
}

}  // namespace

LabelReading read_audacity_labels(std::string_view text)
{
    LabelReading reading;
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '\\')
            continue;
        const std::optional<double> start = parse_moment(take_field(line));
        if (!start) {
            reading.error = LabelError{lineNumber, LabelError::Kind::NoStartTime};
            return reading;
        }
        const std::optional<double> finish = parse_moment(take_field(line));
        if (!finish) {
            reading.error = LabelError{lineNumber, LabelError::Kind::NoEndTime};
            return reading;
        }
        if (*finish < *start) {
            reading.error = LabelError{lineNumber, LabelError::Kind::EndBeforeStart};
            return reading;
        }
        reading.moments.push_back(*start);
    }
    std::sort(reading.moments.begin(), reading.moments.end());
    return reading;
}

}  // namespace velmora::show
