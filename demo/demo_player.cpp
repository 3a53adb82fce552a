#include "demo_player.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include <platform/intl.h>
#include <platform/kernel.h>
#include <platform/test/host.h>
#include <platform/test/irda.h>
#include <platform/test/shell.h>
#include <platform/test/sound.h>
#include <platform/test/text.h>
#include <platform/test/user.h>
#include <platform/user.h>
#include <simphone/Phone.h>

namespace demo {

namespace test = platform::test;
namespace {

constexpr DWORD kStepMs = 100;
constexpr DWORD kPause = 1500;
constexpr DWORD kLongWait = 120000;
constexpr DWORD kMenuWait = 20000;
constexpr DWORD kAnswerWait = 15000;
constexpr int kMenuButtonX = 120, kMenuButtonY = 300;
constexpr int kMenuNextX = 200, kMenuNextY = 23 + 50;
constexpr int kMenuOpenX = 115, kMenuOpenY = 23 + 150;
constexpr int kMaxSteps = 8;

void Say(const std::string& text) {
    std::fprintf(stderr, "demo: %s\n", text.c_str());
}

// UTF-8, with a bar for each line break.
std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char c : platform::Utf16ToUtf8(text.c_str()))
        out += c == '\n' ? std::string(" | ") : std::string(1, c);
    return out;
}

// A person taps OK on a message box ("Errore connessione" when the phone
// does not answer in time, for instance) and goes on.
void DismissMessageBoxes() {
    for (const auto& box : test::MessageBoxes()) {
        Say("message box \"" + Narrow(box.caption) + "\": " + Narrow(box.text) + "; OK");
        test::DismissMessageBox(box.id);
    }
}

// How long a wait lasts at least in real time. The player's time-outs count
// in the platform's time, like its pauses, and a sped-up clock spends them
// before a slow machine has drawn what was tapped.
constexpr auto kRealFloor = std::chrono::seconds(30);

bool WaitFor(const std::function<bool()>& done, DWORD timeoutMs,
             std::chrono::milliseconds realFloor = kRealFloor) {
    DWORD start = GetTickCount();
    auto realStart = std::chrono::steady_clock::now();
    while (!done()) {
        DismissMessageBoxes();
        if (GetTickCount() - start > timeoutMs &&
            std::chrono::steady_clock::now() - realStart > realFloor)
            return false;
        Sleep(kStepMs);
    }
    return true;
}

void TapAt(int x, int y) {
    test::Tap(x, y);
    Sleep(kPause / 3);
}

void TapCentre(const RECT& r) {
    TapAt(int(r.left + r.right) / 2, int(r.top + r.bottom) / 2);
}

class Player {
public:
    explicit Player(std::string folder) : m_folder(std::move(folder)) {}

    void Run() {
        if (!WaitFor([] { return !test::TrayIcons().empty(); }, kLongWait))
            return Fail("no tray icon");
        if (test::HostName() != "headless")
            return; // a person plays the user's part in the window
        Say("no display: playing the user's part; screenshots go to " + m_folder);
        Snap("home");
        if (!Choose(TranslateTextW(u"Start")))
            return Fail("no Start in the tray menu");
        Say("Start: the link to the simulated phone starts");
        if (!Choose(TranslateTextW(u"Visualizza")))
            return Fail("no Visualizza in the tray menu");
        Sleep(kPause);
        Snap("desktop");
        OpenPhoneScreen();
        WaitFor(PhoneAnsweredAPoll, kLongWait);
        Sleep(kPause);
        Snap("phone");
        AnswerTheCall();
        WaitForTheEnd();
        Snap("after-call");
        Say("the call is over; Exit");
        if (!Choose(TranslateTextW(u"Exit")))
            return Fail("no Exit in the tray menu");
    }

private:
    // The taskbar shows while no full-screen window is in front; the
    // desktop's close button takes it away.
    // The first tap closes the screen that shows, the next the desktop.
    bool RevealTray() {
        for (int taps = 0; taps < 3 && !test::TaskbarShowing(); ++taps) {
            TapAt(230, 10);
            WaitFor([] { return test::TaskbarShowing(); }, 1000, std::chrono::seconds(1));
        }
        return test::TaskbarShowing();
    }

    // The tray menu's item that reads `item`, in the user's language.
    bool Choose(const std::u16string& item) {
        if (!RevealTray())
            return false;
        auto icons = test::TrayIcons();
        if (icons.empty())
            return false;
        TapCentre(icons.back().rect);
        if (!WaitFor([] { return test::ShowingMenu(nullptr); }, kMenuWait))
            return false;
        test::MenuInfo menu{};
        test::ShowingMenu(&menu);
        auto at = std::find(menu.texts.begin(), menu.texts.end(), item);
        if (at == menu.texts.end())
            return false;
        TapCentre(menu.items[size_t(at - menu.texts.begin())]);
        return true;
    }

