#include "show/number_text.h"

#include <charconv>
#include <clocale>

namespace velmora::show {

std::string general_text(double value, char separator)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    std::string text(buffer, error == std::errc() ? end : buffer);
    if (separator != '.') {
        for (char& c : text)
            if (c == '.')
                c = separator;
    }
    return text;
}

char locale_decimal_separator()
{
    const std::lconv* conventions = std::localeconv();
    const char* point = conventions ? conventions->decimal_point : nullptr;
    return (point && point[0] != '\0' && point[1] == '\0') ? point[0] : '.';
}

std::string moment_text(double seconds)
{
    return general_text(seconds, '.');
}

std::optional<double> parse_moment(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    // Digits first: no sign, no "inf" or "nan", which the parser would take.
    if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.'))
        return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

double moment_from_text(std::string_view text)
{
    return parse_moment(text).value_or(0.0);
}

}  // namespace velmora::show
