// viewer_sim: looks at and handles the simulated viewer from a shell, as a
// visitor or the technician at the exhibit would. It finds the viewer's file
// the way the programs do, so what it shows is what they drive.

#include "core/clock.h"
#include "device/port_library.h"
#include "device/simulated_viewer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace {

using velmora::device::HandButton;
using velmora::device::SimulatedViewer;

// Exit status for a UsageError, that is, a command line that was refused; every other
// std::exception that reaches main gives kFileProblem instead.
constexpr int kBadArguments = 2;
constexpr int kFileProblem = 1;

// Ends with a newline because main prints it last, after the error message, and adds none of its
// own.
const char* const kUsage = "usage: viewer_sim reset [--slides N] [--slide K]\n"
                           "       viewer_sim status\n"
                           "       viewer_sim press next|1|2|3|4 [--ms M]\n"
                           "       viewer_sim --help\n";

// The text stops in mid-line after "here " so that run can append the default path and the closing
// newline.
const char* const kHelp = "The simulated viewer: a drum of N slide positions turned by the motor\n"
                          "(one position per 600 ms), a lamp, a zero-position sensor and the visitors'\n"
                          "hand buttons, kept in one small file that every program of the exhibit\n"
                          "shares.\n"
                          "\n"
                          "  reset [--slides N] [--slide K]\n"
                          "      a fresh viewer with an N-position drum (1 to 99, default 10) standing\n"
                          "      at slide K (0 to N-1, default 0); lamp and motor off, no button held\n"
                          "  status\n"
                          "      one line: slide=K zero=yes|no lamp=on|off motor=on|off data=0xHH\n"
                          "  press next|1|2|3|4 [--ms M]\n"
                          "      holds the next-slide button or language button 1 to 4 for M\n"
                          "      milliseconds (default 300; 0 releases it) and returns at once\n"
                          "\n"
                          "The file: PATH when VELMORA_PORT is sim:PATH, otherwise the default file,\n"
                          "here ";

// Not derived from std::exception, so main's two handlers cannot take each other's errors,
// whatever their order.
struct UsageError {
    std::string message;
};

// A whole decimal number within [low, high], or a usage error naming `what`.
int parse_number(const std::string& text, const char* what, int low, int high)
{
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number fail.
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The empty text needs its own test: strtol returns 0 for it and leaves end on the terminator,
    // which would pass as a valid 0. For "12x" end stops at the x and the text is refused. The
    // range is compared as long, so the cast below cannot lose digits.
    if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high)
        throw UsageError{std::string(what) + " must be a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not \"" + text + "\""};
    return static_cast<int>(value);
}

// Reads "--name VALUE" options; anything else is a usage error.
class Options {
public:
    // `first` is the index of the first option word: 2 after "reset", 3 after "press" and its
    // button. The vector is held by reference and must outlive this object.
    Options(const std::vector<std::string>& args, std::size_t first) : args_(args), next_(first) {}

    // Next option name, or nullopt at the end.
    std::optional<std::string> name()
    {
        if (next_ >= args_.size())
            return std::nullopt;
        return args_[next_++];
    }

    // Shares the position with name(), so call it straight after name() has returned the option.
    // The next word is taken as it stands: in "--slides --slide" the value is "--slide", which
    // parse_number then refuses.
    std::string value(const std::string& option)
    {
        if (next_ >= args_.size())
            throw UsageError{option + " needs a value"};
        return args_[next_++];
    }

private:
    const std::vector<std::string>& args_;
    std::size_t next_;
};

// The file the programs use: sim:PATH names it; everything else uses the
// default file.
std::string viewer_file()
{
    return velmora::device::simulated_viewer_path(velmora::device::port_choice_from_environment());
}

int reset(const std::vector<std::string>& args)
{
    // Kept as text until all options are read, because the limit for --slide depends on --slides,
    // which may come later. A repeated option overrides the earlier one.
    std::optional<std::string> slidesText;
    std::optional<std::string> slideText;
    Options options(args, 2);
    while (auto option = options.name()) {
        if (*option == "--slides")
            slidesText = options.value(*option);
        else if (*option == "--slide")
            slideText = options.value(*option);
        else
            throw UsageError{"reset: unknown option \"" + *option + "\""};
    }
    const int slides = slidesText ? parse_number(*slidesText, "--slides", 1, 99) : 10;
    // With "--slides 5" the highest slide is 4; without --slides it is 9.
    const int slide = slideText ? parse_number(*slideText, "--slide", 0, slides - 1) : 0;

    // Reached only once all arguments have passed, so a usage error leaves the viewer's file as it
    // was.
    velmora::SteadyClock clock;
    SimulatedViewer viewer(viewer_file(), clock);
    viewer.reset(slides, slide);
    return 0;
}

int status(const std::vector<std::string>& args)
{
    // The program's name and "status" itself make up the two words allowed.
    if (args.size() > 2)
        throw UsageError{"status takes no arguments"};
    velmora::SteadyClock clock;
    SimulatedViewer viewer(viewer_file(), clock);
    const velmora::device::ViewerState state = viewer.state();
    std::printf("slide=%d zero=%s lamp=%s motor=%s data=0x%02X\n", state.slide, state.atZero ? "yes" : "no",
                state.lamp ? "on" : "off", state.motor ? "on" : "off", static_cast<unsigned>(state.data));
    return 0;
}

HandButton parse_button(const std::string& name)
{
    if (name == "next")
        return HandButton::Next;
    // Counts on the four language buttons having consecutive values: "3" becomes Language1 + 2.
    // Whole strings are compared, so "12" is refused rather than read as 1.
    if (name == "1" || name == "2" || name == "3" || name == "4")
        return static_cast<HandButton>(static_cast<int>(HandButton::Language1) + (name[0] - '1'));
    throw UsageError{"press: the button is next, 1, 2, 3 or 4, not \"" + name + "\""};
}

int press(const std::vector<std::string>& args)
{
    if (args.size() < 3)
        throw UsageError{"press: which button? next, 1, 2, 3 or 4"};
    // The button must come before the options; in "press --ms 100" the word "--ms" is taken as the
    // button and refused.
    const HandButton button = parse_button(args[2]);
    int ms = 300;
    Options options(args, 3);
    while (auto option = options.name()) {
        // The upper limit is one hour in milliseconds.
        if (*option == "--ms")
            ms = parse_number(options.value(*option), "--ms", 0, 3600000);
        else
            throw UsageError{"press: unknown option \"" + *option + "\""};
    }
    velmora::SteadyClock clock;
    SimulatedViewer viewer(viewer_file(), clock);
    viewer.press(button, ms);
    return 0;
}

int run(const std::vector<std::string>& args)
{
    // Also covers an empty vector, so args[1] below exists.
    if (args.size() < 2)
        throw UsageError{"which command? reset, status or press"};
    const std::string& command = args[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::printf("%s\n%s%s\n", kUsage, kHelp, SimulatedViewer::defaultPath().c_str());
        return 0;
    }
    if (command == "reset")
        return reset(args);
    if (command == "status")
        return status(args);
    if (command == "press")
        return press(args);
    throw UsageError{"unknown command \"" + command + "\""};
}

}  // namespace

int main(int argc, char** argv)
{
    // Lives until main returns, which keeps the reference inside Options valid for the whole
    // command.
    const std::vector<std::string> args(argv, argv + argc);
    try {
        return run(args);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "viewer_sim: %s\n%s", error.message.c_str(), kUsage);
        return kBadArguments;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "viewer_sim: %s\n", error.what());
        return kFileProblem;
    }
}
