/*
 * Runs the real server on the loopback interface with real sockets around it. Client plays the
 * controller, Engine is the loop that set commands are posted to, and RecordingControl and
 * EventRecord keep what reached the console and the log. A set command travels from the socket
 * through the dispatcher to the engine and its control, and the result comes back as the reply;
 * queries are answered from the last published status without the engine. The recorders and the
 * engine's queue are locked, since other threads use them while the test reads. Waits end on data
 * or a condition variable, not after a fixed sleep.
 */
#include "remote/pjlink_server.h"

#include <asio.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmora::remote {
namespace {

using namespace std::chrono_literals;

// Long enough for a busy machine under a sanitizer; only a failing test waits it out.
constexpr auto kGenerous = 20s;

// A client of its own: raw bytes over a TCP socket, each read bounded by a
// timeout instead of a sleep.
class Client {
public:
    explicit Client(std::uint16_t port, const char* address = "127.0.0.1")
    {
        socket_.connect({asio::ip::make_address(address), port});
    }

    // asio::write returns only when the whole text has been handed over, where a single write_some
    // might take just a part of it.
    void send(std::string_view text) { asio::write(socket_, asio::buffer(text.data(), text.size())); }

    // The next reply up to its CR, "(closed)" when the server closed the
    // connection first, "(timeout)" when nothing came in time.
    std::string reply()
    {
        while (true) {
            // The buffer is searched before closed_ is looked at, so replies that arrived ahead of
            // a close are still handed out. Bytes after the CR stay for the next call.
            const auto end = received_.find('\r');
            if (end != std::string::npos) {
                std::string line = received_.substr(0, end + 1);
                received_.erase(0, end + 1);
                return line;
            }
            if (closed_)
                return "(closed)";
            if (!readSome())
                return "(timeout)";
        }
    }

    // True when the server closes the connection in time; what it sent before is kept.
    bool closedByServer()
    {
        while (!closed_)
            if (!readSome())
                return false;
        return true;
    }

    std::string unread() const { return received_; }

private:
    // A blocking read has no time limit, so an asynchronous one is started and the io_context runs
    // for at most kGenerous. run_for comes back early once the handler has run, because there is
    // no other work.
    bool readSome()
    {
        std::array<char, 256> chunk{};
        bool done = false;
        socket_.async_read_some(asio::buffer(chunk), [&](const asio::error_code& error, std::size_t count) {
            done = true;
            if (error)
                closed_ = true;
            else
                received_.append(chunk.data(), count);
        });
        // An io_context that ran out of work stays stopped, and a further run would return at
        // once; restart makes it usable again for each read.
        io_.restart();
        io_.run_for(kGenerous);
        if (!done) {
            // The handler writes to chunk and done, which live in this call. A read still pending
            // must therefore be cancelled and its handler run before returning, or a later run
            // would write to variables that are gone.
            socket_.cancel();
            io_.restart();
            io_.run();
        }
        return done;
    }

    // Declared before socket_, which is built on it and has to be destroyed first.
    asio::io_context io_;
    asio::ip::tcp::socket socket_{io_};
    std::string received_;
    bool closed_ = false;
};

// The setters run on whichever thread runs the engine's jobs while the test thread reads the list,
// hence the lock in each method.
class RecordingControl final : public DeviceControl {
public:
    SetResult setPower(bool on) override
    {
        std::lock_guard lock(mutex);
        calls.push_back(on ? "power on" : "power off");
        return SetResult::ok;
    }
    SetResult setMute(MuteTarget, bool muted) override
    {
        std::lock_guard lock(mutex);
        calls.push_back(muted ? "muted" : "unmuted");
        // Differs from the ok of the other setters, so an ERR3 in the reply shows that the
        // control's own result made its way back to the client.
        return SetResult::cannotActNow;
    }
    SetResult selectInput(int) override
    {
        std::lock_guard lock(mutex);
        calls.push_back("input");
        return SetResult::ok;
    }
    std::vector<std::string> recorded()
    {
        // The list is copied under the lock, so the caller can compare it while further calls
        // arrive.
        std::lock_guard lock(mutex);
        return calls;
    }

private:
    std::mutex mutex;
    std::vector<std::string> calls;
};

// The engine's loop as the tests need it: a thread that runs posted jobs,
// or a queue that keeps them until the test runs them (a loop held by a
// sequence).
class Engine {
public:
    // ending_ is set under the lock so that the thread cannot miss it between testing its
    // condition and going to sleep. Jobs still queued are dropped. The join is required, as
    // destroying a joinable std::thread ends the program; a test that never called startRunning
    // has no thread to join.
    ~Engine()
    {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    void startRunning()
    {
        thread_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            while (true) {
                wake_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
                if (ending_)
                    return;
                auto job = std::move(jobs_.front());
                jobs_.pop_front();
                // The job runs without the lock, so others can post meanwhile and the job itself
                // could post without a deadlock.
                lock.unlock();
                job();
                lock.lock();
            }
        });
    }

