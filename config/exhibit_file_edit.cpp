#include "config/exhibit_file_edit.h"

#include <cctype>
#include <optional>

namespace velmora::config {

namespace {

// One line of the text with its line ending, if it has one.
std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return lines;
}

std::string_view without_leading_space(std::string_view line)
{
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())))
        line.remove_prefix(1);
    return line;
}

// The name of a "[name]" line as the reader sees it; nothing for other lines.
std::optional<std::string_view> section_name(std::string_view line)
{
    line = without_leading_space(line);
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return line.substr(1, close - 1);
}

// Blank lines and comments: what the reader skips.
bool is_blank_or_comment(std::string_view line)
{
    line = without_leading_space(line);
    return line.empty() || line.front() == ';' || line.front() == '#';
}

bool is_comment(std::string_view line)
{
    line = without_leading_space(line);
    return !line.empty() && (line.front() == ';' || line.front() == '#');
}

// A section from its header up to the next header: the comments right after
// the header [first, leadEnd), its entries [leadEnd, bodyEnd), then the
// blank lines and comments that belong to what follows [bodyEnd, end).
struct SectionSpan {
    std::size_t header = 0;
    std::size_t leadEnd = 0;
    std::size_t bodyEnd = 0;
    std::size_t end = 0;
};

SectionSpan span_of(const std::vector<std::string_view>& lines, std::size_t header)
{
    SectionSpan span{header, header + 1, header + 1, header + 1};
    while (span.end < lines.size() && !section_name(lines[span.end]))
        ++span.end;
    while (span.leadEnd < span.end && is_comment(lines[span.leadEnd]))
        ++span.leadEnd;
    span.bodyEnd = span.end;
    while (span.bodyEnd > span.leadEnd && is_blank_or_comment(lines[span.bodyEnd - 1]))
        --span.bodyEnd;
    return span;
}

bool ends_line(std::string_view line)
{
    return !line.empty() && line.back() == '\n';
}

}  // namespace

std::string replace_exhibit_section(std::string_view text, std::string_view section,
                                    const std::vector<std::string>& lines)
{
    const std::vector<std::string_view> parts = split_lines(text);
    const std::string eol = !parts.empty() && parts.front().ends_with("\r\n") ? "\r\n" : "\n";
    std::string body;
    for (const std::string& line : lines)
        body += line + eol;

    std::string result;
    bool replaced = false;
    std::size_t index = 0;
    while (index < parts.size()) {
        const auto name = section_name(parts[index]);
        if (!name || *name != section) {
            result += parts[index++];
            continue;
        }
        const SectionSpan span = span_of(parts, index);
        if (!replaced) {
            for (std::size_t i = span.header; i < span.leadEnd; ++i) {
                result += parts[i];
                if (!ends_line(parts[i]))
                    result += eol;
            }
            result += body;
            replaced = true;
        }
        // A later [section] of the same name goes, header and entries; what
        // follows its entries stays.
        for (std::size_t i = span.bodyEnd; i < span.end; ++i)
            result += parts[i];
        index = span.end;
    }
    if (!replaced) {
        if (!result.empty() && !ends_line(result))
            result += eol;
        if (!result.empty())
            result += eol;
        result += "[" + std::string(section) + "]" + eol + body;
    }
    return result;
}

}  // namespace velmora::config
