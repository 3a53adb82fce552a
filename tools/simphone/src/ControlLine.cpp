#include "simphone/ControlLine.h"

#include "simphone/SmsControl.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

namespace simphone {

const char* const kControlHelp =
    "ring <number> [rings [s]] [noplus]\n"
    "                          an incoming call ringing every <s> seconds (default 3);\n"
    "                          the caller gives up after <rings> (0: never); noplus: an\n"
    "                          international number is sent without its + (type 145)\n"
    "hangup                    the caller hangs up (NO CARRIER only once answered)\n"
    "hangup-remote             the caller hangs up and the phone says NO CARRIER\n"
    "pickup                    the call is picked up on the handset\n"
    "clcc on|off               off: AT+CLCC (the list of calls) answers ERROR\n"
    "opname late|always        late: AT+COPS? names the operator only after AT+COPS=3,0\n"
    "nocarrier on|off          on: ATA and AT+CHUP are answered NO CARRIER\n"
    "answer-delay <ms>         wait before the reply to ATA\n"
    "dial answer|busy|noanswer|nodialtone|error [ms]\n"
    "                          how the other side takes the next calls placed (ATD),\n"
    "                          <ms> after the dial (default 4000): answered, busy, not\n"
    "                          answered; no dial tone and an error are said at once\n"
    "dial-reply early|late     late: ATD is answered only once the call was taken; a command "
    "before that ends the call\n"
    "signal <rssi>             signal quality, 0 to 31, or 99 (not known)\n"
    "battery <status> <level>  power source 0 to 3, charge 0 to 100\n"
    "operator <name>           network operator name\n"
    "cell <lac> <ci>           move to another cell (hexadecimal codes)\n"
    "silent on|off             stop or resume answering commands\n"
    "slow <ms>                 wait before each reply\n"
    "s1 on|off                 off: S1 has no value, ATS1? answers a bare OK\n"
    "callstate on|off          report each change of the call (*ECAV: ...)\n"
    "garbage                   send line noise\n"
    "longline [bytes]          send a line of 2000 (or <bytes>, up to 100000) bytes\n"
    "drop                      break the link\n"
    "model <text>, imei <digits>\n"
    "log                       the commands received\n"
    "help                      this text";

namespace {

std::vector<std::string> Split(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

bool ReadInt(const std::string& text, int low, int high, int& value) {
    if (text.empty() || text.size() > 6 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    value = std::stoi(text);
    return value >= low && value <= high;
}

// Texts that go into quoted reply fields: printable, no quote.
bool PlainText(const std::string& text, size_t maxLength) {
    return !text.empty() && text.size() <= maxLength &&
           std::all_of(text.begin(), text.end(),
                       [](char c) { return c >= ' ' && c < 0x7f && c != '"'; });
}

bool PhoneNumber(const std::string& text) {
    if (text.empty() || text.size() > 20)
        return false;
    size_t start = text[0] == '+' ? 1 : 0;
    return start < text.size() && std::all_of(text.begin() + long(start), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || c == '*' || c == '#';
           });
}

bool Hex(const std::string& text) {
    return !text.empty() && text.size() <= 8 && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c));
    });
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return char(std::toupper(static_cast<unsigned char>(c))); });
    return text;
}

// The rest of the line after the first word, trimmed.
std::string Rest(const std::string& line) {
    size_t start = line.find_first_not_of(" \t");
    start = line.find_first_of(" \t", start);
    start = start == std::string::npos ? line.size() : line.find_first_not_of(" \t", start);
    if (start == std::string::npos)
        return "";
    size_t end = line.find_last_not_of(" \t\r\n");
    return line.substr(start, end + 1 - start);
}

bool DialOutcomeNamed(const std::string& name, DialOutcome& outcome) {
    static const std::pair<const char*, DialOutcome> kNames[] = {
        {"answer", DialOutcome::Answer},     {"busy", DialOutcome::Busy},
        {"noanswer", DialOutcome::NoAnswer}, {"nodialtone", DialOutcome::NoDialtone},
        {"error", DialOutcome::Error},
    };
    for (const auto& [text, value] : kNames)
        if (name == text) {
            outcome = value;
            return true;
        }
    return false;
}

std::string Usage(const std::string& what) {
    return "error: usage: " + what;
}

} // namespace

