/*
 * Checks the protocol without a socket. A Session gets one line at a time together with a status
 * snapshot, and the tests compare its reply, its wish to close and the command text meant for the
 * log. handleLine stops at a parsed set command, while respond also passes it to the DeviceControl
 * and returns the finished reply. The random source is fixed in most tests, so the challenge and
 * the digest that belongs to it can be written as constants. LineBuffer, which cuts received bytes
 * into lines, is tested on its own.
 */
#include "remote/pjlink_protocol.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace velmora::remote {
namespace {

// The console's side as the tests see it: every call is recorded and
// answered with a chosen result.
class RecordingControl final : public DeviceControl {
public:
    SetResult setPower(bool on) override
    {
        calls.push_back(on ? "power on" : "power off");
        return result;
    }
    SetResult setMute(MuteTarget target, bool muted) override
    {
        calls.push_back(std::string(target == MuteTarget::audio ? "audio" : "av") + (muted ? " muted" : " unmuted"));
        return result;
    }
    SetResult selectInput(int input) override
    {
        calls.push_back("input " + std::to_string(input));
        return result;
    }
    // Returned by all three setters. A test that wants another answer sets it before calling
    // respond, because the setter reads it during that call.
    SetResult result = SetResult::ok;
    std::vector<std::string> calls;
};

// The session writes these bytes as lower-case hex in this order, which gives the challenge
// 498e4a67 that the digests below are made for.
std::array<std::uint8_t, 4> fixed_random()
{
    return {0x49, 0x8e, 0x4a, 0x67};
}

// The mute flags and error fields stay at their defaults; the table reads them back as AVMT=30 and
// ERST=000000.
DeviceStatus exhibit_status()
{
    DeviceStatus status;
    status.power = PowerState::on;
    status.lampHours = 1234;
    status.lampLit = true;
    status.name = "Stereo viewer 3";
    status.manufacturer = "Velmora";
    status.product = "Slide viewer";
    status.otherInfo = "drum 21";
    return status;
}

// One row of the command table. line has no line end, since a Session is given lines already cut,
// while reply includes the CR that goes out on the wire.
struct Case {
    const char* line;
    const char* reply;
    const char* call;  // what reached the console, "" for nothing
};

// GoogleTest finds this overload through the argument's namespace and prints the command line when
// a row fails, instead of the bytes of the struct.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << '"' << c.line << '"';
}

class CommandTableTest : public ::testing::TestWithParam<Case> {};

// Without a password the command is served at once. No row may ask for the connection to be
// closed, not even one that is refused or left unanswered.
TEST_P(CommandTableTest, AnswersAsTheProtocolWrites)
{
    const Case& c = GetParam();
    Session session("", fixed_random);
    RecordingControl control;
    const Outcome outcome = session.respond(c.line, exhibit_status(), control);
    EXPECT_EQ(outcome.reply, c.reply);
    EXPECT_FALSE(outcome.close);
    // An empty call has to become an empty list, not a list holding one empty string. Comparing
    // whole lists also catches a command that reaches the console twice.
    const std::vector<std::string> expectedCalls =
        std::string(c.call).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call};
    EXPECT_EQ(control.calls, expectedCalls);
}