    // The returned function keeps a pointer to this Engine, which must outlive whoever holds it.
    // Two condition variables are notified: wake_ for the engine's own thread and posted_ for a
    // test in waitForHeldJob.
    Dispatcher dispatcher()
    {
        return [this](std::function<void()> job) {
            {
                std::lock_guard lock(mutex_);
                jobs_.push_back(std::move(job));
            }
            wake_.notify_all();
            posted_.notify_all();
        };
    }

    // The jobs a held loop kept, run now.
    void runHeldJobs()
    {
        // The queue is swapped out first and the jobs run unlocked on the calling thread; one
        // posted during the run waits for the next call. Meant for an Engine whose thread was not
        // started.
        std::deque<std::function<void()>> jobs;
        {
            std::lock_guard lock(mutex_);
            jobs.swap(jobs_);
        }
        for (auto& job : jobs)
            job();
    }

    bool waitForHeldJob()
    {
        std::unique_lock lock(mutex_);
        // The condition is tested before sleeping, so a job posted ahead of this call counts as
        // well.
        return posted_.wait_for(lock, kGenerous, [this] { return !jobs_.empty(); });
    }

    std::size_t heldJobs()
    {
        std::lock_guard lock(mutex_);
        return jobs_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> jobs_;
    bool ending_ = false;
    std::thread thread_;
};

class EventRecord {
public:
    // Called from the server's side. The event is copied, so it stays valid for the test after the
    // call has ended.
    EventLog log()
    {
        return [this](const ServerEvent& event) {
            {
                std::lock_guard lock(mutex_);
                events_.push_back(event);
            }
            changed_.notify_all();
        };
    }

    // Waits until an event of that kind (and answer, when given) came.
    bool waitFor(ServerEvent::Kind kind, const std::string& answer = {}, std::size_t count = 1)
    {
        // All events since the beginning are counted, so one that came before this call satisfies
        // it at once. To wait for a second event of the same kind, pass count 2; false means the
        // time ran out.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kGenerous, [&] { return countLocked(kind, answer) >= count; });
    }

