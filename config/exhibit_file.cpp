/*
 * Turns ini text into a flat list of entries with line numbers, and a failure into one message in
 * ExhibitFile::error. inih pulls lines through read_line and hands each key to on_entry; both
 * reach the same LineReader, which is how an entry learns its line. Entries read before a bad line
 * stay in the list, so check error before using them.
 */
#include "config/exhibit_file.h"

#include <ini.h>

#include <cstring>

namespace velmora::config {

namespace {

// Hands inih one line at a time and counts them, so that each entry knows
// its line. A line longer than inih's buffer is an error of that line.
struct LineReader {
    std::string_view text;
    std::size_t at = 0;
    int line = 0;
    int tooLongLine = 0;
};

char* read_line(char* buffer, int size, void* stream)
{
    auto& reader = *static_cast<LineReader*>(stream);
    if (reader.at >= reader.text.size() || size < 2)
        return nullptr;
    const std::size_t end = reader.text.find('\n', reader.at);
    const std::size_t next = end == std::string_view::npos ? reader.text.size() : end + 1;
    std::size_t length = next - reader.at;
    ++reader.line;
    if (length > static_cast<std::size_t>(size - 1)) {
        if (reader.tooLongLine == 0)
            reader.tooLongLine = reader.line;
        // The rest of the line is skipped, not returned as a line of its own, so this count stays
        // in step with inih's.
        length = static_cast<std::size_t>(size - 1);
    }
    std::memcpy(buffer, reader.text.data() + reader.at, length);
    buffer[length] = '\0';
    reader.at = next;
    return buffer;
}

struct Parse {
    LineReader reader;
    ExhibitFile* file = nullptr;
};

int on_entry(void* user, const char* section, const char* key, const char* value)
{
    auto& parse = *static_cast<Parse*>(user);
    parse.file->entries.push_back({section, key, value ? value : "", parse.reader.line});
    return 1;
}

std::string at_line(const std::string& name, int line, const std::string& what)
{
    return name + ", line " + std::to_string(line) + ": " + what;
}

}  // namespace

// Matches the name exactly, case included, and gathers entries from repeated headers of the same
// section.
std::vector<ExhibitEntry> ExhibitFile::section(std::string_view name) const
{
    std::vector<ExhibitEntry> found;
    for (const ExhibitEntry& entry : entries)
        if (entry.section == name)
            found.push_back(entry);
    return found;
}

ExhibitFile read_exhibit_text(std::string_view text, const std::string& name)
{
    ExhibitFile file;
    file.name = name;
    file.found = true;
    // inih works on C strings, so a zero byte would silently hide the rest of its line.
    if (text.find('\0') != std::string_view::npos) {
        file.error = name + ": not a text file (it holds a zero byte)";
        return file;
    }
    Parse parse;
    parse.reader.text = text;
    parse.file = &file;
    const int result = ini_parse_stream(read_line, &parse.reader, on_entry, &parse);
    if (parse.reader.tooLongLine != 0 && (result <= 0 || parse.reader.tooLongLine <= result))
        file.error =
            at_line(name, parse.reader.tooLongLine, "longer than " + std::to_string(INI_MAX_LINE - 2) + " characters");
    else if (result > 0)
        file.error = at_line(name, result, "neither \"key = value\" nor a [section]");
    else if (result < 0)
        file.error = name + ": cannot be read (out of memory)";
    return file;
}

ExhibitFile read_exhibit_file(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    const ExhibitBytes bytes = read_exhibit_bytes(path);
    if (!bytes.found) {
        ExhibitFile missing;
        missing.name = name;
        return missing;
    }
    ExhibitFile file;
    if (bytes.error.empty()) {
        file = read_exhibit_text(bytes.bytes, name);
    } else {
        // found is true here so that a file that exists but cannot be read differs from a missing
        // one.
        file.name = name;
        file.found = true;
        file.error = name + ": " + bytes.error;
    }
    // Set last because read_exhibit_text returns a fresh ExhibitFile that knows nothing of access
    // bits.
    file.openToOthers = bytes.openToOthers;
    file.mode = bytes.mode;
    return file;
}

}  // namespace velmora::config
