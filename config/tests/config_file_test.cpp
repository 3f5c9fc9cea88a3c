/*
 * Checks the configuration file from single lines up to whole consoles. The line reader, the
 * number parser and the written text are tried on their own first; after that, consoles start and
 * save in a folder of the test's own. The helpers build file bytes, a test puts them in the folder
 * before the start, since FormCreate is what reads them, and the outcome is taken from the form,
 * the variables, the view's messages and the bytes on disk. NextStart opens another console on the
 * same folder, as a restart would. Tests that need POSIX locks, fifos or size limits are left out
 * on Windows.
 */
#include "config/config_file.h"
#include "console/tests/console_fixture.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// The file "Save config" writes right after "Load default".
std::string default_file()
{
    std::string text = "viewer_type\r\n1\r\nmax_slide\r\n10\r\nright_lpt\r\n2\r\nviewer_mode\r\n1\r\ninterval\r\n10\r\n"
                       "languagepanel\r\n1\r\nDisplay_language\r\n1\r\nViewing_time\r\n5\r\nShow_at_startup\r\n0\r\n";
    for (int line = 19; line <= 102; ++line)
        text += "\r\n";
    return text;
}

// A file of the given lines, each ended by `lineEnd`.
std::string file_of(const std::vector<std::string>& lines, const std::string& lineEnd = "\r\n")
{
    std::string text;
    // The last line gets its end too, so a file cut short by a test still ends in a complete line;
    // the missing lines after it are what the reader has to cope with.
    for (const std::string& line : lines)
        text += line + lineEnd;
    return text;
}

// The 18 setting lines with the given values (file order) and tick.
std::vector<std::string> setting_lines(const std::vector<std::string>& values, const std::string& tick = "0")
{
    // The order must match the file's, because a value is known by its position. The first eight
    // take their text from `values`, where at() throws if a test passes too few; the ninth takes
    // the tick.
    const char* keys[] = {"viewer_type",   "max_slide",        "right_lpt",    "viewer_mode",    "interval",
                          "languagepanel", "Display_language", "Viewing_time", "Show_at_startup"};
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < 9; ++i) {
        lines.push_back(keys[i]);
        lines.push_back(i < 8 ? values.at(i) : tick);
    }
    return lines;
}

TEST(ConfigLines, ALineEndsWithCrLfOrCrAloneAndALoneLfStaysInIt)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;  // the lines until the reader reports nothing read
    };
    // A CR ends a line and takes an LF directly after it along. In "a\r\r\nb" the first CR ends
    // "a" and the second, with its LF, ends an empty line. In "a\n\rb" the LF comes before the CR,
    // so it stays in the text as "a\n".
    const Case cases[] = {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"CR alone", "a\rb\r", {"a", "b"}},
        {"lone LF", "a\nb\r\nc", {"a\nb", "c"}},
        {"LF CR", "a\n\rb", {"a\n", "b"}},
        {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"empty lines", "\r\n\r\r\n", {"", "", ""}},
        {"no end at the end", "last", {"last"}},
        {"CR at the very end", "x\r", {"x"}},
        {"empty file", "", {}},
        {"bytes of any value", std::string("\0\xff\xc3\xa9", 4) + "\r\n", {std::string("\0\xff\xc3\xa9", 4)}},
    };
    for (const Case& c : cases) {
        config::LineReader reader(c.bytes);
        std::vector<std::string> lines;
        std::string line;
        // An empty line still counts as read, so the loop stops at the end of the bytes and not at
        // the first blank line.
        while (reader.read_line(line))
            lines.push_back(line);
        EXPECT_EQ(lines, c.lines) << c.what;
        // Past the end every call yields an empty text.
        for (int again = 0; again < 3; ++again) {
            // The old text has to be cleared by a failed read: a value line missing from a short
            // file is then reported as "" and a missing cell becomes empty, instead of repeating
            // the line before.
            line = "stale";
            EXPECT_FALSE(reader.read_line(line)) << c.what;
            EXPECT_EQ(line, "") << c.what;
        }
    }
}

