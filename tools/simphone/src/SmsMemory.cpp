#include "simphone/SmsMemory.h"

#include <algorithm>
#include <cctype>

namespace simphone {
namespace {

bool ParseNumber(std::string_view text, int& value) {
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    value = 0;
    for (char c : text)
        value = value * 10 + (c - '0');
    return true;
}

// "=<n>" or "=<n>,<more>": the number, and what follows its comma.
bool FirstNumber(std::string_view args, int& value, std::string_view* rest = nullptr) {
    if (args.empty() || args[0] != '=')
        return false;
    args.remove_prefix(1);
    size_t comma = args.find(',');
    if (rest)
        *rest = comma == std::string_view::npos ? std::string_view() : args.substr(comma + 1);
    else if (comma != std::string_view::npos)
        return false;
    return ParseNumber(args.substr(0, comma), value);
}

SmsAnswer Cms(int code) {
    SmsAnswer answer;
    answer.cmsError = code;
    return answer;
}

} // namespace

int SmsMemory::Store(const SmsPdu& pdu) {
    for (int index = 1; index <= kCapacity; ++index)
        if (!stored_.count(index)) {
            stored_[index] = Stored{kUnread, pdu};
            return index;
        }
    return 0;
}

std::vector<int> SmsMemory::Indexes() const {
    std::vector<int> indexes;
    for (const auto& entry : stored_)
        indexes.push_back(entry.first);
    return indexes;
}

bool SmsMemory::Handles(std::string_view name) const {
    return name == "CMGF" || name == "CMGR" || name == "CMGL" || name == "CMGS" || name == "CMGD" ||
           name == "CPMS";
}

SmsAnswer SmsMemory::Execute(std::string_view name, std::string_view args) {
    if (name == "CMGF") {
        SmsAnswer answer;
        if (args == "?")
            answer.lines.push_back(std::string("+CMGF: ") + (textMode_ ? "1" : "0"));
        else if (args == "=?")
            answer.lines.push_back("+CMGF: (0-1)");
        else if (args == "=0" || args == "=1")
            textMode_ = args == "=1";
        else
            answer.error = true;
        return answer;
    }
    if (name == "CPMS") {
        SmsAnswer answer;
        std::string used = std::to_string(stored_.size()) + "," + std::to_string(kCapacity);
        if (args == "?")
            answer.lines.push_back("+CPMS: \"SM\"," + used + ",\"SM\"," + used + ",\"SM\"," + used);
        else if (args.substr(0, 5) == "=\"SM\"")
            answer.lines.push_back("+CPMS: " + used + "," + used + "," + used);
        else
            return Cms(kNotAllowed);
        return answer;
    }
    if (textMode_ && args != "=?")
        return Cms(kNotAllowed); // this phone speaks PDU mode only
    if (name == "CMGR")
        return Read(args);
    if (name == "CMGL")
        return List(args);
    if (name == "CMGD")
        return Delete(args);
    return StartSubmit(args);
}

// Reading a message that was unread makes it read.
SmsAnswer SmsMemory::Read(std::string_view args) {
    int index = 0;
    if (!FirstNumber(args, index))
        return Cms(kBadIndex);
    auto found = stored_.find(index);
    if (found == stored_.end())
        return Cms(kBadIndex);
    Stored& stored = found->second;
    SmsAnswer answer;
    answer.lines.push_back("+CMGR: " + std::to_string(stored.status) + ",," +
                           std::to_string(stored.pdu.tpduLength));
    answer.lines.push_back(stored.pdu.hex);
    stored.status = kRead;
    return answer;
}

SmsAnswer SmsMemory::List(std::string_view args) {
    int status = kUnread;
    if (args == "=?") {
        SmsAnswer answer;
        answer.lines.push_back("+CMGL: (0-4)");
        return answer;
    }
    if (!args.empty() && (!FirstNumber(args, status) || status > kAll))
        return Cms(kNotAllowed);
    SmsAnswer answer;
    for (auto& [index, stored] : stored_) {
        if (status != kAll && stored.status != status)
            continue;
        answer.lines.push_back("+CMGL: " + std::to_string(index) + "," +
                               std::to_string(stored.status) + ",," +
                               std::to_string(stored.pdu.tpduLength));
        answer.lines.push_back(stored.pdu.hex);
        if (stored.status == kUnread)
            stored.status = kRead;
    }
    return answer;
}

SmsAnswer SmsMemory::Delete(std::string_view args) {
    int index = 0;
    std::string_view flag;
    if (!FirstNumber(args, index, &flag))
        return Cms(kBadIndex);
    if (flag == "4") {
        stored_.clear();
        return {};
    }
    if (!flag.empty() && flag != "0")
        return Cms(kNotAllowed);
    if (!stored_.erase(index))
        return Cms(kBadIndex);
    return {};
}

SmsAnswer SmsMemory::StartSubmit(std::string_view args) {
    if (args == "=?")
        return {};
    int length = 0;
    if (!FirstNumber(args, length) || length < 7 || length > 176)
        return Cms(kBadPdu);
    awaitedLength_ = length;
    SmsAnswer answer;
    answer.prompt = true;
    return answer;
}

// The PDU is the service centre (a length octet and that many more) and a
// TPDU of the length AT+CMGS gave.
SmsAnswer SmsMemory::Submit(const std::string& hex) {
    int length = awaitedLength_;
    awaitedLength_ = 0;
    bool isHex = hex.size() % 2 == 0 && hex.size() >= 2 &&
                 std::all_of(hex.begin(), hex.end(),
                             [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (!isHex)
        return Cms(kBadPdu);
    int centre = std::stoi(hex.substr(0, 2), nullptr, 16);
    if (int(hex.size()) / 2 != 1 + centre + length)
        return Cms(kBadPdu);
    if (sendFailure_)
        return Cms(sendFailure_);
    submitted_.push_back(hex);
    SmsAnswer answer;
    answer.lines.push_back("+CMGS: " + std::to_string(nextReference_));
    nextReference_ = nextReference_ % 255 + 1;
    return answer;
}

} // namespace simphone
