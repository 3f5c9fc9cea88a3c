#include "exhibit/opening_schedule.h"

#include "exhibit/exhibit_settings_file.h"

#include <utility>

namespace velmora::exhibit {

namespace {

// The schedule's own calls of the show's verbs, told apart from the
// operator's.
class Acting {
public:
    explicit Acting(bool& flag) : flag_(flag) { flag_ = true; }
    ~Acting() { flag_ = false; }
    Acting(const Acting&) = delete;
    Acting& operator=(const Acting&) = delete;

private:
    bool& flag_;
};

}  // namespace

OpeningHoursReading read_opening_hours(const std::filesystem::path& folder)
{
    OpeningHoursReading reading;
    const ExhibitSection read = read_exhibit_section(folder, schedule::kScheduleSection, "the opening-hours schedule");
    if (!read.message.empty())
        reading.messages.push_back(read.message);
    if (read.entries.empty())
        return reading;
    schedule::ScheduleReading rules = schedule::read_schedule(read.entries, read.fileName, folder);
    reading.hours = std::move(rules.hours);
    reading.messages.insert(reading.messages.end(), rules.errors.begin(), rules.errors.end());
    return reading;
}

OpeningSchedule::OpeningSchedule(EventLoop& loop, Clock& clock, console::Console& console, Publish publish,
                                 schedule::Scheduler::WallClock wallClockMs)
    : loop_(loop),
      clock_(clock),
      console_(console),
      publish_(std::move(publish)),
      wallClockMs_(std::move(wallClockMs))
{
    console_.show.addObserver(*this);
    // The window's language may change at any handler; comparing one number
    // is all this costs the others.
    afterHandlerHook_ = loop_.addAfterEachHandler([this] {
        if (scheduler_ && console_.vars.displayLanguage != languageShown_)
            publishIfChanged();
    });
}

OpeningSchedule::~OpeningSchedule()
{
    loop_.removeAfterEachHandler(afterHandlerHook_);
    console_.show.removeObserver(*this);
}

void OpeningSchedule::start(std::optional<schedule::OpeningHours> hours)
{
    scheduler_.reset();
    if (hours) {
        schedule::ScheduleTarget& target = *this;
        scheduler_ = std::make_unique<schedule::Scheduler>(loop_, clock_, std::move(*hours), target, wallClockMs_);
        scheduler_->onChange([this] { publishIfChanged(); });
        scheduler_->start();
    }
    publishIfChanged();
}

void OpeningSchedule::open()
{
    if (operatorAtWork() || console_.show.running())
        return;
    Acting acting(acting_);
    console_.show.start();
}

void OpeningSchedule::beginClosing()
{
    console_.show.setTakingVisitors(false);
}

bool OpeningSchedule::presentationRunning() const
{
    return console_.show.state() == show::ShowState::Presenting;
}

void OpeningSchedule::close()
{
    if (operatorAtWork())
        return;
    Acting acting(acting_);
    if (console_.show.running())
        console_.show.stop();  // the lamp goes out with it
    else
        console_.viewer.light_out();
    console_.viewer.go_home();
}

bool OpeningSchedule::operatorAtWork() const
{
    return console_.show.state() == show::ShowState::Recording;
}

void OpeningSchedule::showStarted()
{
    operatorActed();
}

void OpeningSchedule::showStopped()
{
    operatorActed();
}

void OpeningSchedule::presentationEnded(show::PresentationOutcome /*outcome*/)
{
    if (scheduler_)
        scheduler_->presentationEnded();
}

void OpeningSchedule::operatorActed()
{
    if (!acting_ && scheduler_)
        scheduler_->manualOverride();
}

void OpeningSchedule::publishIfChanged()
{
    std::optional<ScheduleState> state;
    languageShown_ = console_.vars.displayLanguage;
    if (scheduler_) {
        state.emplace();
        state->open = scheduler_->openByTheHours();
        if (const auto next = scheduler_->nextChange()) {
            state->nextChangeUnixMs = next->unixMs;
            state->readout = schedule::next_change_text(*next, languageShown_ == form::kDisplayDutch
                                                                   ? schedule::TextLanguage::Dutch
                                                                   : schedule::TextLanguage::English);
        }
    }
    if (published_ && *published_ == state)
        return;
    published_ = state;
    if (publish_)
        publish_(state);
}

}  // namespace velmora::exhibit
