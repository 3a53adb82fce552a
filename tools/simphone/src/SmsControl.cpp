#include "simphone/SmsControl.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <vector>

namespace simphone {

const char* const kSmsControlHelp =
    "sms <number> \"text\"       a text message from <number>, announced with +CMTI\n"
    "sms-ucs2 <number> \"text\"  the same, written in UCS-2\n"
    "sms-from <name> \"text\"    from an alphanumeric sender (letters and digits, up to 11)\n"
    "sms-parts <number> <parts> \"text\" [reverse] [missing <k>]\n"
    "                          a concatenated message in <parts> parts (2 to 9), last part\n"
    "                          first with reverse; part <k> never comes with missing\n"
    "sms-fail <code>|off       AT+CMGS is answered +CMS ERROR: <code> (1 to 511)\n"
    "sms-list                  the memory's indexes in use\n"
    "sms-sent                  the PDUs AT+CMGS took";

namespace {

struct Parsed {
    std::vector<std::string> before; // the words before the quoted text
    std::string text;                // UTF-8, between the first and the last quote
    std::vector<std::string> after;
    bool quoted = false;
};

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

Parsed Parse(const std::string& line) {
    Parsed parsed;
    size_t open = line.find('"');
    size_t close = line.rfind('"');
    if (open == std::string::npos || close == open) {
        parsed.before = Words(line);
        return parsed;
    }
    parsed.quoted = true;
    parsed.before = Words(line.substr(0, open));
    parsed.text = line.substr(open + 1, close - open - 1);
    parsed.after = Words(line.substr(close + 1));
    return parsed;
}

bool IsNumber(const std::string& text) {
    size_t start = !text.empty() && text[0] == '+' ? 1 : 0;
    return start < text.size() && text.size() <= 21 &&
           std::all_of(text.begin() + long(start), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '*' || c == '#'; });
}

bool IsName(const std::string& text) {
    return !text.empty() && text.size() <= 11 && std::any_of(text.begin(), text.end(), [](char c) {
        return std::isalpha((unsigned char)c);
    }) && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum((unsigned char)c);
    });
}

bool SmallNumber(const std::string& text, int low, int high, int& value) {
    if (text.empty() || text.size() > 3 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    value = std::stoi(text);
    return value >= low && value <= high;
}

int64_t WallSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string Usage(const std::string& what) {
    return "error: usage: " + what;
}

std::string Deliver(Phone& phone, const std::string& sender, const std::string& text, bool ucs2) {
    SmsDeliver message;
    message.sender = sender;
    message.text = FromUtf8(text);
    message.ucs2 = ucs2;
    message.utcSeconds = WallSeconds();
    if (!ucs2 && message.text.size() > 160 && FitsDefaultAlphabet(message.text))
        return "error: a single message holds 160 characters; use sms-parts";
    if (message.text.size() > 70 && !FitsDefaultAlphabet(message.text))
        return "error: a single UCS-2 message holds 70 characters; use sms-parts";
    return phone.ReceiveSms(message) ? "ok" : "error: the phone's memory is full";
}

std::string DeliverParts(Phone& phone, const Parsed& parsed) {
    static int reference = 0;
    int parts = 0, missing = 0;
    bool reverse = false;
    const std::vector<std::string>& after = parsed.after;
    for (size_t i = 0; i < after.size(); ++i) {
        if (after[i] == "reverse")
            reverse = true;
        else if (after[i] == "missing" && i + 1 < after.size() &&
                 SmallNumber(after[i + 1], 1, 9, missing))
            ++i;
        else
            return Usage("sms-parts <number> <parts> \"text\" [reverse] [missing <k>]");
    }
    if (parsed.before.size() != 3 || !IsNumber(parsed.before[1]) ||
        !SmallNumber(parsed.before[2], 2, 9, parts) || missing > parts)
        return Usage("sms-parts <number> <parts 2-9> \"text\" [reverse] [missing <k>]");
    std::vector<std::u16string> pieces = SplitText(FromUtf8(parsed.text), parts);
    SmsDeliver message;
    message.sender = parsed.before[1];
    message.utcSeconds = WallSeconds();
    message.reference = reference = reference % 255 + 1;
    message.total = parts;
    std::vector<int> order(static_cast<size_t>(parts));
    for (int i = 0; i < parts; ++i)
        order[size_t(i)] = reverse ? parts - i : i + 1;
    for (int sequence : order) {
        if (sequence == missing)
            continue;
        message.sequence = sequence;
        message.text = pieces[size_t(sequence - 1)];
        if (!phone.ReceiveSms(message))
            return "error: the phone's memory is full";
    }
    return "ok";
}

} // namespace

std::optional<std::string> RunSmsControlLine(Phone& phone, const std::string& line) {
    Parsed parsed = Parse(line);
    if (parsed.before.empty())
        return std::nullopt;
    const std::string& command = parsed.before[0];
    if (command == "sms" || command == "sms-ucs2") {
        if (!parsed.quoted || parsed.before.size() != 2 || !IsNumber(parsed.before[1]) ||
            !parsed.after.empty() || parsed.text.empty())
            return Usage(command + " <number> \"text\"");
        return Deliver(phone, parsed.before[1], parsed.text, command == "sms-ucs2");
    }
    if (command == "sms-from") {
        if (!parsed.quoted || parsed.before.size() != 2 || !IsName(parsed.before[1]) ||
            !parsed.after.empty() || parsed.text.empty())
            return Usage("sms-from <name of letters and digits, up to 11> \"text\"");
        return Deliver(phone, parsed.before[1], parsed.text, false);
    }
    if (command == "sms-parts") {
        if (!parsed.quoted || parsed.text.empty())
            return Usage("sms-parts <number> <parts> \"text\" [reverse] [missing <k>]");
        return DeliverParts(phone, parsed);
    }
    if (command == "sms-fail") {
        int code = 0;
        if (parsed.quoted || parsed.before.size() != 2 ||
            (parsed.before[1] != "off" && !SmallNumber(parsed.before[1], 1, 511, code)))
            return Usage("sms-fail <code 1-511>|off");
        phone.SetSmsSendFailure(code);
        return std::string("ok");
    }
    if (command == "sms-list" && parsed.before.size() == 1 && !parsed.quoted) {
        std::string text;
        for (int index : phone.SmsIndexes())
            text += (text.empty() ? "" : " ") + std::to_string(index);
        return text;
    }
    if (command == "sms-sent" && parsed.before.size() == 1 && !parsed.quoted) {
        std::string text;
        for (const std::string& pdu : phone.SubmittedSms())
            text += (text.empty() ? "" : "\n") + pdu;
        return text;
    }
    return std::nullopt;
}

} // namespace simphone