TEST(ConfigNumbers, OnlySignedDecimal32BitNumbersAreNumbers)
{
    // The lowest 32-bit number is written as a subtraction because 2147483648 itself does not fit
    // an int. Its positive twin is one past the top of the range and must give no number instead
    // of wrapping round.
    const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
        {"0", 0},
        {"10", 10},
        {"-1", -1},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"+1", std::nullopt},
        {"-", std::nullopt},
        {"0x10", std::nullopt},
        {"1\n", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const auto& [text, number] : cases)
        EXPECT_EQ(config::parse_number(text), number) << '"' << text << '"';
    EXPECT_EQ(config::invalid_number_message("abc"), "\"abc\" is an invalid integer");
}

TEST(ConfigText, HoldsEveryLineWithCrLfAndTheCellsByteForByte)
{
    // The values differ from the defaults, so a setting that was dropped on the way would show.
    // Index 6 is the display language; tracks[3][20] is language 4, row 21, the last cell of the
    // file.
    config::StoredSettings stored;
    stored.numbers = {4, 21, 2, 3, 30, 4, 2, 0};
    stored.showAtStartup = true;
    stored.tracks[0][0] = "/home/museum/en/\xc3\xa9t\xc3\xa9.mp3";
    stored.tracks[3][20] = "12.5";
    stored.tracks[1][4] = "line\nwith LF";
    const std::string text = config::config_text(stored);
    const config::ConfigReading back = config::read_config(text);
    EXPECT_EQ(back.error, "");
    EXPECT_EQ(back.numbers, std::vector<std::int32_t>(stored.numbers.begin(), stored.numbers.end()));
    EXPECT_TRUE(back.showAtStartup);
    EXPECT_EQ(back.tracks, stored.tracks);
    // 27 bytes cover the first three lines: 13 for viewer_type, 3 for its value and 11 for
    // max_slide, line ends included.
    EXPECT_EQ(text.substr(0, 27), "viewer_type\r\n4\r\nmax_slide\r\n");
    EXPECT_NE(text.find("\r\n/home/museum/en/\xc3\xa9t\xc3\xa9.mp3\r\n"), std::string::npos);
    // The last cell's four characters and its CR LF make the final 6 bytes, so nothing may follow
    // the table.
    EXPECT_EQ(text.substr(text.size() - 6), "12.5\r\n");
}

// A console in the same folder, started afresh: the program's next start.
struct NextStart {
    NextStart(Clock& clock, const fs::path& folder)
        : loop(clock),
          audio(clock),
          console(
              clock, loop, [](Clock&) { return device::PortLibrary{}; }, audio, view)
    {
        // The folder must be set before FormCreate runs; otherwise the start would look in the
        // working folder and miss the test's file.
        console.settings.configFolder = folder;
        // Run as a task of the loop, so that an error thrown while reading reaches the view as a
        // message, which the tests then compare.
        loop.post([this] { console.FormCreate(); });
        loop.runPending();
    }
    // Members are built in this order, whatever the initializer list says. The console is handed
    // the loop, the audio library and the view, so it has to come last; it is then also the first
    // to be destroyed.
    EventLoop loop;
    audio::FakeAudioLibrary audio;
    RecordingView view;
    console::Console console;
};

class ConfigFile : public ConsoleTest {
protected:
    fs::path file() const { return folder.path() / "Velmora_viewer.cfg"; }
    void writeFile(const std::string& bytes) const { std::ofstream(file(), std::ios::binary) << bytes; }
    std::string fileBytes() const
    {
        std::ifstream in(file(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void startWith(const std::string& bytes)
    {
        writeFile(bytes);
        start();
    }
    void save()
    {
        post([](console::Console& c) { c.click("MenuItem3"); });
    }
    int selected(form::ControlName list) const { return console.form.at(list).itemIndex; }
    std::vector<int> storedSelections() const
    {
        // File order without the display language, which is a variable and not a list. The
        // expected selections in the tests use the same seven places.
        std::vector<int> indices;
        for (form::ControlName list :
             {form::ControlName("ComboBox1"), form::ControlName("ComboBox2"), form::ControlName("ComboBox3"),
              form::ControlName("ComboBox4"), form::ControlName("ComboBox5"), form::ControlName("ComboBox6"),
              form::ControlName("ComboBox9")})
            indices.push_back(selected(list));
        return indices;
    }
    // The folder holds nothing but the viewer's state and these names.
    std::vector<std::string> folderNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            if (entry.path().filename() != "viewer")
                names.push_back(entry.path().filename().string());
        // A directory iterator gives its entries in no fixed order, so the names are sorted before
        // a test compares them.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Whether step 6 of reading ran: in every mode the mode list's handler
    // disables one of these lists, which the design leaves enabled.
    bool settingsApplied() const
    {
        return !console.form.at("ComboBox5").enabled || !console.form.at("ComboBox6").enabled ||
               !console.form.at("ComboBox9").enabled;
    }
};

// Must agree with the indices that MenuItem1Click sets. A reading that stops early leaves the tail
// of this row in place.
const std::vector<int> kDefaultSelections = {1, 10, 2, 1, 10, 1, 5};

TEST_F(ConfigFile, LoadDefaultThenSaveGivesThe319ByteFile)
{
    start();
    save();
    EXPECT_TRUE(view.messages.empty());
    const std::string bytes = fileBytes();
    // The 18 setting lines take 151 bytes and the 84 empty cells 2 bytes each: 151 + 168 = 319.
    EXPECT_EQ(bytes.size(), 319u);
    EXPECT_EQ(bytes, default_file());
    // A single name shows that saving leaves no helper file behind.
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"Velmora_viewer.cfg"}));
}

