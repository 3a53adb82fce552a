#include "Dialler.h"

#include <cstdio>

#include <platform/intl.h>
#include <platform/kernel.h>
#include <platform/wstr.h>

#include "Mox_Base.h"
#include "Mox_Codes.h"
#include "Mox_DialNumber.h"

namespace launcher {
namespace {

constexpr WCHAR kCallWord[] = u"--call";
constexpr size_t kShown = 60;

// What was given, as it can be shown on a terminal: control characters and
// other bytes outside plain ASCII as '?', cut short.
std::string Shown(const std::u16string& text) {
    std::string shown;
    for (char16_t c : text.substr(0, kShown))
        shown += c >= 0x20 && c < 0x7f ? char(c) : '?';
    return text.size() > kShown ? shown + "..." : shown;
}

} // namespace

std::optional<std::u16string> Dialler::SplitCommandLine(const WCHAR* commandLine,
                                                        std::u16string& options) {
    std::u16string line = commandLine ? commandLine : u"";
    const size_t word = std::char_traits<char16_t>::length(kCallWord);
    for (size_t at = 0; at < line.size();) {
        size_t end = std::min(line.find(u' ', at), line.size());
        if (line.compare(at, end - at, kCallWord) == 0 && end - at == word) {
            options = line.substr(0, at ? at - 1 : 0);
            return end < line.size() ? line.substr(end + 1) : std::u16string();
        }
        at = end + 1;
    }
    options = line;
    return std::nullopt;
}

bool Dialler::Check(const std::u16string& text, std::string& number) {
    if (Mox_DialNumber::Parse(text, number))
        return true;
    std::fprintf(stderr,
                 "vantor: --call: '%s' is not a number that can be dialled: only digits, *, # "
                 "and a leading +, at most %zu digits; nothing was dialled\n",
                 Shown(text).c_str(), Mox_DialNumber::MaxDigits);
    return false;
}

LRESULT Dialler::HandOver(HWND running, const std::string& number) {
    COPYDATASTRUCT data{kCopyDial, DWORD(number.size()), const_cast<char*>(number.data())};
    return SendMessageW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

Dialler::Dialler(Mox_Base& registry, std::function<bool()> linkRunning,
                 std::function<void()> startLink)
    : m_registry(registry), m_linkRunning(std::move(linkRunning)),
      m_startLink(std::move(startLink)) {
}

LRESULT Dialler::Copied(const COPYDATASTRUCT* data) {
    if (!data || data->dwData != kCopyDial || data->cbData > kMaxCopied ||
        (data->cbData && !data->lpData))
        return kRefused;
    return Request(std::string(static_cast<const char*>(data->lpData), data->cbData));
}

// A number refused here is said once the request has been answered: the
// start that asked waits for the answer, not for the user.
LRESULT Dialler::Request(const std::string& number) {
    m_waiting = std::u16string(number.begin(), number.end());
    long result = Dial();
    if (result == 1)
        return kQueued;
    if (result == 0) {
        PostMessageW(m_hWnd, kSayRefused, 0, 0);
        return kRefused;
    }
    m_dwSince = GetTickCount();
    if (!m_linkRunning())
        m_startLink();
    SetTimer(m_hWnd, kTimer, kRetry, nullptr);
    return kWaiting;
}

void Dialler::Retry() {
    if (m_waiting.empty())
        return;
    long result = Dial();
    if (result == 0)
        PostMessageW(m_hWnd, kSayRefused, 0, 0);
    else if (result < 0 && GetTickCount() - m_dwSince > kPatience)
        PostMessageW(m_hWnd, kSayNoPhone, 0, 0);
    else if (result < 0)
        return;
    StopWaiting();
}

// 1 queued, 0 refused, -1 no phone yet; a call queued or refused waits no more.
long Dialler::Dial() {
    long result = m_registry.cmd(MOX_CMD_DIAL, m_waiting.data());
    if (result >= 0)
        StopWaiting();
    return result;
}

void Dialler::StopWaiting() {
    m_waiting.clear();
    if (m_hWnd)
        KillTimer(m_hWnd, kTimer);
}

void Dialler::Say(UINT message) {
    // clang-format off
    const WCHAR* text = message == kSayRefused
        ? TranslateTextW(u"Numero non valido: solo cifre, *, # e un + iniziale, al massimo 20 cifre")
        : TranslateTextW(u"Nessun telefono connesso");
    // clang-format on
    MessageBoxW(nullptr, text, u"Vantor", MB_OK);
}

} // namespace launcher
