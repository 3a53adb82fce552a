// Bubbles as desktop notifications: what a notification server on a
// private session bus is told of a bubble, as its capabilities allow, and
// what an action picked there brings to the bubble's sink window.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <platform/kernel.h>
#include <platform/shell.h>
#include <platform/test/shell.h>
#include <platform/user.h>

#include "session_bus.h"
#include "temp_dir.h"

namespace {

const CLSID kClsid = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr const char16_t* kHtml =
    u"<html><body>Ring<br><input type=button name='cmd:10' value='Nascondi'><input "
    u"type=button name='cmd:11' value='Rispondi'><input type=button name='cmd:12' "
    u"value='Rifiuta'></body></html>";
constexpr SHDESKTOPACTION kActions[] = {{"answer", 11}, {"reject", 12}};

std::vector<WORD> g_commands; // WM_COMMANDs the sink got
// WM_COPYDATAs the sink got: what the data is, and the data as UTF-16.
std::vector<std::pair<ULONG_PTR, std::u16string>> g_copies;

LRESULT CALLBACK SinkProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND)
        g_commands.push_back(LOWORD(wParam));
    if (msg == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        g_copies.emplace_back(data->dwData,
                              std::u16string(static_cast<const char16_t*>(data->lpData),
                                             data->cbData / sizeof(char16_t)));
        return TRUE;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND MakeSink() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = SinkProc;
    wc.lpszClassName = u"MirrorSink";
    RegisterClassW(&wc);
    return CreateWindowExW(0, u"MirrorSink", u"sink", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                           nullptr);
}

// Serves the test thread's messages until `done` holds; false after 20 s.
bool PumpUntil(const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

SHNOTIFICATIONDATA Bubble(HWND sink, DWORD id, const SHDESKTOPNOTE* desktop) {
    SHNOTIFICATIONDATA data{};
    data.cbStruct = 56;
    data.dwID = id;
    data.npPriority = SHNP_INFORM;
    data.clsid = kClsid;
    data.hwndSink = sink;
    data.pszHTML = kHtml;
    data.pszTitle = u"Vantor";
    data.pDesktop = desktop;
    return data;
}

class Mirror : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (SessionBus::Available())
            s_bus = new SessionBus;
    }
    static void TearDownTestSuite() {
        delete s_bus;
        s_bus = nullptr;
    }
    void SetUp() override {
        if (!s_bus)
            GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed";
        ASSERT_TRUE(s_bus->Running());
        g_commands.clear();
        g_copies.clear();
        m_sink = MakeSink();
    }
    void TearDown() override {
        if (s_bus)
            s_bus->StopNotificationServer();
    }

    // The server's calls once one holds all of `parts`.
    std::vector<std::string> WaitForCall(const std::vector<std::string>& parts) {
        PumpUntil([&] { return !LinesWith(s_bus->NotificationCalls(), parts).empty(); });
        return LinesWith(s_bus->NotificationCalls(), parts);
    }

    static inline SessionBus* s_bus = nullptr;
    HWND m_sink = nullptr;
};

TEST_F(Mirror, ABubbleIsOneNotificationThatFollowsItAndItsActionsAreItsButtons) {
    ASSERT_TRUE(s_bus->StartNotificationServer());
    SHDESKTOPNOTE desktop{u"Rocco & \"Figli\" <srl>",
                          u"+39 <06> & 'x'",
                          "call.incoming",
                          SHDU_CRITICAL,
                          TRUE,
                          kActions,
                          2,
                          0};
    SHNOTIFICATIONDATA data = Bubble(m_sink, 1, &desktop);
    ASSERT_EQ(SHNotificationAdd(&data), ERROR_SUCCESS);
    // The summary is never markup; the body is escaped for a server that reads markup.
    auto notify = WaitForCall({"Notify", "\"Rocco & \"Figli\" <srl>\""});
    ASSERT_EQ(notify.size(), 1u) << Joined(s_bus->NotificationCalls());
    EXPECT_NE(notify[0].find("Notify \"Vantor\" 0 \"org.vantor.Vantor\""), std::string::npos)
        << notify[0];
    EXPECT_NE(notify[0].find("\"+39 &lt;06&gt; &amp; &apos;x&apos;\""), std::string::npos)
        << notify[0];
    EXPECT_NE(notify[0].find("[\"answer\", \"Rispondi\", \"reject\", \"Rifiuta\"]"),
              std::string::npos)
        << notify[0];
    for (const char* hint :
         {"\"urgency\": 2", "\"category\": \"call.incoming\"",
          "\"desktop-entry\": \"org.vantor.Vantor\"", "\"suppress-sound\": True"})
        EXPECT_NE(notify[0].find(hint), std::string::npos) << hint << " in " << notify[0];

    // A change replaces the notification; it never stacks a second one.
    desktop.pszSummary = u"Anna Verdi";
    data = Bubble(m_sink, 1, &desktop);
    ASSERT_EQ(SHNotificationUpdate(SHNUM_HTML, &data), ERROR_SUCCESS);
    auto replaced = WaitForCall({"Notify", "\"Anna Verdi\""});
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_NE(replaced[0].find("Notify \"Vantor\" 1 "), std::string::npos) << replaced[0];

    // An action arrives at the sink as its button's command.
    ASSERT_TRUE(s_bus->InvokeAction(1, "reject"));
    EXPECT_TRUE(PumpUntil([] { return !g_commands.empty(); }));
    EXPECT_EQ(g_commands, std::vector<WORD>{12});

    ASSERT_EQ(SHNotificationRemove(&kClsid, 1), ERROR_SUCCESS);
    EXPECT_EQ(WaitForCall({"CloseNotification 1"}).size(), 1u)
        << Joined(s_bus->NotificationCalls());
}

