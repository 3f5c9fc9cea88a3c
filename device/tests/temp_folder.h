#pragma once
// A fresh folder for one test's viewer files, removed with everything in it
// when the test ends.

#include "core/tests/portable_test_support.h"
#include "core/utf8_names.h"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace velmora::device::testing {

class TempFolder {
public:
    TempFolder() : path_(velmora::testing::make_temp_folder("velmora-device-test")) {}
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string file(const std::string& name) const { return utf8_from_path(path_ / name); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace velmora::device::testing