TEST_F(ConfigFile, ASavedConfigurationComesBackExactlyAtTheNextStart)
{
    start();
    // The model goes first because it limits the slide count: under the default 10-slide model,
    // ComboBox2Change would cut 17 down to 10.
    post([](console::Console& c) {
        c.select("ComboBox1", 4);
        c.select("ComboBox2", 17);
        c.select("ComboBox4", 2);
        c.select("ComboBox5", 5);
        c.select("ComboBox6", 3);
        c.setChecked("CheckBox1", false);
        c.vars.displayLanguage = 2;
        // Eight languages are filled although the file stores four, so the comparison below can
        // show that columns 5 to 8 come back empty.
        for (int language = 1; language <= 8; ++language)
            for (int row = 1; row <= 21; ++row)
                c.vars.trackTable.cell(row, language) =
                    "/m\xc3\xbasica/" + std::to_string(language) + "/slide " + std::to_string(row) + ".ogg";
        c.vars.trackTable.cell(2, 3) = "12.75";
        c.vars.trackTable.cell(3, 3) = "with\nlone LF";
        c.vars.trackTable.cell(4, 3) = "";
    });
    // Set straight on the control, without going through select; saving takes the index from
    // there.
    post([](console::Console& c) { c.form.at("ComboBox9").itemIndex = 30; });
    save();
    const std::string saved = fileBytes();

    NextStart next(clock, folder.path());
    EXPECT_TRUE(next.view.messages.empty());
    const console::Console& again = next.console;
    EXPECT_EQ(again.form.at("ComboBox1").itemIndex, 4);
    EXPECT_EQ(again.form.at("ComboBox2").itemIndex, 17);
    EXPECT_EQ(again.form.at("ComboBox3").itemIndex, 2);
    EXPECT_EQ(again.form.at("ComboBox4").itemIndex, 2);
    EXPECT_EQ(again.form.at("ComboBox5").itemIndex, 5);
    EXPECT_EQ(again.form.at("ComboBox6").itemIndex, 3);
    EXPECT_EQ(again.form.at("ComboBox9").itemIndex, 30);
    // The file stores list indices. The slide count and the interval come back only because the
    // lists' handlers run after the reading.
    EXPECT_EQ(again.vars.slideCount, 17);
    EXPECT_EQ(again.vars.changeInterval, 5);
    EXPECT_EQ(again.vars.displayLanguage, 2);
    for (int language = 1; language <= 8; ++language)
        for (int row = 1; row <= 21; ++row)
            EXPECT_EQ(again.vars.trackTable.cell(row, language),
                      language <= 4 ? console.vars.trackTable.cell(row, language) : "")
                << row << "," << language;
    // The rows show language column 1 by their name part.
    EXPECT_EQ(again.form.at("ComboBox8").itemIndex, 1);
    // The cell holds a whole path ending in "/1/slide 7.ogg", of which the row shows the last
    // part.
    EXPECT_EQ(again.form.row("Edit", 7).text, "slide 7.ogg");
    EXPECT_FALSE(again.Timer1.enabled());

    // Saving again without a change must give the same bytes, so repeated starts and saves cannot
    // drift.
    next.loop.post([&next] { next.console.click("MenuItem3"); });
    next.loop.runPending();
    EXPECT_EQ(fileBytes(), saved);
}