TEST_F(Mirror, ServersGetWhatTheirCapabilitiesShow) {
    struct Case {
        const char* capabilities;
        const char* summary; // as the server gets them
        const char* body;
        const char* actions;
    };
    const Case cases[] = {
        {"body body-markup actions", "\"Luca\"", "\"a&lt;b\"",
         "[\"answer\", \"Rispondi\", \"reject\", \"Rifiuta\"]"},
        {"body actions", "\"Luca\"", "\"a<b\"",
         "[\"answer\", \"Rispondi\", \"reject\", \"Rifiuta\"]"},
        {"body body-markup", "\"Luca\"", "\"a&lt;b\"", "[]"},
        {"actions", "\"Luca a<b\"", "\"\"", "[\"answer\""},
    };
    DWORD id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capabilities);
        ASSERT_TRUE(s_bus->StartNotificationServer(c.capabilities));
        SHDESKTOPNOTE desktop{u"Luca", u"a<b", "call.incoming", SHDU_CRITICAL, FALSE, kActions,
                              2,       0};
        SHNOTIFICATIONDATA data = Bubble(m_sink, ++id, &desktop);
        size_t before = LinesWith(s_bus->NotificationCalls(), {"Notify"}).size();
        ASSERT_EQ(SHNotificationAdd(&data), ERROR_SUCCESS);
        ASSERT_TRUE(PumpUntil(
            [&] { return LinesWith(s_bus->NotificationCalls(), {"Notify"}).size() > before; }));
        std::string call = LinesWith(s_bus->NotificationCalls(), {"Notify"}).back();
        EXPECT_NE(call.find(std::string("\"org.vantor.Vantor\" ") + c.summary + " " + c.body + " " +
                            c.actions),
                  std::string::npos)
            << call;
        EXPECT_EQ(call.find("suppress-sound"), std::string::npos) << call;
        SHNotificationRemove(&kClsid, id);
        s_bus->StopNotificationServer();
    }
}

