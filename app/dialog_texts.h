#pragma once
// The words of the console's dialogs: a table of UTF-8 texts for each
// interface language, in which '&' marks a control's mnemonic.

#include "schedule/scheduler.h"

#include <QString>

namespace velmora::app {

// The table of `language`.
template <typename Texts>
const Texts& texts_in(schedule::TextLanguage language, const Texts& english, const Texts& dutch)
{
    return language == schedule::TextLanguage::Dutch ? dutch : english;
}

inline QString text(const char* words)
{
    return QString::fromUtf8(words);
}

// A control's words without their mnemonic: its name for a screen reader
// and in messages.
inline QString plain(const char* words)
{
    return text(words).remove(QLatin1Char('&'));
}

}  // namespace velmora::app