TEST_F(ConfigFile, DefaultsReadBackAsTheyWereSaved)
{
    start();
    save();
    // Display_language 1 applies the English set at the next start.
    post([](console::Console& c) { c.click("MenuItem8"); });
    // A copy, taken after the language click, so that all control states can be compared with
    // those of the restarted console.
    const form::FormModel before = console.form;
    NextStart next(clock, folder.path());
    EXPECT_EQ(next.console.form.controls, before.controls);
    EXPECT_EQ(next.console.vars.displayLanguage, 1);
    EXPECT_EQ(next.console.vars.slideCount, 10);
    EXPECT_EQ(next.console.vars.changeInterval, 10);
}

TEST_F(ConfigFile, NoFileLeavesTheDefaultsAndStillAppliesThem)
{
    start();
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(storedSelections(), kDefaultSelections);
    EXPECT_TRUE(settingsApplied());
    EXPECT_FALSE(console.Timer1.enabled());
}

TEST_F(ConfigFile, AFolderOfThatNameIsNoFile)
{
    // read_cfg_file treats a folder like a missing file: the defaults stay and no message appears.
    fs::create_directory(file());
    start();
    EXPECT_TRUE(view.messages.empty());
    EXPECT_TRUE(settingsApplied());
}

// One file and the state expected after a start with it. The mark for an unchecked slide count is
// -99 because -1 is a real result: with no selection in ComboBox2 its index is copied into
// slideCount as it is.
struct ReadCase {
    const char* what;
    std::string bytes;
    std::string message;          // "" when none
    std::vector<int> selections;  // ComboBox1..6, ComboBox9 after reading
    int displayLanguage;
    std::optional<bool> applied;  // steps 6 and 7 ran (nothing: not seen without a mode)
    int slideCount;               // -99: not looked at
};