    std::vector<ServerEvent> events()
    {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    // The caller must already hold mutex_, which cannot be locked twice by one thread. An empty
    // answer matches every event of the kind.
    std::size_t countLocked(ServerEvent::Kind kind, const std::string& answer)
    {
        std::size_t count = 0;
        for (const ServerEvent& event : events_)
            if (event.kind == kind && (answer.empty() || event.answer == answer))
                ++count;
        return count;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ServerEvent> events_;
};

std::array<std::uint8_t, 4> fixed_random()
{
    return {0x49, 0x8e, 0x4a, 0x67};
}

class PjlinkServerTest : public ::testing::Test {
protected:
    // Port 0 lets the system choose a free port, so test runs side by side do not collide;
    // server->port() then tells the real one. The status is published before start, so the first
    // client already finds it. With engineRuns false, posted jobs stay in the queue until
    // runHeldJobs.
    void start(ServerOptions options = {}, bool engineRuns = true)
    {
        options.port = 0;
        if (engineRuns)
            engine.startRunning();
        server = std::make_unique<PjlinkServer>(options, control, engine.dispatcher(), events.log(), fixed_random);
        DeviceStatus status;
        status.power = PowerState::on;
        status.lampHours = 812;
        status.lampLit = true;
        status.name = "Viewer 1";
        server->publish(status);
        ASSERT_EQ(server->start(), "");
        ASSERT_NE(server->port(), 0);
    }

    // Only for a server without a password, as it expects the greeting that asks for nothing.
    // Reading the greeting also makes sure the server has taken the connection before the test
    // goes on.
    std::unique_ptr<Client> connect()
    {
        auto client = std::make_unique<Client>(server->port());
        EXPECT_EQ(client->reply(), "PJLINK 0\r");
        return client;
    }

    RecordingControl control;
    Engine engine;
    EventRecord events;
    // Declared last so that it is destroyed first, while the control, engine and event record it
    // was given still exist.
    std::unique_ptr<PjlinkServer> server;
};

TEST_F(PjlinkServerTest, AnswersQueriesFromTheLatestSnapshot)
{
    start();
    auto client = connect();
    client->send("%1POWR ?\r");
    EXPECT_EQ(client->reply(), "%1POWR=1\r");
    client->send("%1LAMP ?\r\n%1NAME ?\n");  // other line ends are understood too
    EXPECT_EQ(client->reply(), "%1LAMP=812 1\r");
    EXPECT_EQ(client->reply(), "%1NAME=Viewer 1\r");

    // publish replaces the snapshot as a whole, and the connection already open sees the new one
    // with its next query.
    DeviceStatus cooling;
    cooling.power = PowerState::cooling;
    server->publish(cooling);
    client->send("%1POWR ?\r%1CLSS ?\r");
    EXPECT_EQ(client->reply(), "%1POWR=2\r");
    EXPECT_EQ(client->reply(), "%1CLSS=1\r");
    EXPECT_TRUE(control.recorded().empty());
}

// Even rounds send a query, odd ones a junk line and a set command. Junk gets no reply, so 200
// rounds give 200 replies, 100 of them from the engine. A query behind a set command must wait for
// its answer, or the replies would come out of order.
TEST_F(PjlinkServerTest, ManyLinesInOneGoAreAnsweredInTheirOrder)
{
    start();
    auto client = connect();
    std::string burst;
    for (int i = 0; i < 200; ++i)
        burst += i % 2 == 0 ? "%1POWR ?\r" : "junk\r%1POWR 1\r";
    client->send(burst);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(client->reply(), i % 2 == 0 ? "%1POWR=1\r" : "%1POWR=OK\r") << i;
    EXPECT_EQ(control.recorded().size(), 100u);
}

TEST_F(PjlinkServerTest, SetCommandsRunOnTheEngineAndAreLogged)
{
    start();
    auto client = connect();
    client->send("%1POWR 1\r");
    EXPECT_EQ(client->reply(), "%1POWR=OK\r");
    client->send("%1AVMT 21\r");
    EXPECT_EQ(client->reply(), "%1AVMT=ERR3\r");
    EXPECT_EQ(control.recorded(), (std::vector<std::string>{"power on", "muted"}));

    // The reply can reach the client before the event is recorded, so the test waits for the last
    // event before reading the list. Events carry the answer without its CR.
    ASSERT_TRUE(events.waitFor(ServerEvent::Kind::command, "%1AVMT=ERR3"));
    std::vector<std::pair<std::string, std::string>> commands;
    for (const ServerEvent& event : events.events()) {
        if (event.kind == ServerEvent::Kind::command) {
            commands.emplace_back(event.command, event.answer);
            // rfind with position 0 tests for a prefix; the client's port is chosen by the system
            // and cannot be compared.
            EXPECT_EQ(event.peer.rfind("127.0.0.1:", 0), 0u) << event.peer;
        }
    }
    EXPECT_EQ(commands, (std::vector<std::pair<std::string, std::string>>{{"%1POWR 1", "%1POWR=OK"},
                                                                          {"%1AVMT 21", "%1AVMT=ERR3"}}));
}

// The engine's thread is never started, so after 50 ms the server gives up and answers ERR3
// itself.
TEST_F(PjlinkServerTest, AJobTheEngineDidNotTakeInTimeIsRefusedAndNeverRuns)
{
    ServerOptions options;
    options.engineTimeout = 50ms;
    start(options, false);  // a sequence holds the engine's loop
    auto client = connect();
    client->send("%1POWR 0\r");
    EXPECT_EQ(client->reply(), "%1POWR=ERR3\r");
    // Queries still answer while the engine is busy.
    client->send("%1POWR ?\r");
    EXPECT_EQ(client->reply(), "%1POWR=1\r");

    // The timeout does not take the job out of the queue. When the loop gets to it later, the job
    // has to notice that it was given up and leave the control alone, because the client has
    // already been told that nothing was done.
    ASSERT_EQ(engine.heldJobs(), 1u);
    engine.runHeldJobs();  // the sequence ended: the loop reaches the job
    EXPECT_TRUE(control.recorded().empty());
}

TEST_F(PjlinkServerTest, AJobLeftWhenTheServerStopsNeverRuns)
{
    ServerOptions options;
    // Far longer than the test runs, so it is stop, not the timeout, that keeps the job from
    // acting.
    options.engineTimeout = 10min;
    start(options, false);
    auto client = connect();
    client->send("%1POWR 1\r");
    ASSERT_TRUE(engine.waitForHeldJob());  // the job reached the engine's queue before the server stops
    server->stop();
    EXPECT_TRUE(client->closedByServer());
    // The job runs after stop but while the server object still exists; only then is the server
    // destroyed.
    engine.runHeldJobs();
    server.reset();
    EXPECT_TRUE(control.recorded().empty());
}

TEST_F(PjlinkServerTest, WithAPasswordOnlyTheRightDigestIsServed)
{
    ServerOptions options;
    options.password = "JBMIAProjectorLink";
    start(options);

    Client right(server->port());
    EXPECT_EQ(right.reply(), "PJLINK 1 498e4a67\r");
    right.send("5d8409bc1c3fa39749434aa3a5c38682%1POWR 1\r");
    EXPECT_EQ(right.reply(), "%1POWR=OK\r");
    right.send("%1POWR ?\r");
    EXPECT_EQ(right.reply(), "%1POWR=1\r");

    // The fixed random source gives both connections the same challenge, so the digest differs
    // from the right one in its last digit alone.
    Client wrong(server->port());
    EXPECT_EQ(wrong.reply(), "PJLINK 1 498e4a67\r");
    wrong.send("5d8409bc1c3fa39749434aa3a5c38683%1POWR 0\r");
    EXPECT_EQ(wrong.reply(), "PJLINK ERRA\r");
    EXPECT_TRUE(wrong.closedByServer());
    EXPECT_EQ(control.recorded(), std::vector<std::string>{"power on"});

    // The closing event of the refused connection comes last, so waiting for it puts the earlier
    // ones into the list before it is searched. The searched digest prefix is shared by the right
    // and the wrong digest and so covers both.
    ASSERT_TRUE(events.waitFor(ServerEvent::Kind::closed, "authentication"));
    for (const ServerEvent& event : events.events()) {
        const std::string text = event.peer + event.command + event.answer;
        EXPECT_EQ(text.find("JBMIA"), std::string::npos) << text;
        EXPECT_EQ(text.find("5d8409bc"), std::string::npos) << text;
    }
}

// Four connections are served at once. The fifth is accepted and closed without a greeting, which
// is why nothing is left unread.
TEST_F(PjlinkServerTest, AFifthConnectionIsClosedAtOnceUntilOneEnds)
{
    start();
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 4; ++i)
        clients.push_back(connect());

    Client fifth(server->port());
    EXPECT_TRUE(fifth.closedByServer());
    EXPECT_EQ(fifth.unread(), "");
    ASSERT_TRUE(events.waitFor(ServerEvent::Kind::refused));

    clients[0].reset();
    // The server has to notice the end of the first client before its place is free; connecting
    // without this wait could be refused again.
    ASSERT_TRUE(events.waitFor(ServerEvent::Kind::closed, "client"));
    auto again = connect();
    again->send("%1POWR ?\r");
    EXPECT_EQ(again->reply(), "%1POWR=1\r");
}

TEST_F(PjlinkServerTest, AnIdleConnectionIsClosed)
{
    ServerOptions options;
    options.idleTimeout = 100ms;
    start(options);
    auto client = connect();
    EXPECT_TRUE(client->closedByServer());
    EXPECT_TRUE(events.waitFor(ServerEvent::Kind::closed, "idle"));
}

// Two limits are met here. kMaxLineLength + 1 bytes without an end are refused while the line is
// still open. The second client sends a complete line, but its command has 7 + 129 = 136 bytes,
// one more than is answered, and gets no reply.
TEST_F(PjlinkServerTest, ALineBeyondTheLimitClosesTheConnection)
{
    start();
    auto client = connect();
    client->send("%1NAME " + std::string(128, 'a') + "\r");  // at the limit: answered
    EXPECT_EQ(client->reply(), "%1NAME=ERR2\r");
    client->send(std::string(kMaxLineLength + 1, 'x'));  // no end in sight
    EXPECT_TRUE(client->closedByServer());
    EXPECT_TRUE(events.waitFor(ServerEvent::Kind::closed, "line too long"));

    auto other = connect();
    other->send("%1NAME " + std::string(129, 'a') + "\r");  // a command one byte too long
    EXPECT_TRUE(other->closedByServer());
    EXPECT_EQ(other->unread(), "");
}

TEST_F(PjlinkServerTest, ListensOnTheConfiguredAddressOnly)
{
    start();
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    asio::error_code error;
    socket.connect({asio::ip::make_address("127.0.0.2"), server->port()}, error);
    EXPECT_TRUE(error) << "a connection on 127.0.0.2 was accepted";
}

TEST(PjlinkServerStartTest, SaysWhyItCannotListen)
{
    RecordingControl control;
    // Drops its jobs; no client connects here, so none are posted.
    const Dispatcher none = [](std::function<void()>) {};
    ServerOptions badAddress;
    badAddress.address = "exhibit.local";
    PjlinkServer first(badAddress, control, none, {});
    EXPECT_EQ(first.start(), "\"exhibit.local\" is not an IP address");

    ServerOptions free;
    free.port = 0;
    // Has to stay alive until third has tried to start, because it is what keeps the port taken.
    PjlinkServer second(free, control, none, {});
    ASSERT_EQ(second.start(), "");
    ServerOptions taken;
    taken.port = second.port();
    PjlinkServer third(taken, control, none, {});
    const std::string why = third.start();
    // Only the beginning is compared; the reason after the colon is left open.
    EXPECT_EQ(why.rfind("cannot listen on 127.0.0.1 port " + std::to_string(taken.port) + ": ", 0), 0u) << why;
}

}  // namespace
}  // namespace velmora::remote