// The rows show three ways to fail. A known command with a wrong or absent parameter gets ERR2,
// such as "%1POWR 11" or "%1POWR". A well-formed line with an unknown body or class gets ERR1 with
// its own header echoed, so "%2POWR ?" gives "%2POWR=ERR1" and lower case is not matched. Text
// that does not have the shape of a command, such as "%1PO R ?", gets no reply at all. 11 is the
// one input accepted, and AVMT takes 2x and 3x but refuses the 1x values.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandTableTest,
    ::testing::Values(Case{"%1POWR ?", "%1POWR=1\r", ""}, Case{"%1POWR 1", "%1POWR=OK\r", "power on"},
                      Case{"%1POWR 0", "%1POWR=OK\r", "power off"}, Case{"%1POWR 2", "%1POWR=ERR2\r", ""},
                      Case{"%1POWR 11", "%1POWR=ERR2\r", ""}, Case{"%1POWR ", "%1POWR=ERR2\r", ""},
                      Case{"%1POWR", "%1POWR=ERR2\r", ""}, Case{"%1INPT ?", "%1INPT=11\r", ""},
                      Case{"%1INPT 11", "%1INPT=OK\r", "input 11"}, Case{"%1INPT 12", "%1INPT=ERR2\r", ""},
                      Case{"%1INPT 31", "%1INPT=ERR2\r", ""}, Case{"%1INPT 61", "%1INPT=ERR2\r", ""},
                      Case{"%1INPT 1", "%1INPT=ERR2\r", ""}, Case{"%1INST ?", "%1INST=11\r", ""},
                      Case{"%1AVMT ?", "%1AVMT=30\r", ""}, Case{"%1AVMT 21", "%1AVMT=OK\r", "audio muted"},
                      Case{"%1AVMT 20", "%1AVMT=OK\r", "audio unmuted"}, Case{"%1AVMT 31", "%1AVMT=OK\r", "av muted"},
                      Case{"%1AVMT 30", "%1AVMT=OK\r", "av unmuted"}, Case{"%1AVMT 11", "%1AVMT=ERR2\r", ""},
                      Case{"%1AVMT 10", "%1AVMT=ERR2\r", ""}, Case{"%1AVMT 22", "%1AVMT=ERR2\r", ""},
                      Case{"%1ERST ?", "%1ERST=000000\r", ""}, Case{"%1LAMP ?", "%1LAMP=1234 1\r", ""},
                      Case{"%1NAME ?", "%1NAME=Stereo viewer 3\r", ""}, Case{"%1INF1 ?", "%1INF1=Velmora\r", ""},
                      Case{"%1INF2 ?", "%1INF2=Slide viewer\r", ""}, Case{"%1INFO ?", "%1INFO=drum 21\r", ""},
                      Case{"%1CLSS ?", "%1CLSS=1\r", ""}, Case{"%1ERST 1", "%1ERST=ERR2\r", ""},
                      Case{"%1LAMP 0", "%1LAMP=ERR2\r", ""}, Case{"%1CLSS ??", "%1CLSS=ERR2\r", ""},
                      Case{"%1XYZW ?", "%1XYZW=ERR1\r", ""}, Case{"%1SNUM ?", "%1SNUM=ERR1\r", ""},
                      Case{"%2POWR ?", "%2POWR=ERR1\r", ""}, Case{"%1powr ?", "%1powr=ERR1\r", ""},
                      Case{"%1PO R ?", "", ""}, Case{"POWR ?", "", ""}, Case{"%1PO", "", ""}, Case{"hello", "", ""}));

// The line itself is valid, so the code in the reply comes from the console's result alone.
// badParameter gives the same ERR2 that the parser uses for a parameter it refuses.
TEST(PjlinkSessionTest, SetCommandsAnswerWhatTheConsoleSays)
{
    const std::vector<std::pair<SetResult, std::string>> answers = {{SetResult::ok, "%1POWR=OK\r"},
                                                                    {SetResult::badParameter, "%1POWR=ERR2\r"},
                                                                    {SetResult::cannotActNow, "%1POWR=ERR3\r"},
                                                                    {SetResult::failed, "%1POWR=ERR4\r"}};
    for (const auto& [result, reply] : answers) {
        Session session("", fixed_random);
        RecordingControl control;
        control.result = result;
        EXPECT_EQ(session.respond("%1POWR 1", exhibit_status(), control).reply, reply);
    }
}

// handleLine has no DeviceControl to call: it hands the parsed command back in outcome.set with an
// empty reply. The caller carries it out and then builds the reply with format_set_reply, which is
// how the work can be moved to another thread.
TEST(PjlinkSessionTest, SetCommandsLeaveTheSessionUntouchedUntilTheEngineAnswers)
{
    Session session("", fixed_random);
    const Outcome outcome = session.handleLine("%1AVMT 31", exhibit_status());
    // ASSERT rather than EXPECT, because the lines below dereference set.
    ASSERT_TRUE(outcome.set);
    EXPECT_TRUE(outcome.reply.empty());
    EXPECT_EQ(outcome.set->kind, SetCommand::Kind::mute);
    EXPECT_EQ(outcome.set->muteTarget, MuteTarget::audioAndVideo);
    EXPECT_TRUE(outcome.set->on);
    EXPECT_EQ(format_set_reply(*outcome.set, SetResult::cannotActNow), "%1AVMT=ERR3\r");
}

