#pragma once
// The PJLink server: a listening socket on its own thread (standalone Asio,
// its own io_context), one Session per connection.
//
// Queries are answered at once from the latest DeviceStatus the engine
// published. A set command becomes a job that the dispatcher posts to the
// engine's loop; the job calls the DeviceControl there. When the engine has
// not taken the job within engineTimeout (a sequence holds the loop: a
// return to zero takes up to 20 s) the client gets ERR3 and the job is
// cancelled: it does nothing when the loop reaches it later.

#include "remote/pjlink_protocol.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velmora::remote {

struct ServerOptions {
    std::string address = "127.0.0.1";              // the one interface listened on
    std::uint16_t port = 4352;                      // 0: any free port (tests), see PjlinkServer::port()
    std::string password;                           // empty: no authentication
    std::size_t maxConnections = 4;                 // more are closed at once
    std::chrono::milliseconds idleTimeout{30000};   // no command for this long closes
    std::chrono::milliseconds engineTimeout{1500};  // a set command not taken by then is ERR3
};

// What the server reports, on its own thread: never the password or a digest.
struct ServerEvent {
    enum class Kind {
        connected,  // peer
        refused,    // peer: one connection too many
        command,    // peer, command, answer (without its CR)
        closed,     // peer, answer: why ("idle", "line too long", "authentication", "client", "stopped")
    };
    Kind kind = Kind::command;
    std::string peer;  // "address:port"
    std::string command;
    std::string answer;
};

// Posts a job to the engine's loop; the job runs there, once, or never.
using Dispatcher = std::function<void(std::function<void()> job)>;
using EventLog = std::function<void(const ServerEvent&)>;

class PjlinkServer {
public:
    // control is called by the dispatched jobs only, on the engine's
    // thread; it must live as long as that loop may run them.
    PjlinkServer(ServerOptions options, DeviceControl& control, Dispatcher dispatcher, EventLog log,
                 RandomSource random = system_random_bytes);
    PjlinkServer(const PjlinkServer&) = delete;
    PjlinkServer& operator=(const PjlinkServer&) = delete;
    ~PjlinkServer();

    // Binds and starts the thread. Returns an empty text, or why the server
    // could not listen (a bad address, the port in use).
    std::string start();
    // Closes every connection and ends the thread; jobs not yet taken by
    // the engine are cancelled.
    void stop();
    // The port listened on (the free port chosen for 0).
    std::uint16_t port() const;

    // The engine's latest status, for the queries. Any thread.
    void publish(const DeviceStatus& status);

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::remote
