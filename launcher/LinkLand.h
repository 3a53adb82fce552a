// The registry as the launcher makes it: every event passes on as ever,
// and the link's own progress (searching, the phone it reached, operator,
// signal) is kept for the tray's tooltip. Events come on the link's
// threads: a change is posted to the launcher's window, which asks for the
// text on its own thread.
#pragma once

#include <mutex>
#include <string>

#include "Mox_Land.h"

namespace launcher {

class LinkLand : public Mox_Land {
public:
    void Event(long code, void* data, Mox_Base* sender) override;

    // `message` goes to `window` each time the text changes.
    void Watch(HWND window, UINT message);
    // The link's state as the tooltip shows it, in the user's language
    // ("Ricerca del telefono: <why no phone is reached>", "Connesso: <phone>,
    // <operator>, segnale N%"); at most `length` - 1 characters.
    void Tip(WCHAR* out, int length);
    // The link was started or stopped by the launcher itself.
    void LinkStarted();
    void LinkStopped();
    // Whether the link was started and not stopped since.
    bool Running();

private:
    enum class State { Stopped, Searching, Connected };
    static constexpr int kReasonLength = 512;
    void Changed();
    static std::u16string SearchTip();
    static std::u16string Widened(const std::string& text);

    std::mutex m_lock;
    State m_state = State::Stopped;
    std::string m_szPhone;
    std::string m_szOperator;
    long m_lSignal = -1;
    HWND m_hWatcher = nullptr;
    UINT m_uMessage = 0;
};

} // namespace launcher
