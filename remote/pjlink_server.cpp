/*
 * Runs an Asio loop on its own thread that accepts clients, cuts their bytes into lines and
 * answers one line at a time per connection. A query's reply is written directly, while a set
 * command travels as a job to the engine's thread and its result is posted back to the loop.
 * Sockets, timers and connections belong to the loop's thread and need no locks once it runs. Two
 * mutexes cover what other threads touch: one the published status, the other the gate and the job
 * flags.
 */
#include "remote/pjlink_server.h"

#include <asio.hpp>

#include <array>
#include <list>
#include <mutex>
#include <thread>
#include <utility>

namespace velmora::remote {

namespace {

// Shared by the server and the jobs it dispatched: once closed, no job
// calls the console and none posts back to the server's loop.
struct Gate {
    // Also guards the flags of the pending jobs, so the engine and a timeout cannot both claim the
    // same job.
    std::mutex mutex;
    bool open = true;
};

// One set command on its way to the engine.
struct PendingJob {
    bool taken = false;      // the engine started it: its answer will come
    bool cancelled = false;  // answered ERR3: the engine must not run it
};

std::string peer_text(const asio::ip::tcp::endpoint& endpoint)
{
    return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

// Removes one trailing CR for the log; a reply without one, or an empty one, comes back unchanged.
std::string without_cr(const std::string& reply)
{
    return !reply.empty() && reply.back() == '\r' ? reply.substr(0, reply.size() - 1) : reply;
}

}  // namespace

class Connection;

class PjlinkServer::Impl {
public:
    Impl(ServerOptions options, DeviceControl& control, Dispatcher dispatcher, EventLog log, RandomSource random)
        : options(std::move(options)),
          control(control),
          dispatcher(std::move(dispatcher)),
          log(std::move(log)),
          random(std::move(random))
    {
    }

    void accept();
    void forget(const std::shared_ptr<Connection>& connection);
    void closeAll();
    // Returns a copy, so a line is answered from one consistent snapshot and the mutex is free
    // again while the session works.
    DeviceStatus status()
    {
        std::lock_guard lock(statusMutex);
        return latest;
    }
    void report(ServerEvent::Kind kind, const std::string& peer, std::string command = {}, std::string answer = {})
    {
        if (log)
            log(ServerEvent{kind, peer, std::move(command), std::move(answer)});
    }

    ServerOptions options;
    DeviceControl& control;
    Dispatcher dispatcher;
    EventLog log;
    RandomSource random;

    // Declared before the acceptor and the connections: members are destroyed in reverse order, so
    // these go before the loop they use.
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor{io};
    std::thread thread;
    // Shared ownership, because a dispatched job may still look at the gate after the server is
    // destroyed.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::list<std::shared_ptr<Connection>> connections;  // the loop's thread only
    std::uint16_t boundPort = 0;

    std::mutex statusMutex;
    DeviceStatus latest;
};

// Kept alive by the server's list and by the handlers of its pending operations, which hold a
// shared pointer. After close() the list lets go, and the object dies when the last such handler
// has run.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(PjlinkServer::Impl& server, asio::ip::tcp::socket socket, std::string peer)
        : server_(server),
          socket_(std::move(socket)),
          peer_(std::move(peer)),
          session_(server.options.password, server.random),
          idleTimer_(server.io),
          engineTimer_(server.io)
    {
    }

    void start()
    {
        server_.report(ServerEvent::Kind::connected, peer_);
        armIdleTimer();
        // Written before the first read: writing_ is then set, so commands that arrive early wait
        // until the greeting is out.
        write(session_.greeting(), false);
        read();
    }

    // Ends the connection now, whatever it was doing.
    void close(const std::string& why)
    {
        if (closed_)
            return;
        // Set first, because the cancelled timers and the closed socket still complete their
        // handlers, and those must find the connection closed.
        closed_ = true;
        idleTimer_.cancel();
        engineTimer_.cancel();
        // A job the engine has not started is dropped for good, even if the server is started
        // again and the gate reopens. One already running finishes, but its result is ignored.
        if (job_) {
            std::lock_guard lock(server_.gate->mutex);
            job_->cancelled = true;
        }
        asio::error_code ignored;
        socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
        server_.report(ServerEvent::Kind::closed, peer_, {}, why);
        // Stays last: the list's reference goes here, and the temporary pointer keeps the object
        // alive just until this call ends.
        server_.forget(shared_from_this());
    }

private:
    void armIdleTimer()
    {
        // Setting a new expiry cancels the earlier wait, whose handler then gets an error and does
        // nothing. The time counts from the last line taken up, not from the last byte received.
        idleTimer_.expires_after(server_.options.idleTimeout);
        idleTimer_.async_wait([self = shared_from_this()](const asio::error_code& error) {
            if (!error)
                self->close("idle");
        });
    }

