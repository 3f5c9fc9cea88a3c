#pragma once
// The PJLink Class 1 protocol of the console's remote control: one Session
// per connection, no sockets and no threads. The transport (pjlink_server.h)
// feeds it received bytes through a LineBuffer and sends what it answers.
//
// Queries are answered from a DeviceStatus snapshot that the engine
// publishes; set commands become a SetCommand that the transport hands to
// the engine (DeviceControl) and answers with format_set_reply().

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::remote {

// Power as the protocol counts it.
enum class PowerState { standby = 0, on = 1, cooling = 2, warmingUp = 3 };

// What the console publishes for the queries. The fields that the viewer
// has no sensor for (fan, temperature, cover, filter) always read 0.
struct DeviceStatus {
    PowerState power = PowerState::standby;
    long lampHours = 0;    // the counter; the reply is clamped to 0..99999
    bool lampLit = false;  // the lamp is switched on right now
    int lampError = 0;     // 0 none, 1 warning, 2 error
    int otherError = 0;    // 0 none, 2 error (the port failed, the drum did not reach zero)
    bool audioMuted = false;
    bool videoMuted = false;   // true only while an AV mute (31) darkens the viewer
    int input = 11;            // the one input, as "<type><number>"
    std::string name;          // NAME ?: at most 64 bytes are sent
    std::string manufacturer;  // INF1 ?: at most 32 bytes
    std::string product;       // INF2 ?: at most 32 bytes
    std::string otherInfo;     // INFO ?: at most 32 bytes
};

// The answer of the engine to a set command.
enum class SetResult {
    ok,            // =OK
    badParameter,  // =ERR2
    cannotActNow,  // =ERR3 (a sequence runs, the viewer is in a state that forbids it)
    failed,        // =ERR4 (the port failed while acting)
};

enum class MuteTarget { audio, audioAndVideo };

// A set command for the engine, already checked for its form.
struct SetCommand {
    enum class Kind { power, mute, input };
    Kind kind = Kind::power;
    bool on = false;  // power: on; mute: muted
    MuteTarget muteTarget = MuteTarget::audio;
    int input = 0;     // input: "<type><number>"
    std::string body;  // "POWR", "AVMT", "INPT": for the reply
};

// What the console implements: called on the engine's thread only (the
// transport posts the call there through its dispatcher).
class DeviceControl {
public:
    virtual ~DeviceControl() = default;
    virtual SetResult setPower(bool on) = 0;
    virtual SetResult setMute(MuteTarget target, bool muted) = 0;
    virtual SetResult selectInput(int input) = 0;
};

// The longest command line without its terminator: "%1", a body of 4, a
// space and a parameter of at most 128 bytes. The first line of a
// connection with a password carries the 32 digits of the digest before it.
inline constexpr std::size_t kMaxCommandLength = 2 + 4 + 1 + 128;
inline constexpr std::size_t kDigestLength = 32;
inline constexpr std::size_t kMaxLineLength = kDigestLength + kMaxCommandLength;

// Cuts received bytes into lines. The terminator is CR; clients that end
// their lines with LF or CR LF are understood as well, and the empty lines
// that this leniency makes are dropped. A line longer than kMaxLineLength
// sets overflowed() and nothing more is taken: the connection is to close.
class LineBuffer {
public:
    void append(std::string_view bytes);
    std::optional<std::string> nextLine();
    bool hasLine() const { return next_ < lines_.size(); }
    bool overflowed() const { return overflowed_; }

private:
    std::string pending_;
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
    bool overflowed_ = false;
};

// Four bytes from the system's random source (std::random_device), the
// challenge of a connection with a password. Tests give their own.
using RandomSource = std::function<std::array<std::uint8_t, 4>()>;
std::array<std::uint8_t, 4> system_random_bytes();

// The 32 lowercase hex digits of the MD5 digest of the text.
std::string md5_hex(std::string_view text);

// What the session makes of one line.
struct Outcome {
    std::string reply;  // with its CR; empty when nothing is sent yet (a set command) or the line is ignored
    std::optional<SetCommand> set;  // for the engine; its reply comes from format_set_reply
    bool close = false;             // after sending the reply
    std::string command;            // the command as logged: never the digest
};

class Session {
public:
    // An empty password means no authentication.
    Session(std::string password, const RandomSource& random);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    // "PJLINK 0\r", or "PJLINK 1 <8 hex digits>\r" with a password.
    const std::string& greeting() const { return greeting_; }
    bool authenticated() const { return authenticated_; }

    Outcome handleLine(std::string_view line, const DeviceStatus& status);

    // handleLine with the set command done at once (tests, the fuzzer and
    // any caller already on the engine's thread).
    Outcome respond(std::string_view line, const DeviceStatus& status, DeviceControl& control);

private:
    std::string expectedDigest_;  // md5(random + password); the password itself is not kept
    std::string greeting_;
    bool authenticated_ = false;
};

std::string format_set_reply(const SetCommand& command, SetResult result);
SetResult apply_set(const SetCommand& command, DeviceControl& control);

}  // namespace velmora::remote
