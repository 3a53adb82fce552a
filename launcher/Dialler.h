// A number to dial from the command line (`--call NUMBER`, or a tel: or
// callto: link the desktop hands over): checked before anything else, then
// handed to the running Vantor as WM_COPYDATA, or, when this start is
// Vantor, dialled once a phone is connected. The link starts for it when it
// is stopped; a call that finds no phone within a while is given up, and
// said.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <platform/user.h>

class Mox_Base;

namespace launcher {

class Dialler {
public:
    // The WM_COPYDATA kind of a number for the running instance: "DIAL".
    static constexpr ULONG_PTR kCopyDial = 0x4C414944;
    static constexpr DWORD kMaxCopied = 64;
    // What the running instance answers; 0 is no answer at all.
    enum Answer : LRESULT { kNoAnswer = 0, kQueued = 1, kWaiting = 2, kRefused = 3 };
    // The window's timer that tries a waiting call again, how often, and
    // for how long at most.
    static constexpr UINT_PTR kTimer = 0x4449;
    static constexpr UINT kRetry = 1000;
    static constexpr DWORD kPatience = 90000;
    // Posted to the window to say, outside whatever asked, why a call failed.
    static constexpr UINT kSayRefused = 3027;
    static constexpr UINT kSayNoPhone = 3028;

    // The command line without its call, and the call's text: everything
    // after the word "--call"; none without that word.
    static std::optional<std::u16string> SplitCommandLine(const WCHAR* commandLine,
                                                          std::u16string& options);
    // The number to dial for `text`; false, said on standard error, when it
    // is none.
    static bool Check(const std::u16string& text, std::string& number);
    // Hands `number` to the window of the running instance: its answer.
    static LRESULT HandOver(HWND running, const std::string& number);

    // `startLink` starts the link when `linkRunning` says it is stopped.
    Dialler(Mox_Base& registry, std::function<bool()> linkRunning, std::function<void()> startLink);
    void SetWindow(HWND window) { m_hWnd = window; }

    // On the window thread: a number to dial, from this start or another.
    LRESULT Request(const std::string& number);
    // Another start's WM_COPYDATA; kRefused for data that is not a number.
    LRESULT Copied(const COPYDATASTRUCT* data);
    // The timer, and each change of the link: a waiting call tries again.
    void Retry();
    // The posted kSay* messages.
    void Say(UINT message);

private:
    long Dial();
    void StopWaiting();

    Mox_Base& m_registry;
    std::function<bool()> m_linkRunning;
    std::function<void()> m_startLink;
    HWND m_hWnd = nullptr;
    std::u16string m_waiting;
    DWORD m_dwSince = 0;
};

} // namespace launcher