    // Reads on only when every line received so far is answered: a client
    // that sends faster than it reads is held up by TCP, not by our memory.
    void read()
    {
        // With three commands in one read, nothing more is read until the third has been taken
        // from the buffer. The reading_ flag makes repeated calls harmless, so onRead() and
        // processNext() may both ask.
        if (closed_ || reading_ || lines_.hasLine())
            return;
        reading_ = true;
        socket_.async_read_some(asio::buffer(received_),
                                [self = shared_from_this()](const asio::error_code& error, std::size_t count) {
                                    self->reading_ = false;
                                    self->onRead(error, count);
                                });
    }

    void onRead(const asio::error_code& error, std::size_t count)
    {
        if (closed_)
            return;
        if (error) {
            close("client");
            return;
        }
        lines_.append(std::string_view(received_.data(), count));
        if (lines_.overflowed()) {
            close("line too long");
            return;
        }
        processNext();
        // Goes on reading even while a reply or a job is pending, if no line waits, so a client
        // that disconnects is noticed then too.
        read();
    }

    // One line at a time: the next waits until this one's answer is sent.
    void processNext()
    {
        // Finishing the write or the job leads back here, so a line held up now is not lost.
        if (closed_ || writing_ || job_)
            return;
        while (const std::optional<std::string> line = lines_.nextLine()) {
            armIdleTimer();
            Outcome outcome = session_.handleLine(*line, server_.status());
            if (outcome.set) {
                dispatch(std::move(*outcome.set), std::move(outcome.command));
                return;
            }
            // An ignored line starts no write whose completion would call this again, so the loop
            // itself must go on to the next line.
            if (outcome.reply.empty() && !outcome.close) {
                server_.report(ServerEvent::Kind::command, peer_, outcome.command, "(ignored)");
                continue;
            }
            if (outcome.reply.empty()) {
                close("line too long");
                return;
            }
            server_.report(ServerEvent::Kind::command, peer_, outcome.command, without_cr(outcome.reply));
            write(outcome.reply, outcome.close);
            return;
        }
        read();
    }

    void dispatch(SetCommand command, std::string logged)
    {
        auto job = std::make_shared<PendingJob>();
        // All job state is in place before the dispatcher is called, so a dispatcher that runs the
        // job immediately works as well.
        job_ = job;
        jobCommand_ = command;
        jobLogged_ = std::move(logged);
        // The number tells this job from later ones: if job 1 timed out and job 2 is pending, a
        // late call with 1 does not match and is ignored.
        const std::uint64_t id = ++jobId_;
        engineTimer_.expires_after(server_.options.engineTimeout);
        engineTimer_.async_wait([self = shared_from_this(), id](const asio::error_code& error) {
            if (!error)
                self->onEngineTimeout(id);
        });
        // The job holds no strong reference: a job that outlives the server
        // (the loop reaches it after stop()) finds the gate closed and never
        // touches the connection or the server.
        server_.dispatcher([gate = server_.gate, job, command, &control = server_.control,
                            weak = std::weak_ptr<Connection>(shared_from_this()), id] {
            {
                std::lock_guard lock(gate->mutex);
                if (!gate->open || job->cancelled)
                    return;
                job->taken = true;
            }
            // Runs without the gate's mutex, so a slow console call blocks neither the loop nor
            // stop().
            const SetResult result = apply_set(command, control);
            // Held until the result is posted: stop() cannot close the gate in between, so the
            // server and its loop still exist here.
            std::lock_guard lock(gate->mutex);
            if (!gate->open)
                return;
            if (std::shared_ptr<Connection> self = weak.lock()) {
                // Taken before self is moved into the handler, which leaves self empty.
                asio::io_context& io = self->server_.io;
                asio::post(io, [self = std::move(self), id, result] { self->finishJob(id, result); });
            }
        });
    }

    void onEngineTimeout(std::uint64_t id)
    {
        if (closed_ || !job_ || id != jobId_)
            return;
        {
            // Either the engine has set taken and the client waits for the real result, however
            // long it takes, or cancelled is set here and the engine skips the job.
            std::lock_guard lock(server_.gate->mutex);
            if (job_->taken)
                return;  // the engine is at it: its answer comes
            job_->cancelled = true;
        }
        finishJob(id, SetResult::cannotActNow);
    }

    void finishJob(std::uint64_t id, SetResult result)
    {
        if (closed_ || !job_ || id != jobId_)
            return;
        engineTimer_.cancel();
        // Cleared before the write, whose completion calls processNext(), which refuses to go on
        // while a job is set.
        job_.reset();
        const std::string reply = format_set_reply(jobCommand_, result);
        server_.report(ServerEvent::Kind::command, peer_, jobLogged_, without_cr(reply));
        write(reply, false);
    }