// One session serves all the queries while the status changes between them, so a reply that came
// from a remembered status would show up here.
TEST(PjlinkSessionTest, QueriesReadTheSnapshot)
{
    Session session("", fixed_random);
    RecordingControl control;
    DeviceStatus status;
    const std::vector<std::pair<PowerState, std::string>> powers = {{PowerState::standby, "%1POWR=0\r"},
                                                                    {PowerState::on, "%1POWR=1\r"},
                                                                    {PowerState::cooling, "%1POWR=2\r"},
                                                                    {PowerState::warmingUp, "%1POWR=3\r"}};
    for (const auto& [power, reply] : powers) {
        status.power = power;
        EXPECT_EQ(session.respond("%1POWR ?", status, control).reply, reply);
    }
    // The lamp error lands in the second digit and the other error in the sixth: 2 and 2 give
    // 020002, then 1 and 0 give 010000.
    status.lampError = 2;
    status.otherError = 2;
    EXPECT_EQ(session.respond("%1ERST ?", status, control).reply, "%1ERST=020002\r");
    status.lampError = 1;
    status.otherError = 0;
    EXPECT_EQ(session.respond("%1ERST ?", status, control).reply, "%1ERST=010000\r");
    // The hours are capped at five digits, so 123456 is answered as 99999. The figure after the
    // space is lampLit.
    status.lampHours = 123456;
    status.lampLit = false;
    EXPECT_EQ(session.respond("%1LAMP ?", status, control).reply, "%1LAMP=99999 0\r");
    status.lampHours = 0;
    EXPECT_EQ(session.respond("%1LAMP ?", status, control).reply, "%1LAMP=0 0\r");
    status.audioMuted = true;
    EXPECT_EQ(session.respond("%1AVMT ?", status, control).reply, "%1AVMT=21\r");
    // audioMuted is still true here, so the answer moves from 21, audio alone, to 31, both.
    status.videoMuted = true;
    EXPECT_EQ(session.respond("%1AVMT ?", status, control).reply, "%1AVMT=31\r");
    EXPECT_TRUE(control.calls.empty());
}

// NAME is cut at 64 bytes and INF1 and INF2 at 32. The two bytes of the é are numbers 64 and 65 of
// the name, so a plain cut would send half a character; it is dropped whole and 63 bytes remain.
TEST(PjlinkSessionTest, TextsAreCutToTheirLengthAndLoseControlCharacters)
{
    Session session("", fixed_random);
    RecordingControl control;
    DeviceStatus status;
    status.name = std::string(63, 'n') + "\xc3\xa9" + "tail";  // an é across the 64th byte
    // A CR inside the text would end the reply early for the controller, so it has to go, and the
    // LF with it. The é is left out of this field too, although there is room for it.
    status.manufacturer = "Vel\rmora\n\xc3\xa9";
    status.product = std::string(40, 'p');
    EXPECT_EQ(session.respond("%1NAME ?", status, control).reply, "%1NAME=" + std::string(63, 'n') + "\r");
    EXPECT_EQ(session.respond("%1INF1 ?", status, control).reply, "%1INF1=Velmora\r");
    EXPECT_EQ(session.respond("%1INF2 ?", status, control).reply, "%1INF2=" + std::string(32, 'p') + "\r");
    // A text that was not set is still answered, with nothing between the equals sign and the CR.
    EXPECT_EQ(session.respond("%1INFO ?", status, control).reply, "%1INFO=\r");
}

// With no password there is nothing to prove, so the session counts as authenticated before any
// line arrives.
TEST(PjlinkSessionTest, WithoutPasswordTheGreetingAsksForNothing)
{
    Session session("", fixed_random);
    EXPECT_EQ(session.greeting(), "PJLINK 0\r");
    EXPECT_TRUE(session.authenticated());
}

TEST(PjlinkAuthenticationTest, TheDigestIsMd5OfTheChallengeAndThePassword)
{
    // The example every controller is tested with: challenge 498e4a67,
    // password JBMIAProjectorLink.
    EXPECT_EQ(md5_hex("498e4a67JBMIAProjectorLink"), "5d8409bc1c3fa39749434aa3a5c38682");
    // The known MD5 value of empty input, which covers the case where the hash consists of padding
    // alone.
    EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
}

