#include "LinkLand.h"

#include <platform/intl.h>
#include <platform/irda.h>
#include <platform/user.h>
#include <platform/wstr.h>

namespace launcher {
namespace {

// +CSQ's 0 to 31, as the driver reports it: five times the value.
constexpr long kFullSignal = 155;

std::string Text(void* data) {
    return data ? std::string(static_cast<const char*>(data)) : std::string();
}

} // namespace

void LinkLand::Event(long code, void* data, Mox_Base* sender) {
    Mox_Land::Event(code, data, sender);
    {
        std::lock_guard guard(m_lock);
        switch (code) {
        case MOX_EVENT_SEARCHING:
            m_state = State::Searching;
            m_szPhone.clear();
            m_szOperator.clear();
            m_lSignal = -1;
            break;
        case MOX_EVENT_CONNECTED:
            m_state = State::Connected;
            m_szPhone = Text(data);
            break;
        case MOX_EVENT_OPERATOR:
            if (Text(data) == m_szOperator)
                return;
            m_szOperator = Text(data);
            break;
        case MOX_EVENT_SIGNAL:
            if (reinterpret_cast<long>(data) == m_lSignal)
                return;
            m_lSignal = reinterpret_cast<long>(data);
            break;
        case MOX_EVENT_ENGINE_STOPPED:
            m_state = State::Stopped;
            break;
        default:
            return;
        }
    }
    Changed();
}

void LinkLand::Watch(HWND window, UINT message) {
    std::lock_guard guard(m_lock);
    m_hWatcher = window;
    m_uMessage = message;
}

void LinkLand::LinkStarted() {
    {
        std::lock_guard guard(m_lock);
        m_state = State::Searching;
    }
    Changed();
}

void LinkLand::LinkStopped() {
    {
        std::lock_guard guard(m_lock);
        m_state = State::Stopped;
    }
    Changed();
}

bool LinkLand::Running() {
    std::lock_guard guard(m_lock);
    return m_state != State::Stopped;
}

void LinkLand::Changed() {
    HWND window;
    UINT message;
    {
        std::lock_guard guard(m_lock);
        window = m_hWatcher;
        message = m_uMessage;
    }
    if (window)
        PostMessageW(window, message, 0, 0);
}

std::u16string LinkLand::Widened(const std::string& text) {
    std::u16string wide(text.size() + 1, u'\0');
    CharToTChar(wide.data(), text.c_str(), int(wide.size() * sizeof(WCHAR)));
    wide.resize(wcslen(wide.c_str()));
    return wide;
}

// While it searches, the tip says why no phone is reached: the first of the
// reasons the link gives, as it says them on standard error.
std::u16string LinkLand::SearchTip() {
    std::u16string tip = TranslateTextW(u"Ricerca del telefono");
    WCHAR why[kReasonLength] = {};
    if (IrdaGetLinkProblem(why, kReasonLength) > 0 && why[0]) {
        std::u16string reason(why);
        tip += u": " + reason.substr(0, reason.find(u'\n'));
    }
    return tip;
}

void LinkLand::Tip(WCHAR* out, int length) {
    std::u16string tip;
    {
        std::lock_guard guard(m_lock);
        switch (m_state) {
        case State::Stopped:
            tip = TranslateTextW(u"Fermo");
            break;
        case State::Searching:
            tip = SearchTip();
            break;
        case State::Connected:
            tip = m_szPhone.empty() ? TranslateTextW(u"Connesso")
                                    : TranslateTextW(u"Connesso:") + (u" " + Widened(m_szPhone));
            if (!m_szOperator.empty())
                tip += u", " + Widened(m_szOperator);
            if (m_lSignal >= 0 && m_lSignal <= kFullSignal)
                tip += u", " + std::u16string(TranslateTextW(u"segnale")) + u" " +
                       Widened(std::to_string(m_lSignal * 100 / kFullSignal)) + u"%";
            break;
        }
    }
    lstrcpynW(out, tip.c_str(), length);
}

} // namespace launcher
