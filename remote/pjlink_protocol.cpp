#include "remote/pjlink_protocol.h"

#include <nettle/md5.h>

#include <algorithm>
#include <random>
#include <variant>

namespace velmora::remote {

namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr std::size_t kHeaderLength = 7;  // "%1POWR "

std::string to_hex(const std::uint8_t* bytes, std::size_t count)
{
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(kHexDigits[bytes[i] >> 4]);
        text.push_back(kHexDigits[bytes[i] & 0x0f]);
    }
    return text;
}

// Equal texts of the digest's length, compared in a time that does not
// depend on where they differ.
bool same_digest(std::string_view given, std::string_view expected)
{
    if (given.size() != kDigestLength || expected.size() != kDigestLength)
        return false;
    unsigned difference = 0;
    for (std::size_t i = 0; i < kDigestLength; ++i)
        difference |= static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(expected[i]);
    return difference == 0;
}

bool looks_like_digest(std::string_view text)
{
    return text.size() >= kDigestLength && std::all_of(text.begin(), text.begin() + kDigestLength, [](char c) {
               return kHexDigits.find(c) != std::string_view::npos;
           });
}

// A text of the snapshot as the reply may carry it: no control characters
// (a CR would end the reply early), at most maxBytes bytes, and beyond ASCII
// only where the reply allows it (NAME), never cut inside a character.
std::string reply_text(std::string_view text, std::size_t maxBytes, bool utf8)
{
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || (byte >= 0x80 && !utf8))
            continue;
        out.push_back(c);
    }
    if (out.size() <= maxBytes)
        return out;
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xc0) == 0x80)
        --end;
    out.resize(end);
    return out;
}

// The line as the log shows it: printable ASCII, the rest as \xHH.
std::string printable(std::string_view line)
{
    std::string out;
    for (char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            out.push_back(c);
        } else {
            out += "\\x";
            out.push_back(kHexDigits[byte >> 4]);
            out.push_back(kHexDigits[byte & 0x0f]);
        }
    }
    return out;
}

std::string reply(char commandClass, std::string_view body, std::string_view value)
{
    std::string text = "%";
    text.push_back(commandClass);
    text.append(body);
    text.push_back('=');
    text.append(value);
    text.push_back('\r');
    return text;
}

std::string reply(std::string_view body, std::string_view value)
{
    return reply('1', body, value);
}

// Four printable characters where the command's name stands: enough to
// answer (ERR1 for a name that is not known, lower case too), so that a
// client that got a name wrong is not left waiting.
bool valid_body(std::string_view body)
{
    return body.size() == 4 &&
           std::all_of(body.begin(), body.end(), [](char c) { return c > ' ' && c < 0x7f && c != '='; });
}

// An input as the protocol writes it: a type 1..5 and a number 1..9.
std::optional<int> parse_input(std::string_view parameter)
{
    if (parameter.size() != 2 || parameter[0] < '1' || parameter[0] > '5' || parameter[1] < '1' || parameter[1] > '9')
        return std::nullopt;
    return (parameter[0] - '0') * 10 + (parameter[1] - '0');
}

std::string mute_state(const DeviceStatus& status)
{
    if (status.videoMuted && status.audioMuted)
        return "31";
    if (status.videoMuted)
        return "11";
    if (status.audioMuted)
        return "21";
    return "30";
}

char error_digit(int level, int highest)
{
    return static_cast<char>('0' + std::clamp(level, 0, highest));
}

// The answer to a query ("?"), or nullopt for a body that is not a query.
std::optional<std::string> query_value(std::string_view body, const DeviceStatus& status)
{
    if (body == "POWR")
        return std::to_string(static_cast<int>(status.power));
    if (body == "INPT" || body == "INST")
        return std::to_string(status.input);
    if (body == "AVMT")
        return mute_state(status);
    if (body == "ERST") {
        std::string flags = "000000";  // fan, lamp, temperature, cover, filter, other
        flags[1] = error_digit(status.lampError, 2);
        flags[5] = status.otherError > 0 ? '2' : '0';
        return flags;
    }
    if (body == "LAMP")
        return std::to_string(std::clamp(status.lampHours, 0L, 99999L)) + (status.lampLit ? " 1" : " 0");
    if (body == "NAME")
        return reply_text(status.name, 64, true);
    if (body == "INF1")
        return reply_text(status.manufacturer, 32, false);
    if (body == "INF2")
        return reply_text(status.product, 32, false);
    if (body == "INFO")
        return reply_text(status.otherInfo, 32, false);
    if (body == "CLSS")
        return std::string("1");
    return std::nullopt;
}

bool known_body(std::string_view body)
{
    static constexpr std::string_view kBodies[] = {"POWR", "INPT", "AVMT", "ERST", "LAMP", "INST",
                                                   "NAME", "INF1", "INF2", "INFO", "CLSS"};
    return std::find(std::begin(kBodies), std::end(kBodies), body) != std::end(kBodies);
}

// A set command of the right form, or the reply that refuses it.
std::variant<SetCommand, std::string> parse_set(std::string_view body, std::string_view parameter,
                                                const DeviceStatus& status)
{
    SetCommand command;
    command.body = std::string(body);
    if (body == "POWR" && (parameter == "0" || parameter == "1")) {
        command.kind = SetCommand::Kind::power;
        command.on = parameter == "1";
        return command;
    }
    if (body == "AVMT" && parameter.size() == 2 && (parameter[1] == '0' || parameter[1] == '1') &&
        (parameter[0] == '2' || parameter[0] == '3')) {
        // Video alone (1x) has nothing to act on: the viewer's picture is
        // its lamp, which only the full mute (3x) darkens.
        command.kind = SetCommand::Kind::mute;
        command.muteTarget = parameter[0] == '2' ? MuteTarget::audio : MuteTarget::audioAndVideo;
        command.on = parameter[1] == '1';
        return command;
    }
    if (body == "INPT") {
        const std::optional<int> input = parse_input(parameter);
        if (input && *input == status.input) {
            command.kind = SetCommand::Kind::input;
            command.input = *input;
            return command;
        }
    }
    return reply(body, "ERR2");
}

}  // namespace