// The digest stands directly before the command, with no separator, and is the MD5 of the
// challenge followed by the password. Once it has been accepted the session remembers it for the
// commands that follow.
TEST(PjlinkAuthenticationTest, TheRightDigestBeforeTheFirstCommandOpensTheSession)
{
    Session session("JBMIAProjectorLink", fixed_random);
    EXPECT_EQ(session.greeting(), "PJLINK 1 498e4a67\r");
    EXPECT_FALSE(session.authenticated());
    RecordingControl control;
    const Outcome first = session.respond("5d8409bc1c3fa39749434aa3a5c38682%1POWR ?", exhibit_status(), control);
    EXPECT_EQ(first.reply, "%1POWR=1\r");
    EXPECT_FALSE(first.close);
    EXPECT_EQ(first.command, "%1POWR ?");  // the log never sees the digest
    EXPECT_TRUE(session.authenticated());
    // Later commands need no digest, and may carry it again.
    EXPECT_EQ(session.respond("%1POWR 1", exhibit_status(), control).reply, "%1POWR=OK\r");
    const Outcome again = session.respond("5d8409bc1c3fa39749434aa3a5c38682%1CLSS ?", exhibit_status(), control);
    EXPECT_EQ(again.reply, "%1CLSS=1\r");
    EXPECT_EQ(again.command, "%1CLSS ?");
    // Here the digest sits where a parameter belongs, so cutting a prefix off would not keep it
    // out of the log; it is replaced by "(digest)" instead.
    const Outcome echoed = session.respond("%1NAME 5d8409bc1c3fa39749434aa3a5c38682", exhibit_status(), control);
    EXPECT_EQ(echoed.command, "%1NAME (digest)");
}

TEST(PjlinkAuthenticationTest, AWrongOrMissingDigestIsRefusedAndCloses)
{
    const std::vector<std::string> lines = {
        "5d8409bc1c3fa39749434aa3a5c38683%1POWR ?",  // one digit off
        "5D8409BC1C3FA39749434AA3A5C38682%1POWR ?",  // upper case
        "%1POWR ?",                                  // no digest
        "5d8409bc1c3fa39749434aa3a5c38682",          // the digest without a command
        "5d8409bc1c3fa3974943",                      // short
    };
    // Each line needs a session of its own, since a refusal ends the one it happened in.
    for (const std::string& line : lines) {
        Session session("JBMIAProjectorLink", fixed_random);
        RecordingControl control;
        const Outcome outcome = session.respond(line, exhibit_status(), control);
        EXPECT_EQ(outcome.reply, "PJLINK ERRA\r") << line;
        EXPECT_TRUE(outcome.close) << line;
        // The shortened digest and the one without a command matter most here: with no command
        // behind them, nothing of them may be logged.
        EXPECT_EQ(outcome.command.find("5d84"), std::string::npos) << line;
        EXPECT_TRUE(control.calls.empty()) << line;
    }
}

// A digest is optional after the first command, but one that is sent is still checked. The refusal
// comes before the command is carried out, so power on is not recorded.
TEST(PjlinkAuthenticationTest, AWrongDigestAfterTheFirstCommandAlsoCloses)
{
    Session session("JBMIAProjectorLink", fixed_random);
    RecordingControl control;
    session.respond("5d8409bc1c3fa39749434aa3a5c38682%1POWR ?", exhibit_status(), control);
    const Outcome outcome = session.respond("00000000000000000000000000000000%1POWR 1", exhibit_status(), control);
    EXPECT_EQ(outcome.reply, "PJLINK ERRA\r");
    EXPECT_TRUE(outcome.close);
    EXPECT_TRUE(control.calls.empty());
}