TEST_F(ConfigFile, ReadingCases)
{
    std::vector<std::string> crLfLines = setting_lines({"3", "12", "1", "2", "7", "2", "1", "9"});
    std::vector<std::string> line10Abc = setting_lines({"2", "13", "3", "2", "abc", "2", "2", "9"}, "1");
    std::vector<std::string> twelveLines = setting_lines({"2", "13", "3", "2", "7", "2", "1", "9"});
    twelveLines.resize(12);
    // Sixteen lines hold all eight numbers. Only the tick is missing, and that counts as not
    // ticked instead of as an error.
    std::vector<std::string> sixteenLines = setting_lines({"2", "13", "3", "2", "7", "2", "1", "9"});
    sixteenLines.resize(16);
    // Only the key lines, at even indices, are replaced; the result must stay the same because
    // keys are not compared.
    std::vector<std::string> otherKeys = crLfLines;
    for (std::size_t i = 0; i < otherKeys.size(); i += 2)
        otherKeys[i] = "anything " + std::to_string(i);

    // With LF alone the whole file is one line, so the first value is missing. An index outside
    // its list leaves the selection alone: 22 for ComboBox2 keeps 10. An index of -1 is accepted
    // as no selection. A stored 0 becomes 1 in ComboBox1, 2, 4 and 5 but stays 0 in the other
    // three lists. 4294967297 is 2^32 + 1, which would pass as 1 if its upper bits were cut off.
    // An empty file stops the reading, whereas a missing one does not.
    const ReadCase cases[] = {
        {"CR LF", file_of(crLfLines), "", {3, 12, 1, 2, 7, 2, 9}, 1, true, 12},
        {"CR alone", file_of(crLfLines, "\r"), "", {3, 12, 1, 2, 7, 2, 9}, 1, true, 12},
        {"other key texts", file_of(otherKeys), "", {3, 12, 1, 2, 7, 2, 9}, 1, true, 12},
        {"LF alone", file_of(crLfLines, "\n"), "\"\" is an invalid integer", kDefaultSelections, 1, false, -99},
        {"abc in line 10", file_of(line10Abc), "\"abc\" is an invalid integer", {2, 13, 3, 2, 10, 1, 5}, 1, false, -99},
        {"12 lines", file_of(twelveLines), "\"\" is an invalid integer", {2, 13, 3, 2, 7, 2, 5}, 1, false, -99},
        {"16 lines", file_of(sixteenLines), "", {2, 13, 3, 2, 7, 2, 9}, 1, true, 13},
        {"max_slide 21 with the 10-slide model",
         file_of(setting_lines({"1", "21", "2", "1", "10", "1", "1", "5"})),
         "",
         {1, 10, 2, 1, 10, 1, 5},
         1,
         true,
         10},
        {"indices out of range", file_of(setting_lines({"5", "22", "4", "-2", "31", "99", "1", "2147483647"})), "",
         kDefaultSelections, 1, true, 10},
        {"no selection",
         file_of(setting_lines({"-1", "-1", "-1", "-1", "-1", "-1", "1", "-1"})),
         "",
         {-1, -1, -1, -1, -1, -1, -1},
         1,
         std::nullopt,
         -1},
        {"the blank items",
         file_of(setting_lines({"0", "0", "0", "0", "0", "0", "1", "0"})),
         "",
         {1, 1, 0, 1, 1, 0, 0},
         1,
         true,
         1},
        {"a number beyond 32 bits", file_of(setting_lines({"4294967297", "1", "1", "1", "1", "1", "1", "1"})),
         "\"4294967297\" is an invalid integer", kDefaultSelections, 1, false, -99},
        {"Display_language 3", file_of(setting_lines({"1", "10", "2", "1", "10", "1", "3", "5"})), "",
         kDefaultSelections, 3, true, 10},
        {"empty file", "", "\"\" is an invalid integer", kDefaultSelections, 1, false, -99},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(c.bytes);
        // Each case gets a fresh console, so selections left by the case before cannot hide a
        // setting that was not applied.
        NextStart next(clock, folder.path());
        const console::Console& read = next.console;
        if (c.message.empty())
            EXPECT_TRUE(next.view.messages.empty());
        else
            EXPECT_EQ(next.view.messages, std::vector<std::string>{c.message});
        std::vector<int> selections;
        for (form::ControlName list :
             {form::ControlName("ComboBox1"), form::ControlName("ComboBox2"), form::ControlName("ComboBox3"),
              form::ControlName("ComboBox4"), form::ControlName("ComboBox5"), form::ControlName("ComboBox6"),
              form::ControlName("ComboBox9")})
            selections.push_back(read.form.at(list).itemIndex);
        EXPECT_EQ(selections, c.selections);
        EXPECT_EQ(read.vars.displayLanguage, c.displayLanguage);
        // The mode list's handler (step 6) disables one of these in every
        // mode; the design leaves them enabled.
        if (c.applied) {
            EXPECT_EQ(!read.form.at("ComboBox5").enabled || !read.form.at("ComboBox6").enabled ||
                          !read.form.at("ComboBox9").enabled,
                      *c.applied);
        }
        if (c.slideCount != -99) {
            EXPECT_EQ(read.vars.slideCount, c.slideCount);
        }
        EXPECT_FALSE(read.form.at("CheckBox1").checked);
        EXPECT_FALSE(read.Timer1.enabled());
        // A stopped reading leaves the whole table at its defaults.
        EXPECT_EQ(read.vars.trackTable.cell(1, 1), "");
    }
}

TEST_F(ConfigFile, TheMessageKeepsAValueLineWholeWhateverBytesItHolds)
{
    // The literal is split because "\02" would be read as one octal escape. The length is given
    // because the text would otherwise end at its zero byte; the four bytes are '1', zero, '2' and
    // 0xff.
    const std::string line("1\0"
                           "2\xff",
                           4);
    startWith(file_of(setting_lines({line, "10", "2", "1", "10", "1", "1", "5"})));
    EXPECT_EQ(view.messages, std::vector<std::string>{"\"" + line + "\" is an invalid integer"});
}

TEST_F(ConfigFile, TheTableIsReadByPositionAndMissingLinesAreEmpty)
{
    std::vector<std::string> lines = setting_lines({"4", "21", "2", "1", "10", "4", "1", "5"});
    for (int line = 19; line <= 60; ++line)
        lines.push_back("cell of line " + std::to_string(line));
    startWith(file_of(lines));
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(console.vars.trackTable.cell(1, 1), "cell of line 19");
    EXPECT_EQ(console.vars.trackTable.cell(21, 1), "cell of line 39");
    EXPECT_EQ(console.vars.trackTable.cell(1, 2), "cell of line 40");
    EXPECT_EQ(console.vars.trackTable.cell(21, 2), "cell of line 60");
    EXPECT_EQ(console.vars.trackTable.cell(1, 3), "");
    EXPECT_EQ(console.vars.trackTable.cell(21, 4), "");
}

