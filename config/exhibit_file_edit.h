#pragma once
// Writing one section of velmora-exhibit.ini back while the rest of the file
// stays as the operator wrote it: other sections, comments, blank lines and
// line endings, byte for byte. A feature that edits its own section (the
// opening-hours dialog) must never lose a hand-written password or note.

#include <string>
#include <string_view>
#include <vector>

namespace velmora::config {

// `text` with the body of its first [section] replaced by `lines` (each
// written as one line); later [section]s of the same name are removed. Comment
// lines right after the section's header, and the comments and blank lines
// after its last entry (they introduce what follows), are kept. A text
// without the section gets it at its end, after a blank line. New lines end
// the way the text's first line does (CRLF or LF).
std::string replace_exhibit_section(std::string_view text, std::string_view section,
                                    const std::vector<std::string>& lines);

}  // namespace velmora::config