std::string RunControlLine(Phone& phone, const std::string& line) {
    std::vector<std::string> w = Split(line);
    if (w.empty())
        return "";
    if (std::optional<std::string> answer = RunSmsControlLine(phone, line))
        return *answer;
    const std::string& command = w[0];
    int a = 0;
    int b = 0;
    if (command == "ring") {
        bool plusDropped = w.size() > 2 && w.back() == "noplus";
        if (plusDropped)
            w.pop_back();
        b = int(Responder::kRingPeriodMs / 1000);
        if (w.size() < 2 || w.size() > 4 || !PhoneNumber(w[1]) ||
            (w.size() >= 3 && !ReadInt(w[2], 0, 1000, a)) ||
            (w.size() == 4 && !ReadInt(w[3], 1, 60, b)))
            return Usage("ring <number> [rings [seconds 1-60]] [noplus]");
        phone.Ring(w[1], a, uint64_t(b) * 1000, plusDropped);
    } else if (command == "dial") {
        DialOutcome outcome = DialOutcome::Answer;
        if (w.size() < 2 || w.size() > 3 || !DialOutcomeNamed(w[1], outcome) ||
            (w.size() == 3 && !ReadInt(w[2], 1, 600000, a)))
            return Usage("dial answer|busy|noanswer|nodialtone|error [ms]");
        phone.SetDialOutcome(outcome, w.size() == 3 ? uint64_t(a) : Responder::kDialOutcomeMs);
    } else if (command == "dial-reply" && w.size() == 2 && (w[1] == "early" || w[1] == "late")) {
        phone.SetDialReplyLate(w[1] == "late");
    } else if (command == "hangup" && w.size() == 1) {
        phone.Hangup();
    } else if (command == "hangup-remote" && w.size() == 1) {
        phone.HangupRemote();
    } else if (command == "pickup" && w.size() == 1) {
        phone.Pickup();
    } else if (command == "opname") {
        if (w.size() != 2 || (w[1] != "late" && w[1] != "always"))
            return Usage("opname late|always");
        phone.SetOperatorNamedLate(w[1] == "late");
    } else if (command == "answer-delay") {
        if (w.size() != 2 || !ReadInt(w[1], 0, 600000, a))
            return Usage("answer-delay <ms>");
        phone.SetAnswerDelay(uint64_t(a));
    } else if (command == "signal") {
        if (w.size() != 2 || !ReadInt(w[1], 0, 99, a) || (a > 31 && a != 99))
            return Usage("signal <0-31 or 99>");
        phone.SetSignal(a);
    } else if (command == "battery") {
        if (w.size() != 3 || !ReadInt(w[1], 0, 3, a) || !ReadInt(w[2], 0, 100, b))
            return Usage("battery <status 0-3> <level 0-100>");
        phone.SetBattery(a, b);
    } else if (command == "operator") {
        std::string name = Rest(line);
        if (!PlainText(name, 24))
            return Usage("operator <name of at most 24 characters, no quotes>");
        phone.SetOperator(name);
    } else if (command == "cell") {
        if (w.size() != 3 || !Hex(w[1]) || !Hex(w[2]))
            return Usage("cell <lac> <ci> (hexadecimal)");
        phone.MoveToCell(Upper(w[1]), Upper(w[2]));
    } else if (command == "silent") {
        if (w.size() != 2 || (w[1] != "on" && w[1] != "off"))
            return Usage("silent on|off");
        phone.SetSilent(w[1] == "on");
    } else if (command == "slow") {
        if (w.size() != 2 || !ReadInt(w[1], 0, 600000, a))
            return Usage("slow <ms>");
        phone.SetReplyDelay(uint64_t(a));
    } else if (command == "s1" || command == "callstate" || command == "clcc" ||
               command == "nocarrier") {
        if (w.size() != 2 || (w[1] != "on" && w[1] != "off"))
            return Usage(command + " on|off");
        bool on = w[1] == "on";
        if (command == "s1")
            phone.SetRingCounterShown(on);
        else if (command == "callstate")
            phone.SetCallStateReports(on);
        else if (command == "clcc")
            phone.SetCallListShown(on);
        else
            phone.SetAnswerNoCarrier(on);
    } else if (command == "garbage" && w.size() == 1) {
        phone.SendGarbage();
    } else if (command == "longline") {
        a = int(Responder::kLongLineBytes);
        if (w.size() > 2 || (w.size() == 2 && !ReadInt(w[1], 1, 100000, a)))
            return Usage("longline [bytes 1-100000]");
        phone.SendLongLine(size_t(a));
    } else if (command == "drop" && w.size() == 1) {
        phone.Drop();
    } else if (command == "model") {
        std::string model = Rest(line);
        if (!PlainText(model, 40))
            return Usage("model <text of at most 40 characters>");
        phone.SetModel(model);
    } else if (command == "imei") {
        if (w.size() != 2 || w[1].size() != 15 ||
            !std::all_of(w[1].begin(), w[1].end(), [](char c) { return c >= '0' && c <= '9'; }))
            return Usage("imei <15 digits>");
        phone.SetImei(w[1]);
    } else if (command == "log" && w.size() == 1) {
        std::string text;
        for (const std::string& entry : phone.Log())
            text += (text.empty() ? "" : "\n") + entry;
        return text;
    } else if (command == "help") {
        return std::string(kControlHelp) + "\n" + kSmsControlHelp;
    } else {
        return "error: unknown control '" + line.substr(0, 40) + "' (try help)";
    }
    return "ok";
}

} // namespace simphone
