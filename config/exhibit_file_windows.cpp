// The exhibit file's bytes on Windows, opened by its wide name. Windows
// guards files with access lists, not mode bits: the file is never reported
// as open to others here. An exhibit PC keeps the file in the exhibit
// user's own folder, whose access list admits that user and the
// administrators only.

#include "config/exhibit_file.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <system_error>

namespace velmora::config {

ExhibitBytes read_exhibit_bytes(const std::filesystem::path& path)
{
    constexpr std::uintmax_t kLargestFile = 64 * 1024;
    ExhibitBytes result;
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status))
        return result;
    result.found = true;
    if (!std::filesystem::is_regular_file(status)) {
        result.error = "not a plain file";
        return result;
    }
    if (std::filesystem::file_size(path, error) > kLargestFile) {
        result.error = "larger than 64 KiB";
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.error = "cannot be opened";
        return result;
    }
    result.bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (in.bad())
        result.error = "cannot be read";
    return result;
}

}  // namespace velmora::config