TEST_F(Mirror, AnAnswerTypedInTheNotificationReachesTheSinkAsItsText) {
    constexpr SHDESKTOPACTION kReply[] = {{SHDESKTOP_INLINE_REPLY, 40}, {"open", 41}};
    const char16_t* html = u"<html><body>Ci sei?<br><input type=button name='cmd:40' "
                           u"value='Rispondi'><input type=button name='cmd:41' "
                           u"value='Apri'></body></html>";
    for (bool inlineReply : {true, false}) {
        SCOPED_TRACE(inlineReply);
        g_commands.clear();
        ASSERT_TRUE(s_bus->StartNotificationServer(inlineReply ? "body actions inline-reply"
                                                               : "body actions"));
        SHDESKTOPNOTE desktop{
            u"SMS da Anna", u"Ci sei?", "im.received", SHDU_NORMAL, FALSE, kReply, 2, 41};
        SHNOTIFICATIONDATA data = Bubble(m_sink, 7, &desktop);
        data.pszHTML = html;
        ASSERT_EQ(SHNotificationAdd(&data), ERROR_SUCCESS);
        auto notify = WaitForCall({"Notify", "\"SMS da Anna\""});
        ASSERT_EQ(notify.size(), 1u) << Joined(s_bus->NotificationCalls());
        EXPECT_NE(notify[0].find("[\"inline-reply\", \"Rispondi\", \"open\", \"Apri\", "
                                 "\"default\", \"\"]"),
                  std::string::npos)
            << notify[0];
        EXPECT_NE(notify[0].find("\"category\": \"im.received\""), std::string::npos);
        if (inlineReply) {
            ASSERT_TRUE(s_bus->Reply(1, "Sì, alle nove & mezza"));
            ASSERT_TRUE(PumpUntil([] { return !g_copies.empty(); }));
            ASSERT_EQ(g_copies.size(), 1u);
            EXPECT_EQ(g_copies[0].first, 40u);
            EXPECT_EQ(g_copies[0].second, u"Sì, alle nove & mezza");
            EXPECT_TRUE(g_commands.empty());
        } else {
            // Without the field the action is a button like the others.
            ASSERT_TRUE(s_bus->InvokeAction(1, "inline-reply"));
            ASSERT_TRUE(PumpUntil([] { return !g_commands.empty(); }));
            EXPECT_EQ(g_commands, std::vector<WORD>{40});
        }
        SHNotificationRemove(&kClsid, 7);
        s_bus->StopNotificationServer();
    }
    EXPECT_EQ(g_copies.size(), 1u);
}

TEST_F(Mirror, AServerThatLeavesOrComesLaterChangesNothingButTheMirror) {
    SHDESKTOPNOTE desktop{u"Late", u"123", "call.incoming", SHDU_CRITICAL, FALSE, kActions, 2, 0};
    SHNOTIFICATIONDATA data = Bubble(m_sink, 200, &desktop);
    ASSERT_EQ(SHNotificationAdd(&data), ERROR_SUCCESS);
    ASSERT_EQ(platform::test::Bubbles().size(), 1u);
    // A server that comes while the bubble is up gets it then.
    ASSERT_TRUE(s_bus->StartNotificationServer());
    EXPECT_EQ(WaitForCall({"Notify", "\"Late\""}).size(), 1u) << Joined(s_bus->NotificationCalls());
    s_bus->StopNotificationServer();
    // The bubble and its buttons work on without it.
    data.pszHTML = kHtml;
    EXPECT_EQ(SHNotificationUpdate(SHNUM_HTML, &data), ERROR_SUCCESS);
    EXPECT_EQ(SHNotificationRemove(&kClsid, 200), ERROR_SUCCESS);
    EXPECT_TRUE(platform::test::Bubbles().empty());
}

// Standard error in a file while the object lives.
class CapturedErrors {
public:
    CapturedErrors() : m_saved(dup(2)) {
        int file = open(m_folder.file("errors").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, 2);
        close(file);
    }
    ~CapturedErrors() {
        dup2(m_saved, 2);
        close(m_saved);
    }
    std::string Text() const {
        std::ifstream in(m_folder.file("errors"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    TempDir m_folder;
    int m_saved;
};

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(NoBus, BubblesWorkAloneAndTheMissingBusIsSaidOnceWithDebug) {
    TempDir nowhere;
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + nowhere.file("bus")).c_str(), 1);
    setenv("VANTOR_DEBUG", "1", 1);
    CapturedErrors errors;
    HWND sink = MakeSink();
    SHDESKTOPNOTE desktop{u"Anna", u"123", "call.incoming", SHDU_CRITICAL, FALSE, kActions, 2, 0};
    for (DWORD id = 1; id <= 3; ++id) {
        SHNOTIFICATIONDATA data = Bubble(sink, id, &desktop);
        ASSERT_EQ(SHNotificationAdd(&data), ERROR_SUCCESS);
        EXPECT_EQ(SHNotificationUpdate(SHNUM_HTML, &data), ERROR_SUCCESS);
    }
    EXPECT_EQ(platform::test::Bubbles().size(), 3u);
    for (DWORD id = 1; id <= 3; ++id)
        EXPECT_EQ(SHNotificationRemove(&kClsid, id), ERROR_SUCCESS);
    EXPECT_TRUE(
        PumpUntil([&] { return errors.Text().find("no session bus") != std::string::npos; }));
    EXPECT_EQ(Count(errors.Text(), "vantor: desktop:"), 1u) << errors.Text();
}

} // namespace