void LineBuffer::append(std::string_view bytes)
{
    if (next_ == lines_.size()) {
        lines_.clear();
        next_ = 0;
    }
    for (char c : bytes) {
        if (overflowed_)
            return;
        if (c == '\r' || c == '\n') {
            if (!pending_.empty())
                lines_.push_back(std::move(pending_));
            pending_.clear();
        } else if (pending_.size() == kMaxLineLength) {
            overflowed_ = true;
        } else {
            pending_.push_back(c);
        }
    }
}

std::optional<std::string> LineBuffer::nextLine()
{
    if (next_ == lines_.size())
        return std::nullopt;
    return std::move(lines_[next_++]);
}

std::array<std::uint8_t, 4> system_random_bytes()
{
    std::random_device device;
    std::array<std::uint8_t, 4> bytes{};
    const unsigned value = device();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

std::string md5_hex(std::string_view text)
{
    md5_ctx context;
    md5_init(&context);
    md5_update(&context, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
    std::uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&context, MD5_DIGEST_SIZE, digest);
    return to_hex(digest, MD5_DIGEST_SIZE);
}

Session::Session(std::string password, const RandomSource& random)
{
    if (password.empty()) {
        greeting_ = "PJLINK 0\r";
        authenticated_ = true;
        return;
    }
    const std::array<std::uint8_t, 4> bytes = random();
    const std::string challenge = to_hex(bytes.data(), bytes.size());
    greeting_ = "PJLINK 1 " + challenge + "\r";
    expectedDigest_ = md5_hex(challenge + password);
    std::fill(password.begin(), password.end(), '\0');
}

Session::~Session()
{
    std::fill(expectedDigest_.begin(), expectedDigest_.end(), '\0');
}

Outcome Session::handleLine(std::string_view line, const DeviceStatus& status)
{
    Outcome outcome;
    // With a password the first line starts with the digest; later lines
    // may carry it again (some controllers send it every time), and then it
    // must be right as well.
    if (!expectedDigest_.empty() &&
        (!authenticated_ || (looks_like_digest(line) && line.size() > kDigestLength && line[kDigestLength] == '%'))) {
        const bool right = line.size() >= kDigestLength && same_digest(line.substr(0, kDigestLength), expectedDigest_);
        if (right && line.size() > kDigestLength) {
            line.remove_prefix(kDigestLength);
        } else {
            outcome.command = "(authentication)";
            outcome.reply = "PJLINK ERRA\r";
            outcome.close = true;
            return outcome;
        }
        authenticated_ = true;
    }
    outcome.command = printable(line);
    // A client may echo the digest anywhere on a line: the log never shows it.
    for (std::size_t at; !expectedDigest_.empty() && (at = outcome.command.find(expectedDigest_)) != std::string::npos;)
        outcome.command.replace(at, kDigestLength, "(digest)");
    if (line.size() > kMaxCommandLength) {
        outcome.close = true;
        return outcome;
    }
    // Not a command at all: nothing to answer it with.
    if (line.size() < 6 || line[0] != '%' || !valid_body(line.substr(2, 4)))
        return outcome;
    const char commandClass = line[1];
    const std::string_view body = line.substr(2, 4);
    if (commandClass != '1' || !known_body(body)) {
        outcome.reply = reply(commandClass >= 0x20 && commandClass < 0x7f ? commandClass : '1', body, "ERR1");
        return outcome;
    }
    if (line.size() < kHeaderLength || line[6] != ' ') {
        outcome.reply = reply(body, "ERR2");
        return outcome;
    }
    const std::string_view parameter = line.substr(kHeaderLength);
    if (parameter == "?") {
        outcome.reply = reply(body, query_value(body, status).value_or("ERR2"));
        return outcome;
    }
    auto set = parse_set(body, parameter, status);
    if (auto* refused = std::get_if<std::string>(&set))
        outcome.reply = std::move(*refused);
    else
        outcome.set = std::get<SetCommand>(std::move(set));
    return outcome;
}

Outcome Session::respond(std::string_view line, const DeviceStatus& status, DeviceControl& control)
{
    Outcome outcome = handleLine(line, status);
    if (outcome.set)
        outcome.reply = format_set_reply(*outcome.set, apply_set(*outcome.set, control));
    return outcome;
}

SetResult apply_set(const SetCommand& command, DeviceControl& control)
{
    switch (command.kind) {
    case SetCommand::Kind::power:
        return control.setPower(command.on);
    case SetCommand::Kind::mute:
        return control.setMute(command.muteTarget, command.on);
    case SetCommand::Kind::input:
        return control.selectInput(command.input);
    }
    return SetResult::badParameter;
}

std::string format_set_reply(const SetCommand& command, SetResult result)
{
    switch (result) {
    case SetResult::ok:
        return reply(command.body, "OK");
    case SetResult::badParameter:
        return reply(command.body, "ERR2");
    case SetResult::cannotActNow:
        return reply(command.body, "ERR3");
    case SetResult::failed:
        return reply(command.body, "ERR4");
    }
    return reply(command.body, "ERR4");
}

}  // namespace velmora::remote
