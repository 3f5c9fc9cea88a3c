// The console as a PJLink device: whole sessions over 127.0.0.1 with a
// client of the test's own, against a show on the simulated viewer in
// virtual time with the statistics attached. The engine's loop runs on the
// test's thread: a command that needs the engine is sent from another
// thread while this one runs the loop until the answer has come.

#include "exhibit/remote_server.h"
#include "stats/tests/recorder_fixture.h"

#include <asio.hpp>

#include <chrono>
#include <future>
#include <mutex>
#include <vector>

namespace velmora::testing {
namespace {

using device::HandButton;
using remote::PowerState;

constexpr const char* kPassword = "Hall2secret";
constexpr std::array<std::uint8_t, 4> kChallenge{0x1f, 0x02, 0xa3, 0x04};

// A PJLink client as a control system would be: lines ending in CR over a
// plain blocking socket.
class Client {
public:
    explicit Client(std::uint16_t port) : socket_(io_)
    {
        socket_.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    }

    // The next line without its CR; "(closed)" once the server has closed.
    std::string readLine()
    {
        asio::error_code error;
        const std::size_t length = asio::read_until(socket_, asio::dynamic_buffer(buffered_), '\r', error);
        if (error)
            return "(closed)";
        std::string line = buffered_.substr(0, length - 1);
        buffered_.erase(0, length);
        return line;
    }
    void send(const std::string& text) { asio::write(socket_, asio::buffer(text)); }
    std::string ask(const std::string& command)
    {
        send(command + "\r");
        return readLine();
    }
    // Reads the greeting and answers its challenge with `password`; the
    // first command rides on the digest.
    std::string logIn(const std::string& password, const std::string& firstCommand)
    {
        const std::string greeting = readLine();
        const std::string random = greeting.substr(std::string("PJLINK 1 ").size());
        return ask(remote::md5_hex(random + password) + firstCommand);
    }

private:
    asio::io_context io_;
    asio::ip::tcp::socket socket_;
    std::string buffered_;
};

class RemoteSessionTest : public RecorderTest {
protected:
    RemoteSessionTest() { run(Micros(1'000'000)); }  // the start-up
    ~RemoteSessionTest() override { server.reset(); }

    void startServer(remote::ServerOptions options = {})
    {
        options.port = 0;
        options.password = kPassword;
        exhibit::DeviceIdentity identity;
        identity.name = "Stereo viewer, hall 2";
        identity.otherInfo = "9.8.7";
        server.emplace(
            loop, console, &*recorder, counters, options, identity,
            [this](const remote::ServerEvent& event) {
                if (const std::string line = exhibit::command_log_line(event); !line.empty()) {
                    std::lock_guard lock(logMutex);
                    logged.push_back(line);
                }
            },
            [] { return kChallenge; },
            [this](const remote::DeviceStatus& status) {
                if (!powers.empty() && powers.back() == status.power)
                    return;
                powers.push_back(status.power);
                // A query on a second connection once the start or the
                // stop is under way: the server answers it without the
                // engine.
                if ((status.power == PowerState::warmingUp || status.power == PowerState::cooling) && observer)
                    duringSequence.push_back(observer->ask("%1POWR ?"));
            });
        ASSERT_EQ(server->start(), "");
    }

    std::unique_ptr<Client> connect() { return std::make_unique<Client>(server->port()); }
    std::unique_ptr<Client> logIn()
    {
        auto client = connect();
        EXPECT_EQ(client->logIn(kPassword, "%1CLSS ?"), "%1CLSS=1");
        return client;
    }

    // Sends a command that the engine carries out, and runs the loop's
    // events until the answer has come. No virtual time passes while the
    // command travels: the network's time is not the show's, and a show
    // that ran on meanwhile would make the test depend on the machine's
    // speed.
    std::string askTheEngine(Client& client, const std::string& command)
    {
        std::future<std::string> answer =
            std::async(std::launch::async, [&client, command] { return client.ask(command); });
        while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            loop.runPending();
        return answer.get();
    }