// The source counts up in the last byte, so the two sessions draw the challenges 00000001 and
// 00000002. The same digest, made for the second, is then refused by the first and accepted by the
// second: it is good only for the challenge it was made from.
TEST(PjlinkAuthenticationTest, EachSessionHasItsOwnChallenge)
{
    int counter = 0;
    const RandomSource counting = [&counter] {
        ++counter;
        return std::array<std::uint8_t, 4>{0, 0, 0, static_cast<std::uint8_t>(counter)};
    };
    Session first("secret", counting);
    Session second("secret", counting);
    EXPECT_EQ(first.greeting(), "PJLINK 1 00000001\r");
    EXPECT_EQ(second.greeting(), "PJLINK 1 00000002\r");
    RecordingControl control;
    EXPECT_EQ(first.respond(md5_hex("00000002secret") + "%1CLSS ?", exhibit_status(), control).reply, "PJLINK ERRA\r");
    EXPECT_EQ(second.respond(md5_hex("00000002secret") + "%1CLSS ?", exhibit_status(), control).reply, "%1CLSS=1\r");
}

TEST(PjlinkLineTest, CrEndsALineAndLfOrCrLfAreUnderstoodToo)
{
    LineBuffer buffer;
    // The CR LF pairs must not produce empty lines: after CLSS the buffer reports no line,
    // although "%1NA" is waiting. The next append completes that rest to "%1NAME ?".
    buffer.append("%1POWR ?\r%1LAMP ?\n%1CLSS ?\r\n\r\n%1NA");
    EXPECT_EQ(buffer.nextLine(), "%1POWR ?");
    EXPECT_EQ(buffer.nextLine(), "%1LAMP ?");
    EXPECT_EQ(buffer.nextLine(), "%1CLSS ?");
    EXPECT_EQ(buffer.nextLine(), std::nullopt);
    buffer.append("ME ?\r");
    EXPECT_EQ(buffer.nextLine(), "%1NAME ?");
    EXPECT_FALSE(buffer.overflowed());
}

// The limit counts the bytes before the line end, so kMaxLineLength bytes and a CR still fit.
// Overflow is noticed as soon as one byte more arrives, without waiting for an end.
TEST(PjlinkLineTest, ALineAtTheLimitPassesAndOneByteMoreOverflows)
{
    LineBuffer atLimit;
    atLimit.append(std::string(kMaxLineLength, 'x') + "\r");
    EXPECT_FALSE(atLimit.overflowed());
    EXPECT_EQ(atLimit.nextLine()->size(), kMaxLineLength);

    LineBuffer tooLong;
    tooLong.append(std::string(kMaxLineLength, 'x'));
    EXPECT_FALSE(tooLong.overflowed());
    tooLong.append("y");
    EXPECT_TRUE(tooLong.overflowed());
    // Overflow is final: neither the end of the long line nor the complete command after it brings
    // a line out again.
    tooLong.append("\r%1POWR ?\r");
    EXPECT_EQ(tooLong.nextLine(), std::nullopt);
}

// This limit belongs to the Session and is separate from the one in LineBuffer. "%1NAME " has 7
// bytes, which makes 135 with the 128 that follow. At that length the command is still answered,
// with ERR2 for its parameter; at 136 bytes the connection is closed without a reply.
TEST(PjlinkLineTest, ACommandLongerThanTheLimitClosesWithoutAnAnswer)
{
    Session session("", fixed_random);
    RecordingControl control;
    const std::string atLimit = "%1NAME " + std::string(128, 'a');
    ASSERT_EQ(atLimit.size(), kMaxCommandLength);
    const Outcome ok = session.respond(atLimit, exhibit_status(), control);
    EXPECT_EQ(ok.reply, "%1NAME=ERR2\r");
    EXPECT_FALSE(ok.close);
    const Outcome tooLong = session.respond(atLimit + "a", exhibit_status(), control);
    EXPECT_TRUE(tooLong.reply.empty());
    EXPECT_TRUE(tooLong.close);
}

TEST(PjlinkLineTest, TheLoggedCommandShowsControlBytesEscaped)
{
    Session session("", fixed_random);
    // The length is given as 8 because the escape is a single byte. In the log it becomes the four
    // characters \x01, so a control byte cannot disturb the log's own lines.
    const Outcome outcome = session.handleLine(std::string("%1PO\x01R ?", 8), exhibit_status());
    EXPECT_EQ(outcome.command, "%1PO\\x01R ?");
    EXPECT_TRUE(outcome.reply.empty());
}

}  // namespace
}  // namespace velmora::remote