TEST_F(ConfigFile, LinesAfterLine102AreIgnored)
{
    std::string bytes = default_file();
    bytes.replace(bytes.size() - 2, 2, "last cell\r\n");
    startWith(bytes + "line 103\r\nline 104\r\n");
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(console.vars.trackTable.cell(21, 4), "last cell");
}

TEST_F(ConfigFile, ShowAtStartupStartsTheShowAfterTheSettingsAreApplied)
{
    // A count of 14 differs from the default 10, so the running show must have been started with
    // the file's settings already in effect.
    std::vector<std::string> lines = setting_lines({"2", "14", "2", "1", "10", "2", "1", "5"}, "1");
    lines.push_back("/tracks/one.wav");
    startWith(file_of(lines));
    EXPECT_TRUE(view.messages.empty());
    EXPECT_TRUE(console.form.at("CheckBox1").checked);
    EXPECT_EQ(console.form.at("Label19").text, "Show running!");
    EXPECT_TRUE(console.Timer1.enabled());
    EXPECT_EQ(console.vars.slideCount, 14);
    EXPECT_FALSE(console.form.at("GroupBox2").enabled);
    EXPECT_EQ(console.vars.trackTable.cell(1, 1), "/tracks/one.wav");
}

TEST_F(ConfigFile, OnlyALeadingOneTicksTheStartUpBox)
{
    // The first character alone decides, with no number parsing: "1x" ticks the box, while " 1"
    // does not.
    const std::pair<const char*, bool> ticks[] = {{"1", true}, {"1x", true},   {"0", false},
                                                  {"", false}, {"yes", false}, {" 1", false}};
    for (const auto& [tick, ticked] : ticks) {
        writeFile(file_of(setting_lines({"1", "10", "2", "1", "10", "1", "1", "5"}, tick)));
        NextStart next(clock, folder.path());
        EXPECT_EQ(next.console.form.at("CheckBox1").checked, ticked) << tick;
        EXPECT_EQ(next.console.Timer1.enabled(), ticked) << tick;
    }
}

TEST_F(ConfigFile, DisplayLanguage3IsWrittenBackAsItWasRead)
{
    // applyDisplayLanguage stores the number before it looks for a menu handler, and only 1 and 2
    // have one. So 3 changes no texts but is still there to be saved.
    startWith(file_of(setting_lines({"1", "10", "2", "1", "10", "1", "3", "5"})));
    EXPECT_EQ(console.vars.displayLanguage, 3);
    EXPECT_EQ(console.form.at("Label1").text, "Viewer model");  // the design texts stay
    save();
    EXPECT_NE(fileBytes().find("Display_language\r\n3\r\n"), std::string::npos);
}