    // The next handler publishes what the statistics hold by then.
    void publishFreshFigures()
    {
        recorder->waitUntilWritten();
        post([](console::Console&) {});
        run(Micros(10'000));
    }

    double currentLampHours() { return recorder->metrics().recorded->lampSecondsCurrent / 3600.0; }

    std::string loggedText()
    {
        std::lock_guard lock(logMutex);
        std::string all;
        for (const std::string& line : logged)
            all += line + "\n";
        return all;
    }

    std::optional<exhibit::RemoteServer> server;
    std::unique_ptr<Client> observer;
    std::vector<PowerState> powers;
    std::vector<std::string> duringSequence;
    std::mutex logMutex;
    std::vector<std::string> logged;
};

TEST_F(RemoteSessionTest, TheControlSystemSwitchesTheShowOnAndOffAndReadsTheLamp)
{
    configureWithTracks({.mode = 4, .slides = 3, .changeInterval = 1});
    startServer();
    auto client = logIn();
    observer = logIn();
    EXPECT_EQ(client->ask("%1POWR ?"), "%1POWR=0");
    EXPECT_EQ(client->ask("%1NAME ?"), "%1NAME=Stereo viewer, hall 2");
    EXPECT_EQ(client->ask("%1INF2 ?"), "%1INF2=Velmora_viewer");
    EXPECT_EQ(client->ask("%1INFO ?"), "%1INFO=9.8.7");

    // On: the drum goes home first, then the show waits for visitors.
    viewer.reset(21, 7);
    powers = {PowerState::standby};
    EXPECT_EQ(askTheEngine(*client, "%1POWR 1"), "%1POWR=OK");
    EXPECT_EQ(duringSequence, std::vector<std::string>{"%1POWR=3"});
    EXPECT_EQ(powers, (std::vector<PowerState>{PowerState::standby, PowerState::warmingUp, PowerState::on}));
    EXPECT_EQ(client->ask("%1POWR ?"), "%1POWR=1");
    EXPECT_EQ(drumSlide(), 0);
    EXPECT_EQ(shown("Label19"), "Show running!");
    EXPECT_EQ(console.show.state(), show::ShowState::Waiting);
    EXPECT_EQ(askTheEngine(*client, "%1POWR 1"), "%1POWR=OK");  // already on: nothing done
    EXPECT_EQ(duringSequence.size(), 1u);

    // A visitor's presentation meanwhile: the show stays on for the remote control.
    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return console.show.state() == show::ShowState::Presenting; }));
    EXPECT_EQ(client->ask("%1POWR ?"), "%1POWR=1");
    ASSERT_TRUE(runUntil([&] { return endedSoFar() == 1; }));
    EXPECT_EQ(presentations().at(0).outcome, "completed");

    // The lamp as the statistics hold it; lit as the port was last written.
    database().execute("UPDATE counters SET value = 850 * 3600000 + 1234 WHERE name = 'lamp_ms_current'");
    post([](console::Console& c) { c.viewer.light_up(); });
    publishFreshFigures();
    ASSERT_NEAR(currentLampHours(), 850.0, 0.01);
    EXPECT_EQ(client->ask("%1LAMP ?"), "%1LAMP=850 1");
    EXPECT_EQ(client->ask("%1ERST ?"), "%1ERST=000000");
    // Past the warning threshold, then past the rated life.
    struct Case {
        double rated;
        double warning;
        const char* errors;
    };
    for (const Case& c :
         {Case{1000, 800, "%1ERST=010000"}, Case{840, 800, "%1ERST=020000"}, Case{1000, 900, "%1ERST=000000"}}) {
        stats::set_lamp_settings(database(), c.rated, c.warning);
        publishFreshFigures();
        EXPECT_EQ(client->ask("%1ERST ?"), c.errors) << c.rated << " " << c.warning;
    }

    // Off: the show stops, the lamp goes out and the drum goes home.
    observer.reset();
    observer = logIn();
    duringSequence.clear();
    powers = {PowerState::on};
    EXPECT_EQ(askTheEngine(*client, "%1POWR 0"), "%1POWR=OK");
    EXPECT_EQ(duringSequence, std::vector<std::string>{"%1POWR=2"});
    EXPECT_EQ(powers, (std::vector<PowerState>{PowerState::on, PowerState::cooling, PowerState::standby}));
    EXPECT_EQ(client->ask("%1POWR ?"), "%1POWR=0");
    EXPECT_EQ(shown("Label19"), "Show stopped");
    EXPECT_EQ(drumSlide(), 0);
    EXPECT_FALSE(counters->lampOn());
    EXPECT_EQ(writes.back().value, 0);
    EXPECT_EQ(client->ask("%1LAMP ?"), "%1LAMP=850 0");
    EXPECT_EQ(askTheEngine(*client, "%1POWR 0"), "%1POWR=OK");  // already off