    static bool Showing(const std::u16string& title) {
        HWND window = test::FindWindowTitled(title);
        return window && IsWindowVisible(window);
    }

    static bool PhoneScreenShows() { return Showing(u"Phone"); }

    // Through the application menu, as a person would: step until the
    // phone screen opens.
    void OpenPhoneScreen() {
        for (int steps = 1; steps <= kMaxSteps && !PhoneScreenShows(); ++steps) {
            TapAt(kMenuButtonX, kMenuButtonY);
            if (!WaitFor([] { return Showing(u"Menu"); }, kMenuWait))
                continue;
            for (int i = 0; i < steps; ++i)
                TapAt(kMenuNextX, kMenuNextY);
            TapAt(kMenuOpenX, kMenuOpenY);
            WaitFor([] { return !Showing(u"Menu"); }, kMenuWait);
        }
        Say(PhoneScreenShows() ? "the phone screen shows" : "the phone screen did not open");
    }

    static bool HasAnswerButton(const test::BubbleInfo& bubble) {
        return std::any_of(bubble.buttons.begin(), bubble.buttons.end(),
                           [](const auto& b) { return b.label == TranslateTextW(u"Rispondi"); });
    }

    static bool PhoneGot(const std::string& command) {
        auto log = test::SimulatedPhone("demo").Log();
        return std::find(log.begin(), log.end(), command) != log.end();
    }
    static bool PhoneGotAnswer() { return PhoneGot("ATA"); }
    // The operator is the last value a poll asks for: the screen then shows
    // signal, battery and operator.
    static bool PhoneAnsweredAPoll() { return PhoneGot("AT+COPS?"); }

    // Taps "Rispondi" on the call's bubble; false when no bubble offers it.
    static bool TapAnswer() {
        for (const auto& bubble : test::Bubbles()) {
            if (!bubble.showing)
                continue;
            for (const auto& button : bubble.buttons)
                if (button.label == TranslateTextW(u"Rispondi")) {
                    TapCentre(button.rect);
                    return true;
                }
        }
        return false;
    }

    void AnswerTheCall() {
        Say("waiting for the call (the phone rings ten seconds after the link is up)");
        test::BubbleInfo bubble{};
        bool up = WaitFor(
            [&] {
                for (const auto& b : test::Bubbles())
                    if (b.showing && HasAnswerButton(b))
                        return (bubble = b), true;
                return false;
            },
            kLongWait);
        if (!up)
            return Say("no call came");
        Say("incoming call: " + Narrow(bubble.title) + " | " + Narrow(bubble.text));
        Sleep(kPause);
        Snap("call");
        // The bubble is laid out again at each ring; a tap that found no
        // button is given again while the call still rings.
        bool answered = false;
        for (int attempt = 0; attempt < 3 && !answered; ++attempt) {
            if (!TapAnswer())
                break;
            Say("Rispondi");
            answered = WaitFor(PhoneGotAnswer, kAnswerWait);
        }
        if (!answered) // the answer may still be on its way behind a slow command
            answered = WaitFor(PhoneGotAnswer, kAnswerWait);
        Say(answered ? "the phone got ATA: the call is answered" : "the phone got no ATA");
    }

    // The ringing ends with "call_off.wav".
    void WaitForTheEnd() {
        bool ended = WaitFor(
            [] {
                for (const auto& sound : test::PlayedSounds())
                    if (sound.path.size() >= 12 &&
                        sound.path.compare(sound.path.size() - 12, 12, "call_off.wav") == 0)
                        return true;
                return false;
            },
            kLongWait);
        Say(ended ? "the ringing ended" : "the ringing did not end");
        Sleep(kPause);
    }

    void Snap(const std::string& name) {
        std::string path = m_folder + "/" + std::to_string(++m_shots) + "-" + name + ".png";
        if (test::SaveScreenshot(path))
            Say("screenshot " + path);
    }

    void Fail(const std::string& why) {
        Say("stopped: " + why);
        std::fflush(stderr);
        test::StopRecordingScreen();
        std::_Exit(1);
    }

    std::string m_folder;
    int m_shots = 0;
};

} // namespace

void StartDemoPlayer(const std::string& folder) {
    std::thread([folder] { Player(folder).Run(); }).detach();
}

} // namespace demo
