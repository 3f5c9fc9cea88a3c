// Fuzzes the reading of the configuration file at start-up: any bytes in
// Velmora_viewer.cfg's place must end either applied or with one of the
// reader's messages, never with a crash, a hang or a leak. An input that was
// applied must also come back unchanged through Save config.

#include "audio/fake_audio_library.h"
#include "config/config_file.h"
#include "console/console.h"
#include "core/clock.h"
#include "core/event_loop.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace velmora;

class MessageView final : public form::ConsoleView {
public:
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void chooseAudioFile(int, const std::string&, const std::string&) override {}
    void render(const form::FormModel&) override {}
    void openAddress(const std::string&) override {}
    std::vector<std::string> messages;
};

const fs::path& work_folder()
{
    // The folder that scripts/fuzz-config.sh makes (and removes: libFuzzer
    // ends without running exit handlers), else one in the temporary folder.
    static const fs::path folder = [] {
        const char* given = std::getenv("VELMORA_FUZZ_WORK");
        fs::path path = given && *given ? fs::path(given)
                                        : fs::temp_directory_path() / ("velmora-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

std::string file_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

[[noreturn]] void fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "config fuzzer: %s: %s\n", what, detail.c_str());
    std::abort();
}

void write_file(const fs::path& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const config::ConfigReading reading = config::read_config(bytes);
    if (reading.error.empty() != (reading.numbers.size() == config::kNumberSettings))
        fail("a reading stopped without a message, or a message without a stop", reading.error);

    const fs::path file = work_folder() / config::kConfigFileName;
    write_file(file, bytes);

    VirtualClock clock;
    EventLoop loop(clock);
    audio::FakeAudioLibrary audio(clock);
    MessageView view;
    console::Console console(
        clock, loop, [](Clock&) { return device::PortLibrary{}; }, audio, view);
    console.settings.configFolder = work_folder();
    loop.post([&console] { console.FormCreate(); });
    loop.runPending();

    const std::vector<std::string> expected =
        reading.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{reading.error};
    if (view.messages != expected)
        fail("unexpected messages", view.messages.empty() ? "none" : view.messages.front());
    if (!reading.error.empty())
        return 0;

    // Applied: what Save config writes reads back as the state it came from.
    loop.post([&console] { console.click("MenuItem3"); });
    loop.runPending();
    if (!view.messages.empty())
        fail("saving failed", view.messages.front());
    const std::string saved = file_bytes(file);
    const config::ConfigReading again = config::read_config(saved);
    if (!again.error.empty())
        fail("the saved file does not read back", again.error);
    if (again.numbers[6] != console.vars.displayLanguage || again.showAtStartup != console.form.at("CheckBox1").checked)
        fail("the saved file differs from the state", saved);
    for (int language = 1; language <= config::kStoredLanguages; ++language)
        for (int row = 1; row <= config::kStoredRows; ++row)
            if (again.tracks[language - 1][row - 1] != console.vars.trackTable.cell(row, language))
                fail("a saved cell differs", again.tracks[language - 1][row - 1]);
    return 0;
}
