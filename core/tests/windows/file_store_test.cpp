// The file seam on Windows, run under Wine: wide (UTF-16) names, replacing a
// file in one step, and a file that another program holds open without
// sharing, or that is read-only, staying as it was.

#include "companions/tests/windows/self_test.h"
#include "core/file_store.h"

#include <windows.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using velmora::files::read_file_exclusively;
using velmora::files::replace_file;

int files_in(const fs::path& folder)
{
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++count;
    }
    return count;
}

}  // namespace

int main()
{
    // A folder whose name is no ANSI text: "configuratie é€ ☺".
    const fs::path folder = fs::current_path() / L"configuratie \u00e9\u20ac \u263a";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
    const fs::path file = folder / L"Velmora_viewer.cfg";

    CHECK(!read_file_exclusively(file));
    const std::string first = "viewer_type\r\n1\r\n\xc3\xa9t\xc3\xa9\r\n";
    CHECK(replace_file(file, first));
    CHECK(read_file_exclusively(file) == first);

    const std::string second(5000, 'x');
    CHECK(replace_file(file, second));
    CHECK(read_file_exclusively(file) == second);
    CHECK_MSG(files_in(folder) == 1, "no file besides the configuration file");

    {
        // Another program holds the file, sharing nothing.
        HANDLE holder =
            CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        CHECK(holder != INVALID_HANDLE_VALUE);
        CHECK(!replace_file(file, first));
        CHECK(!read_file_exclusively(file));
        CloseHandle(holder);
    }
    CHECK(read_file_exclusively(file) == second);
    CHECK_MSG(files_in(folder) == 1, "the new file was removed");

    // A read-only file is frozen on purpose: still read, never replaced.
    CHECK(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    CHECK(!replace_file(file, first));
    CHECK(read_file_exclusively(file) == second);
    CHECK((GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY) != 0);
    CHECK_MSG(files_in(folder) == 1, "the new file was removed");
    CHECK(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL));
    CHECK(replace_file(file, first));
    CHECK(read_file_exclusively(file) == first);

    // A folder of that name is never replaced.
    const fs::path taken = folder / L"taken.cfg";
    fs::create_directories(taken / L"inside");
    CHECK(!replace_file(taken, first));
    CHECK(fs::is_directory(taken / L"inside"));
    CHECK_MSG(files_in(folder) == 2, "the new file was removed");

    fs::remove_all(folder, ignored);
    return self_test::finish();
}
