#pragma once
// The words of the [schedule] section as its reader and its writer take
// them: the keys, and keys and values without the blanks around them.

#include <cctype>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::schedule {

inline constexpr const char* kWeekdayKeys[] = {"monday", "tuesday",  "wednesday", "thursday",
                                               "friday", "saturday", "sunday"};
inline constexpr std::string_view kHolidaysKey = "holidays";

inline std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

inline std::string lower(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// A key as the reader takes it: "Thursday", " monday " name the same day.
inline std::string key_word(std::string_view key)
{
    return lower(trimmed(key));
}

// The weekday a key names, 0 Monday .. 6 Sunday.
inline std::optional<int> weekday_of_key(std::string_view key)
{
    const std::string word = key_word(key);
    for (int day = 0; day < 7; ++day)
        if (word == kWeekdayKeys[day])
            return day;
    return std::nullopt;
}

}  // namespace velmora::schedule
