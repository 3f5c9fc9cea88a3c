// Fuzzes a PJLink session with what a client may send: any bytes, cut into
// lines as the transport cuts them, with and without a password. Every
// reply must be one line of the protocol's form, a refused authentication
// or a too long line must close, and nothing may crash, hang or leak.

#include "remote/pjlink_protocol.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace velmora::remote;

class AnsweringControl final : public DeviceControl {
public:
    explicit AnsweringControl(std::uint8_t seed) : seed_(seed) {}
    SetResult setPower(bool) override { return next(); }
    SetResult setMute(MuteTarget, bool) override { return next(); }
    SetResult selectInput(int) override { return next(); }

private:
    SetResult next() { return static_cast<SetResult>(seed_++ % 4); }
    std::uint8_t seed_;
};

[[noreturn]] void fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "pjlink fuzzer: %s: %s\n", what, detail.c_str());
    std::abort();
}

void check_reply(const Outcome& outcome)
{
    const std::string& reply = outcome.reply;
    if (reply.empty())
        return;
    if (reply.back() != '\r' || reply.find('\r') != reply.size() - 1 || reply.find('\n') != std::string::npos)
        fail("a reply that is not one line", reply);
    if (reply.size() > kMaxCommandLength + 1)
        fail("a reply longer than a line may be", reply);
    if (reply == "PJLINK ERRA\r") {
        if (!outcome.close)
            fail("a refused authentication that does not close", reply);
        return;
    }
    if (reply.size() < 8 || reply[0] != '%' || reply[6] != '=')
        fail("a reply of another form", reply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the password and the console's answers.
    const std::uint8_t mode = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string password = (mode & 1) ? "JBMIAProjectorLink" : "";
    Session session(password, [] { return std::array<std::uint8_t, 4>{0x49, 0x8e, 0x4a, 0x67}; });
    AnsweringControl control(mode);
    DeviceStatus status;
    status.name = std::string(bytes.substr(0, 80));
    status.lampHours = static_cast<long>(size) * 1000;

    LineBuffer buffer;
    buffer.append(bytes);
    while (auto line = buffer.nextLine()) {
        const Outcome outcome = session.respond(*line, status, control);
        check_reply(outcome);
        if (line->size() > kMaxLineLength)
            fail("a line beyond the limit reached the session", *line);
        if (!password.empty() && outcome.command.find("5d8409bc1c3fa39749434aa3a5c38682") != std::string::npos)
            fail("the digest in the log", outcome.command);
        if (outcome.close)
            break;
    }
    return 0;
}
