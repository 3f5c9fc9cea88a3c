/*
 * Sets up a console whose port writes are logged with their virtual time before they reach the
 * simulated viewer. Tests configure a mode, add tracks and drive the loop with runUntil; the query
 * methods then scan that log for lamp and motor values. The logging port has to be in place before
 * start(), so that the log covers the console from its beginning.
 */
#include "show/tests/show_fixture.h"

namespace velmora::testing {

ShowTest::ShowTest()
{
    portBinder = [this](Clock&) {
        device::PortLibrary port = viewerPort();
        // The capture copies the original function before the assignment replaces it, so the
        // wrapper forwards to that copy and not to itself.
        port.writePort = [this, write = port.writePort](std::uint16_t address, std::uint16_t value) {
            writes.push_back({clock.now(), value});
            write(address, value);
        };
        return port;
    };
    viewer.reset(21, 0);
    start();
}

void ShowTest::configure(const ShowSettings& s)
{
    post([s](console::Console& c) {
        // The 21-slide model takes any number of slides; mode A applies the
        // model, which keeps the slides within its count.
        c.form.at("ComboBox1").itemIndex = 4;
        c.vars.slideCount = s.slides;
        c.form.at("ComboBox2").itemIndex = s.slides;
        c.form.at("ComboBox6").itemIndex = s.languages;
        c.form.at("ComboBox9").itemIndex = s.viewTime;
        c.vars.changeInterval = s.changeInterval;
        c.form.at("ComboBox5").itemIndex = s.changeInterval;
        // Set as "Load default" and the configuration file do, whether or not
        // a running show has locked the list.
        c.form.at("ComboBox4").itemIndex = s.mode;
        c.show.ComboBox4Change();
    });
}

void ShowTest::addTrack(int row, int language, double seconds)
{
    const std::string path = "/tracks/lang" + std::to_string(language) + "/slide" + std::to_string(row) + ".wav";
    audio.addFile(path, seconds);
    console.vars.trackTable.cell(row, language) = path;
}

// The condition is tested before the limit: with a limit of 25 ms, steps end at 10, 20 and 30 ms,
// and the condition gets a last test at 30.
bool ShowTest::runUntil(const std::function<bool()>& done, Micros limit)
{
    const Micros giveUpAt = clock.now() + limit;
    while (!done()) {
        if (clock.now() >= giveUpAt)
            return false;
        run(Micros(10'000));
    }
    return true;
}

std::vector<Micros> ShowTest::stepStarts() const
{
    std::vector<Micros> starts;
    for (const PortWrite& w : writes)
        if (w.value == 0x03)
            starts.push_back(w.at);
    return starts;
}

Micros ShowTest::firstAllOffAfter(Micros from) const
{
    // A write exactly at the given moment does not count, and a result of zero means that none was
    // found.
    for (const PortWrite& w : writes)
        if (w.at > from && w.value == 0)
            return w.at;
    return Micros(0);
}

Micros ShowTest::lastAllOff() const
{
    for (auto it = writes.rbegin(); it != writes.rend(); ++it)
        if (it->value == 0)
            return it->at;
    return Micros(0);
}

}  // namespace velmora::testing