    void write(std::string text, bool closeAfter)
    {
        writing_ = true;
        // Kept in a member because the asynchronous write uses the buffer until it completes;
        // writing_ prevents a second write from replacing it.
        outgoing_ = std::move(text);
        asio::async_write(socket_, asio::buffer(outgoing_),
                          [self = shared_from_this(), closeAfter](const asio::error_code& error, std::size_t) {
                              self->writing_ = false;
                              if (self->closed_)
                                  return;
                              if (error) {
                                  self->close("client");
                                  return;
                              }
                              if (closeAfter) {
                                  self->close("authentication");
                                  return;
                              }
                              self->processNext();
                          });
    }

    PjlinkServer::Impl& server_;
    asio::ip::tcp::socket socket_;
    std::string peer_;
    Session session_;
    LineBuffer lines_;
    // The longest line is 32 + 135 = 167 bytes, so one read can bring several lines, or end in the
    // middle of one.
    std::array<char, 512> received_{};
    std::string outgoing_;
    asio::steady_timer idleTimer_;
    asio::steady_timer engineTimer_;
    bool closed_ = false;
    bool writing_ = false;
    bool reading_ = false;
    std::shared_ptr<PendingJob> job_;
    SetCommand jobCommand_;
    std::string jobLogged_;
    std::uint64_t jobId_ = 0;
};

void PjlinkServer::Impl::accept()
{
    // Accepts one client and then asks for the next; closing the acceptor ends this chain.
    acceptor.async_accept([this](const asio::error_code& error, asio::ip::tcp::socket socket) {
        if (error == asio::error::operation_aborted || !acceptor.is_open())
            return;
        if (!error) {
            asio::error_code ignored;
            const std::string peer = peer_text(socket.remote_endpoint(ignored));
            // With a limit of 4, the fifth client is refused while four are connected.
            if (connections.size() >= options.maxConnections) {
                socket.close(ignored);
                report(ServerEvent::Kind::refused, peer);
            } else {
                connections.push_back(std::make_shared<Connection>(*this, std::move(socket), peer));
                connections.back()->start();
            }
        }
        accept();
    });
}

void PjlinkServer::Impl::forget(const std::shared_ptr<Connection>& connection)
{
    connections.remove(connection);
}

// Must run on the loop's thread. With the acceptor, sockets and timers closed, the loop runs out
// of work and run() returns, which lets stop() join.
void PjlinkServer::Impl::closeAll()
{
    asio::error_code ignored;
    acceptor.close(ignored);
    // close() removes the connection from the list.
    while (!connections.empty())
        connections.front()->close("stopped");
}

PjlinkServer::PjlinkServer(ServerOptions options, DeviceControl& control, Dispatcher dispatcher, EventLog log,
                           RandomSource random)
    : impl_(
          std::make_unique<Impl>(std::move(options), control, std::move(dispatcher), std::move(log), std::move(random)))
{
}

PjlinkServer::~PjlinkServer()
{
    stop();
}

// Returns an empty text without doing anything when the server already runs.
std::string PjlinkServer::start()
{
    Impl& impl = *impl_;
    if (impl.thread.joinable())
        return {};
    asio::error_code error;
    const asio::ip::address address = asio::ip::make_address(impl.options.address, error);
    if (error)
        return "\"" + impl.options.address + "\" is not an IP address";
    const asio::ip::tcp::endpoint endpoint(address, impl.options.port);
    const std::string where = impl.options.address + " port " + std::to_string(impl.options.port);
    impl.acceptor.open(endpoint.protocol(), error);
    if (error)
        return "cannot listen on " + where + ": " + error.message();
#ifndef _WIN32
    // A restart finds the port free again at once; on Windows this option
    // would let another program take the port, so it stays off there.
    impl.acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), error);
#endif
    impl.acceptor.bind(endpoint, error);
    if (!error)
        impl.acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        asio::error_code ignored;
        // Closed again so that a later start() can open it afresh.
        impl.acceptor.close(ignored);
        return "cannot listen on " + where + ": " + error.message();
    }
    impl.boundPort = impl.acceptor.local_endpoint(error).port();
    {
        std::lock_guard lock(impl.gate->mutex);
        impl.gate->open = true;
    }
    // After an earlier stop() the loop has run dry and would return at once without this.
    impl.io.restart();
    // Queued before the thread starts, because run() returns immediately when there is no work.
    impl.accept();
    impl.thread = std::thread([&impl] { impl.io.run(); });
    return {};
}

// Must not be called from the event log, which runs on the loop's thread: that thread would join
// itself. The log is still called for the closing connections before this returns.
void PjlinkServer::stop()
{
    Impl& impl = *impl_;
    if (!impl.thread.joinable())
        return;
    {
        std::lock_guard lock(impl.gate->mutex);
        impl.gate->open = false;
    }
    asio::post(impl.io, [&impl] { impl.closeAll(); });
    impl.thread.join();
}

std::uint16_t PjlinkServer::port() const
{
    // Zero before the first successful start; the last port remains after stop().
    return impl_->boundPort;
}

void PjlinkServer::publish(const DeviceStatus& status)
{
    std::lock_guard lock(impl_->statusMutex);
    impl_->latest = status;
}

}  // namespace velmora::remote
