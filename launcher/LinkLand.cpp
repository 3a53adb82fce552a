#include "LinkLand.h"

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

void LinkLand::Tip(WCHAR* out, int length) {
    std::string tip;
    {
        std::lock_guard guard(m_lock);
        switch (m_state) {
        case State::Stopped:
            tip = "Fermo";
            break;
        case State::Searching:
            tip = "Ricerca del telefono";
            break;
        case State::Connected:
            tip = m_szPhone.empty() ? "Connesso" : "Connesso: " + m_szPhone;
            if (!m_szOperator.empty())
                tip += ", " + m_szOperator;
            if (m_lSignal >= 0 && m_lSignal <= kFullSignal)
                tip += ", segnale " + std::to_string(m_lSignal * 100 / kFullSignal) + "%";
            break;
        }
    }
    if (tip.size() >= size_t(length))
        tip.resize(size_t(length) - 1);
    CharToTChar(out, tip.c_str(), length * int(sizeof(WCHAR)));
}

} // namespace launcher