// Locks, fifos and file size limits of POSIX systems.
#ifndef _WIN32
TEST_F(ConfigFile, AFileThatCannotBeOpenedIsReportedAndNothingIsApplied)
{
    // The values differ from the defaults and the tick is set, so applying any part of the file
    // would be noticed.
    writeFile(file_of(setting_lines({"4", "20", "2", "1", "10", "1", "1", "5"}, "1")));
    // Another program holds the file.
    const int holder = ::open(file().c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    // A flock belongs to the opened file, not to the process, so this lock also conflicts with the
    // console's own opening of the file. Closing the descriptor gives it up, which the save
    // further down needs.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    start();
    ::close(holder);
    EXPECT_EQ(view.messages, std::vector<std::string>{"Unable to open file \"Velmora_viewer.cfg\""});
    EXPECT_EQ(storedSelections(), kDefaultSelections);
    // The error leaves the start before the lists' handlers are run, so even the defaults are not
    // put into effect.
    EXPECT_FALSE(settingsApplied());
    EXPECT_FALSE(console.Timer1.enabled());
    // The console goes on, and a later save can replace the file.
    save();
    EXPECT_EQ(fileBytes(), default_file());
}

TEST_F(ConfigFile, AFifoOfThatNameIsReportedWithoutHoldingTheStartUp)
{
    // A plain open for reading would wait until some writer opens the fifo, and there is none
    // here. The start must come back with the message instead.
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    start();
    EXPECT_EQ(view.messages, std::vector<std::string>{"Unable to open file \"Velmora_viewer.cfg\""});
}

#endif

TEST_F(ConfigFile, AValueThatIsNoNumberStopsTheReadingAndALaterSaveReplacesTheFile)
{
    startWith(file_of(setting_lines({"2", "13", "3", "2", "abc", "2", "2", "9"}, "1")));
    EXPECT_EQ(view.messages, std::vector<std::string>{"\"abc\" is an invalid integer"});
    EXPECT_FALSE(settingsApplied());
    // Settings before the bad line are not rolled back, so the save below writes the file's first
    // four values together with defaults for the rest.
    EXPECT_EQ(console.form.at("ComboBox4").itemIndex, 2);
    save();
    EXPECT_EQ(config::read_config(fileBytes()).error, "");
    EXPECT_EQ(fileBytes().substr(0, 40), "viewer_type\r\n2\r\nmax_slide\r\n13\r\nright_lpt");
}

class SaveFailure : public ConfigFile {
protected:
    void SetUp() override
    {
        start();
        // Written after the start, so this text, which is no valid configuration, is not read. It
        // serves as recognisable old content.
        writeFile("the old settings\r\n");
        post([](console::Console& c) { c.select("ComboBox1", 3); });
        // Taken after the selection has changed, to show that a failing save alters nothing on the
        // form.
        before = console.form;
    }
    void expectOldFileKept()
    {
        EXPECT_EQ(view.messages, std::vector<std::string>{"Unable to create file \"Velmora_viewer.cfg\""});
        EXPECT_EQ(fileBytes(), "the old settings\r\n");
        EXPECT_EQ(folderNames(), std::vector<std::string>{"Velmora_viewer.cfg"});
        EXPECT_EQ(console.form, before);
    }
    form::FormModel before;
};

#ifndef _WIN32
TEST_F(SaveFailure, AWriteThatFailsPartWayLeavesTheOldFile)
{
    // The disk fills up after 100 bytes of the 319.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the size limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with an error that the save can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered; the hard one stays, so the process may raise it again
    // afterwards.
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    save();
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The limit and the handler apply to the whole process, so both are put back before the checks
    // and the tests that follow.
    std::signal(SIGXFSZ, oldHandler);
    expectOldFileKept();
}

TEST_F(SaveFailure, AFileHeldByAnotherProgramStaysAsItWas)
{
    const int holder = ::open(file().c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    // The lock is advisory and would not by itself stop a rename over the file, so the refusal
    // expected here has to come from the save noticing the lock.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    save();
    ::close(holder);
    expectOldFileKept();
}

#endif

TEST(SaveFolder, AFolderThatDoesNotExistGetsNoFile)
{
    TemporaryFolder folder;
    VirtualClock clock;
    EventLoop loop(clock);
    audio::FakeAudioLibrary audio(clock);
    RecordingView view;
    console::Console console(
        clock, loop, [](Clock&) { return device::PortLibrary{}; }, audio, view);
    // Saving must not create the folder. The start finds no file there and stays silent, so the
    // one message below belongs to the save.
    console.settings.configFolder = folder.path() / "gone";
    loop.post([&] {
        console.FormCreate();
        console.click("MenuItem3");
    });
    loop.runPending();
    EXPECT_EQ(view.messages, std::vector<std::string>{"Unable to create file \"Velmora_viewer.cfg\""});
    EXPECT_FALSE(fs::exists(folder.path() / "gone"));
}

TEST_F(ConfigFile, AFolderOfThatNameIsNotReplacedBySaving)
{
    fs::create_directory(file());
    // The content makes the folder one that cannot simply be removed or replaced, and its survival
    // shows that saving left it alone.
    fs::create_directory(file() / "inside");
    start();
    save();
    EXPECT_EQ(view.messages, std::vector<std::string>{"Unable to create file \"Velmora_viewer.cfg\""});
    EXPECT_TRUE(fs::is_directory(file() / "inside"));
    EXPECT_EQ(folderNames(), std::vector<std::string>{"Velmora_viewer.cfg"});
}

}  // namespace
}  // namespace velmora::testing