    const std::string log = loggedText();
    EXPECT_NE(log.find(": %1POWR 1 -> %1POWR=OK\n"), std::string::npos) << log;
    EXPECT_NE(log.find(": %1LAMP ? -> %1LAMP=850 1\n"), std::string::npos) << log;
    EXPECT_EQ(log.find(kPassword), std::string::npos) << log;
    EXPECT_EQ(log.find(remote::md5_hex("1f02a304" + std::string(kPassword))), std::string::npos) << log;
}

TEST_F(RemoteSessionTest, OffLetsAVisitorsPresentationEndFirstAndTakesNoNewOne)
{
    configureWithTracks({.mode = 4, .slides = 3, .changeInterval = 10});
    startServer();
    auto client = logIn();
    EXPECT_EQ(askTheEngine(*client, "%1POWR 1"), "%1POWR=OK");
    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return console.show.state() == show::ShowState::Presenting; }));

    // Cooling while the presentation goes on; nobody new is served.
    EXPECT_EQ(askTheEngine(*client, "%1POWR 0"), "%1POWR=OK");
    EXPECT_EQ(client->ask("%1POWR ?"), "%1POWR=2");
    EXPECT_EQ(console.show.state(), show::ShowState::Presenting);
    ASSERT_TRUE(runUntil([&] { return endedSoFar() == 1; }));
    run(Micros(1'500'000));
    EXPECT_EQ(client->ask("%1POWR ?"), "%1POWR=0");
    EXPECT_EQ(shown("Label19"), "Show stopped");
    EXPECT_EQ(drumSlide(), 0);
    EXPECT_FALSE(counters->lampOn());
    EXPECT_EQ(presentations().at(0).outcome, "completed");

    // On again while an off waits: the show runs on as it was.
    EXPECT_EQ(askTheEngine(*client, "%1POWR 1"), "%1POWR=OK");
    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return console.show.state() == show::ShowState::Presenting; }));
    EXPECT_EQ(askTheEngine(*client, "%1POWR 0"), "%1POWR=OK");
    EXPECT_EQ(askTheEngine(*client, "%1POWR 1"), "%1POWR=OK");
    EXPECT_EQ(client->ask("%1POWR ?"), "%1POWR=1");
    ASSERT_TRUE(runUntil([&] { return endedSoFar() == 2; }));
    run(Micros(2'000'000));
    EXPECT_TRUE(console.show.takingVisitors());
    EXPECT_EQ(console.show.state(), show::ShowState::Waiting);
}

TEST_F(RemoteSessionTest, AWrongPasswordIsRefusedAndTheConnectionClosed)
{
    startServer();
    Client client(server->port());
    EXPECT_EQ(client.logIn("Hall2Secret", "%1POWR ?"), "PJLINK ERRA");
    EXPECT_EQ(client.readLine(), "(closed)");
    // The right one still gets in.
    auto again = logIn();
    EXPECT_EQ(again->ask("%1POWR ?"), "%1POWR=0");
}

TEST_F(RemoteSessionTest, CommandsThatCannotBeDoneAreRefusedWithTheirError)
{
    startServer();
    auto client = logIn();
    struct Case {
        const char* command;
        const char* answer;
    };
    for (const Case& c : {Case{"%1LAMQ ?", "%1LAMQ=ERR1"}, Case{"%1POWR 2", "%1POWR=ERR2"},
                          Case{"%1INPT 21", "%1INPT=ERR2"}, Case{"%1AVMT 11", "%1AVMT=ERR2"}}) {
        EXPECT_EQ(client->ask(c.command), c.answer) << c.command;
    }
    // Nothing can silence the sound track without stopping it: mute is
    // refused, "no mute" is what already holds.
    for (const Case& c : {Case{"%1AVMT 21", "%1AVMT=ERR2"}, Case{"%1AVMT 31", "%1AVMT=ERR2"},
                          Case{"%1AVMT 30", "%1AVMT=OK"}, Case{"%1INPT 11", "%1INPT=OK"}}) {
        EXPECT_EQ(askTheEngine(*client, c.command), c.answer) << c.command;
    }
    EXPECT_EQ(client->ask("%1AVMT ?"), "%1AVMT=30");
    EXPECT_EQ(console.show.state(), show::ShowState::Stopped);
}

TEST_F(RemoteSessionTest, WhileChangeMomentsAreRecordedPowerIsRefused)
{
    configureWithTracks({.mode = 3, .slides = 4, .languages = 1});
    startServer();
    auto client = logIn();
    click("Button5");  // "Start recording"
    run(Micros(1'000'000));
    ASSERT_EQ(console.show.state(), show::ShowState::Recording);
    EXPECT_EQ(askTheEngine(*client, "%1POWR 1"), "%1POWR=ERR3");
    EXPECT_EQ(askTheEngine(*client, "%1POWR 0"), "%1POWR=ERR3");
    EXPECT_EQ(console.show.state(), show::ShowState::Recording);
}

TEST_F(RemoteSessionTest, AShowHaltedByAnAudioFaultStaysOnWithAnError)
{
    configureWithTracks({.mode = 2, .slides = 4, .languages = 1});
    console.vars.trackTable.cell(1, 1) = "/tracks/missing.wav";
    startServer();
    auto client = logIn();
    EXPECT_EQ(askTheEngine(*client, "%1POWR 1"), "%1POWR=OK");
    EXPECT_EQ(client->ask("%1ERST ?"), "%1ERST=000000");
    press(HandButton::Next);
    ASSERT_TRUE(runUntil([&] { return console.show.state() == show::ShowState::Halted; }));
    run(Micros(10'000));
    EXPECT_EQ(client->ask("%1POWR ?"), "%1POWR=1");
    EXPECT_EQ(client->ask("%1ERST ?"), "%1ERST=000002");
    // On already: the operator (or POWR 0 then POWR 1) starts it again.
    EXPECT_EQ(askTheEngine(*client, "%1POWR 1"), "%1POWR=OK");
    EXPECT_EQ(console.show.state(), show::ShowState::Halted);
    EXPECT_EQ(askTheEngine(*client, "%1POWR 0"), "%1POWR=OK");
    EXPECT_EQ(client->ask("%1ERST ?"), "%1ERST=000000");
}

// The protocol wants every command answered within 2 s, and a start or a
// stop takes the drum home (up to 20 s when the zero is missed): the answer
// comes at once with the warm-up or the cooling, the sequence right after.
TEST_F(RemoteSessionTest, OnAndOffAreAnsweredBeforeTheDrumGoesHome)
{
    configureWithTracks({.mode = 4, .slides = 3, .changeInterval = 1});
    startServer();
    struct Case {
        bool on;
        PowerState answering;
        show::ShowState after;
    };
    for (const Case& c : {Case{true, PowerState::warmingUp, show::ShowState::Waiting},
                          Case{false, PowerState::cooling, show::ShowState::Stopped}}) {
        SCOPED_TRACE(c.on ? "POWR 1" : "POWR 0");
        viewer.reset(21, 7);
        std::optional<remote::SetResult> answer;
        std::optional<PowerState> powerWhenAnswered;
        Micros answeredAfter{-1};
        post([&](console::Console& console) {
            const Micros before = console.clock.now();
            answer = server->control().setPower(c.on);
            answeredAfter = console.clock.now() - before;
            powerWhenAnswered = server->control().status().power;
        });
        EXPECT_EQ(answer, remote::SetResult::ok);
        EXPECT_EQ(answeredAfter, Micros(0));
        EXPECT_EQ(powerWhenAnswered, c.answering);
        ASSERT_TRUE(runUntil([&] { return console.show.state() == c.after && drumSlide() == 0; }));
        run(Micros(100'000));
        EXPECT_EQ(server->control().status().power, c.on ? PowerState::on : PowerState::standby);
    }
}

// A later command calls off a start or a stop that has not run yet.
TEST_F(RemoteSessionTest, ALaterCommandCallsOffAStartOrAStopStillOnItsWay)
{
    configureWithTracks({.mode = 4, .slides = 3, .changeInterval = 1});
    startServer();
    viewer.reset(21, 7);
    powers = {PowerState::standby};
    post([&](console::Console&) {
        auto& control = server->control();
        EXPECT_EQ(control.setPower(true), remote::SetResult::ok);
        EXPECT_EQ(control.setPower(true), remote::SetResult::ok);  // on its way already
        EXPECT_EQ(control.setPower(false), remote::SetResult::ok);
        EXPECT_EQ(control.status().power, PowerState::standby);
    });
    run(Micros(30'000'000));
    EXPECT_EQ(console.show.state(), show::ShowState::Stopped);
    EXPECT_EQ(powers, (std::vector<PowerState>{PowerState::standby, PowerState::warmingUp, PowerState::standby}));
    EXPECT_EQ(drumSlide(), 7);  // the start never ran
}

TEST_F(RemoteSessionTest, ADrumThatMissedItsZeroIsAnErrorUntilItReachesZeroAgain)
{
    startServer();
    auto client = logIn();
    // A zero sensor that never reports zero.
    const console::Console::PortBinder viewerBinder = portBinder;
    portBinder = [](Clock& clock) {
        auto read = [&clock](std::uint16_t) -> std::uint16_t {
            clock.sleep(Micros(100));
            return 0x30;
        };
        return device::PortLibrary{true, read, [](std::uint16_t, std::uint16_t) {}, "", {}, {}, {}};
    };
    post([](console::Console& c) { c.viewer.bindPort(); });
    // Answered before the start finds out: the missed zero shows in ERST.
    EXPECT_EQ(askTheEngine(*client, "%1POWR 1"), "%1POWR=OK");
    EXPECT_EQ(client->ask("%1ERST ?"), "%1ERST=000002");
    EXPECT_EQ(askTheEngine(*client, "%1POWR 0"), "%1POWR=OK");
    EXPECT_EQ(client->ask("%1POWR ?"), "%1POWR=0");

    portBinder = viewerBinder;
    post([](console::Console& c) { c.viewer.bindPort(); });
    EXPECT_EQ(client->ask("%1ERST ?"), "%1ERST=000002");
    EXPECT_EQ(askTheEngine(*client, "%1POWR 1"), "%1POWR=OK");
    EXPECT_EQ(client->ask("%1ERST ?"), "%1ERST=000000");
    EXPECT_EQ(client->ask("%1POWR ?"), "%1POWR=1");
}

TEST_F(RemoteSessionTest, APortThatDoesNotAnswerIsTheDevicesFailure)
{
    startServer();
    auto client = logIn();
    portBinder = [](Clock& clock) {
        device::PortLibrary port{
            true, [](std::uint16_t) -> std::uint16_t { return 0; }, [](std::uint16_t, std::uint16_t) {}, "", {}, {},
            {}};
        port.readChecked = [&clock](std::uint16_t) {
            clock.sleep(Micros(100));
            return device::RegisterRead{std::nullopt, "the port does not answer"};
        };
        return port;
    };
    post([](console::Console& c) { c.viewer.bindPort(); });
    // Not known to fail yet: taken, and the start finds the port dead.
    EXPECT_EQ(askTheEngine(*client, "%1POWR 1"), "%1POWR=OK");
    EXPECT_EQ(client->ask("%1ERST ?"), "%1ERST=000002");
    // Known now: the show stops all the same, but the answer says it failed.
    EXPECT_EQ(askTheEngine(*client, "%1POWR 0"), "%1POWR=ERR4");
    EXPECT_EQ(client->ask("%1POWR ?"), "%1POWR=0");
    EXPECT_EQ(askTheEngine(*client, "%1POWR 1"), "%1POWR=ERR4");
}

TEST_F(RemoteSessionTest, ALineTooLongAndAnIdleConnectionAreClosed)
{
    remote::ServerOptions options;
    options.idleTimeout = std::chrono::milliseconds(1000);
    startServer(options);
    auto talker = logIn();
    talker->send("%1NAME " + std::string(remote::kMaxLineLength, 'x'));
    EXPECT_EQ(talker->readLine(), "(closed)");

    // The server's own timer closes a connection that says nothing: the
    // client only waits for that.
    auto silent = logIn();
    EXPECT_EQ(silent->readLine(), "(closed)");
    const std::string log = loggedText();
    EXPECT_EQ(log.find("xxxx"), std::string::npos) << log;
}

}  // namespace
}  // namespace velmora::testing
