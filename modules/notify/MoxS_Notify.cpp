#include "MoxS_Notify.h"

#include <cstring>
#include <string>

#include <platform/intl.h>
#include <platform/kernel.h>
#include <platform/resources.h>
#include <platform/wstr.h>

#include "Mox_Module.h"

namespace {

constexpr const WCHAR* kTitle = u"Vantor";
// What the desktop shows of a call: answer and reject as its actions.
constexpr SHDESKTOPACTION kCallActions[] = {{"answer", MoxS_Notify::kAnswer},
                                            {"reject", MoxS_Notify::kReject}};
constexpr const char* kCallCategory = "call.incoming";
constexpr const char* kMissedCategory = "call.unanswered";
constexpr const char* kEventLogName = "EventLog";
constexpr int kNumberBytes = 500;      // the widened number's field, in bytes
constexpr size_t kEscapedNumber = 128; // room for the escaped number in the body
// Characters of a name the bubble shows: a longer one would push the
// buttons out of the bubble.
constexpr size_t kShownName = 60;
constexpr UINT kShownNotification = SHNN_SHOW;

// The header every WM_NOTIFY points at.
struct NotifyHeader {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

HINSTANCE g_hLibrary = nullptr;
MoxS_Notify* g_pNotify = nullptr;

const WCHAR* EntityOf(WCHAR c) {
    switch (c) {
    case u'&':
        return u"&amp;";
    case u'<':
        return u"&lt;";
    case u'>':
        return u"&gt;";
    case u'"':
        return u"&quot;";
    case u'\'':
        return u"&#39;";
    default:
        return nullptr;
    }
}

// `text` with the characters HTML gives a meaning replaced by references,
// so that it shows as text and never as markup. Cut to `capacity` - 1
// characters, never inside a reference; always terminated.
void Escape(WCHAR* out, size_t capacity, const WCHAR* text) {
    size_t used = 0;
    for (; text && *text; ++text) {
        const WCHAR* entity = EntityOf(*text);
        size_t length = entity ? wcslen(entity) : 1;
        if (used + length > capacity - 1)
            break;
        if (entity)
            std::memcpy(out + used, entity, length * sizeof(WCHAR));
        else
            out[used] = *text;
        used += length;
    }
    out[used] = 0;
}

// The name whole when it has at most kShownName characters, else cut after
// the last whole character that leaves room for "…"; `shown` holds
// kShownName + 1 characters.
void ShortenName(WCHAR* shown, const WCHAR* name) {
    const size_t length = wcslen(name);
    if (length <= kShownName) {
        std::memcpy(shown, name, (length + 1) * sizeof(WCHAR));
        return;
    }
    const WCHAR* end = name;
    for (const WCHAR* next = CharNextW(end); next != end && size_t(next - name) < kShownName;
         next = CharNextW(next))
        end = next;
    std::memcpy(shown, name, size_t(end - name) * sizeof(WCHAR));
    shown[end - name] = u'\u2026';
    shown[end - name + 1] = 0;
}

// Vantor rings itself when a sound service is there and the theme has a
// ring: the desktop then stays silent.
bool PlaysOwnRing(bool soundService) {
    if (!soundService)
        return false;
    WCHAR path[Mox_Toolkit::kPathLength + 16] = {};
    Mox_Toolkit::CopyThemePath(reinterpret_cast<WCHAR(&)[Mox_Toolkit::kPathLength]>(path));
    size_t used = wcslen(path);
    wcsncpy(path + used, u"call.wav", std::size(path) - used - 1);
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// A translated text as it stands in a template: its own '%' signs doubled,
// so that only the template's conversions are filled in.
std::u16string Literal(const WCHAR* text) {
    std::u16string literal;
    for (const WCHAR* c = text; *c; ++c)
        literal += *c == u'%' ? std::u16string(u"%%") : std::u16string(1, *c);
    return literal;
}

std::u16string Button(int command, const WCHAR* label) {
    WCHAR number[8] = {};
    swprintf(number, 8, u"%d", command);
    return std::u16string(u"<input type=button name='cmd:") + number + u"' value='" +
           Literal(label) + u"'>";
}

// The bubble's body in the user's language, with %s where the number (and
// the name) go.
std::u16string BubbleFormat(bool withName) {
    std::u16string html = u"<html><body>";
    html += Literal(TranslateTextW(u"Il telefono sta squillando!"));
    html += u"<br>";
    html += Literal(TranslateTextW(u"Numero:"));
    html += u" <h1><b>%s</b></h1><br>";
    if (withName) {
        html += Literal(TranslateTextW(u"Nome:"));
        html += u" <h1><b>%s</b></h1><br>";
    }
    html += Button(10, TranslateTextW(u"Nascondi")) + Button(11, TranslateTextW(u"Rispondi")) +
            Button(12, TranslateTextW(u"Rifiuta"));
    return html + u"</body></html>";
}

const WCHAR* MissedTitle() {
    return TranslateTextW(u"Chiamata persa");
}

// The missed call's body in the user's language, with %s where who called
// and the time go.
std::u16string MissedFormat() {
    return std::u16string(u"<html><body>") + Literal(MissedTitle()) + u"<br><b>%s</b><br>%s<br>" +
           Button(13, TranslateTextW(u"Visualizza")) + Button(14, TranslateTextW(u"Nascondi")) +
           u"</body></html>";
}

// Characters of a template once its "%s" conversions are filled in empty.
size_t FixedLength(const WCHAR* format, int conversions) {
    return wcslen(format) - size_t(2 * conversions);
}

} // namespace

// {85EE47B2-57D7-EEFE-8E7A-36480443D062}: the service's bubbles.
const CLSID MoxS_Notify::kClsid = {
    0x85EE47B2, 0x57D7, 0xEEFE, {0x8E, 0x7A, 0x36, 0x48, 0x04, 0x43, 0xD0, 0x62}};

MoxS_Notify::MoxS_Notify(Mox_Base* parent)
    : Mox_Application(parent), m_hIcon(nullptr), m_szHtml{}, m_szCaption{}, m_notification{},
      m_dwNextId(kBubbleId), m_bubbleId(0), m_szCaller{}, m_bRinging(false), m_bHandled(false),
      m_bMissedUp(false), m_outgoing(kClsid) {
    SetIdentity("eNotify", "4.0.2.3-0", MOX_KIND_SERVICE);
    cmd(MOX_TK_SET_TITLE, const_cast<char*>(GetName()));
    m_notification.cbStruct = 56;
    m_notification.npPriority = SHNP_ICONIC;
    m_notification.csDuration = 10;
    m_notification.grfFlags = SHNF_STRAIGHTTOTRAY;
    m_notification.clsid = kClsid;
}

MoxS_Notify::~MoxS_Notify() {
    RemoveBubble();
    m_outgoing.Remove();
    RemoveMissed();
    if (g_pNotify == this)
        g_pNotify = nullptr;
}

// The caller's number shows the call; the end of the ringing ("X") takes
// its bubble away, since nobody can answer a call that is gone. A theme
// change has nothing to re-theme.
void MoxS_Notify::Event(long code, void* data, Mox_Base*) {
    if (code == MOX_EVENT_CALLER)
        ShowCall(data ? static_cast<const char*>(data) : "");
    else if (code == MOX_EVENT_CALL_STATE && data &&
             std::strcmp(static_cast<char*>(data), "X") == 0)
        CallEnded();
    else if (code == MOX_EVENT_CALL_ANSWERED)
        CallAnswered();
    else if (code == MOX_EVENT_DIALLED)
        ShowDialled(data ? static_cast<const char*>(data) : "");
    else if (code == MOX_EVENT_OUTGOING_CALL)
        m_outgoing.State(static_cast<const char*>(data));
}

void MoxS_Notify::ShowDialled(const char* number) {
    char cut[kNumberBytes / sizeof(WCHAR)] = {};
    std::strncpy(cut, number, sizeof cut - 1);
    WCHAR wide[kNumberBytes / sizeof(WCHAR)] = {};
    CharToTChar(wide, cut, kNumberBytes);
    m_outgoing.Dialled(cut, LookUpName(wide), LoadIconW(g_hLibrary, MAKEINTRESOURCEW(101)), m_hWnd);
}

// Answered here or on the handset: nothing is left to answer, and the call
// is no missed one when it ends.
void MoxS_Notify::CallAnswered() {
    if (!m_bRinging.load())
        return;
    m_bHandled = true;
    RemoveBubble();
}

long MoxS_Notify::cmd(long code, void* data) {
    if (code == MOX_NOTIFY_RINGING)
        return m_bRinging && !m_bHandled ? 1 : 0;
    return Mox_Application::cmd(code, data);
}

void MoxS_Notify::CallEnded() {
    bool missed = m_bRinging.exchange(false) && !m_bHandled.load();
    RemoveBubble();
    if (missed)
        ShowMissed();
}

// "Chiamata persa", who called and when; a click on it on the desktop opens
// the event log.
void MoxS_Notify::ShowMissed() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    WCHAR time[8] = {};
    swprintf(time, 8, u"%02u:%02u", unsigned(now.wHour), unsigned(now.wMinute));
    WCHAR caller[kCaptionLength] = {};
    {
        std::lock_guard guard(m_callerLock);
        lstrcpynW(caller, m_szCaller, kCaptionLength);
    }
    WCHAR who[kCaptionLength * 6] = {};
    Escape(who, std::size(who), caller);
    WCHAR html[kHtmlLength] = {};
    swprintf(html, kHtmlLength, MissedFormat().c_str(), who, time);
    WCHAR body[kCaptionLength + 8] = {};
    swprintf(body, std::size(body), u"%s\n%s", caller, time);

    SHDESKTOPNOTE desktop{
        MissedTitle(), body, kMissedCategory, SHDU_NORMAL, Mox_Base::eSounds != nullptr,
        nullptr,       0,    kShowLog};
    SHNOTIFICATIONDATA missed{};
    missed.cbStruct = 56;
    missed.dwID = kMissedId;
    missed.npPriority = SHNP_INFORM;
    missed.hicon = m_hIcon;
    missed.clsid = kClsid;
    missed.hwndSink = m_hWnd;
    missed.pszHTML = html;
    missed.pszTitle = MissedTitle();
    missed.pDesktop = &desktop;
    if (m_bMissedUp.exchange(true))
        SHNotificationUpdate(SHNUM_HTML | SHNUM_TITLE, &missed);
    else
        SHNotificationAdd(&missed);
}

void MoxS_Notify::RemoveMissed() {
    if (m_bMissedUp.exchange(false))
        SHNotificationRemove(&kClsid, kMissedId);
}

// The event log in front, on the desktop.
void MoxS_Notify::ShowEventLog() {
    RemoveMissed();
    if (!m_pParent)
        return;
    auto* log = reinterpret_cast<Mox_Base*>(
        m_pParent->cmd(MOX_CMD_FIND_OBJECT, const_cast<char*>(kEventLogName)));
    if (!log)
        return;
    if (eDesktop) {
        auto window = reinterpret_cast<HWND>(eDesktop->Setup(MOX_TK_SETUP_GET_WINDOW, nullptr));
        ShowWindow(window, SW_SHOW);
        SetForegroundWindow(window);
    }
    if (WndLast && WndLast != log)
        WndLast->cmd(MOX_TK_HIDE, nullptr);
    log->cmd(MOX_TK_SHOW, nullptr);
}

void MoxS_Notify::ShowCall(const char* number) {
    auto icon = LoadIconW(g_hLibrary, MAKEINTRESOURCEW(101));
    char cut[kNumberBytes / sizeof(WCHAR)] = {};
    std::strncpy(cut, number, sizeof cut - 1);
    WCHAR wide[kNumberBytes / sizeof(WCHAR)] = {};
    CharToTChar(wide, cut, kNumberBytes);

    WCHAR escapedNumber[kEscapedNumber] = {};
    Escape(escapedNumber, kEscapedNumber, wide);
    const WCHAR* name = LookUpName(wide);
    {
        std::lock_guard guard(m_callerLock);
        lstrcpynW(m_szCaller, name && *name ? name : wide, kCaptionLength);
    }
    // A bubble that offers to answer is up: the call is not answered yet.
    m_bHandled = false;
    m_bRinging = true;
    WCHAR html[kHtmlLength] = {};
    if (name) {
        // The name gets what the template and the number leave of the body.
        std::u16string format = BubbleFormat(true);
        size_t room = kHtmlLength - FixedLength(format.c_str(), 2) - wcslen(escapedNumber);
        WCHAR shown[kShownName + 1] = {};
        ShortenName(shown, name);
        WCHAR escapedName[kHtmlLength] = {};
        Escape(escapedName, room, shown);
        swprintf(html, kHtmlLength, format.c_str(), escapedNumber, escapedName);
    } else {
        swprintf(html, kHtmlLength, BubbleFormat(false).c_str(), escapedNumber);
    }
    SHDESKTOPNOTE desktop{name && *name ? name : kTitle,
                          wide,
                          kCallCategory,
                          SHDU_CRITICAL,
                          PlaysOwnRing(eSounds != nullptr),
                          kCallActions,
                          UINT(std::size(kCallActions)),
                          0};
    m_notification.pDesktop = &desktop;
    TrayUpdate(icon, html, kTitle, 0);
    m_notification.pDesktop = nullptr;
}

// The contact's name from the contacts service, or null.
const WCHAR* MoxS_Notify::LookUpName(const WCHAR* number) {
    if (!m_pParent)
        return nullptr;
    auto* contacts = reinterpret_cast<Mox_Base*>(
        m_pParent->cmd(MOX_CMD_FIND_OBJECT, const_cast<char*>("POutlookImport")));
    if (!contacts)
        return nullptr;
    return reinterpret_cast<const WCHAR*>(
        contacts->cmd(MOX_CONTACTS_FIND_NAME, const_cast<WCHAR*>(number)));
}

void MoxS_Notify::TrayUpdate(HICON icon, const WCHAR* html, const WCHAR* title, long keep) {
    DWORD mask = 0;
    if (icon) {
        m_hIcon = icon;
        m_notification.hicon = icon;
        mask = SHNUM_ICON;
    }
    // A later call's bubble shows that call's number and name, not the first.
    if (html) {
        lstrcpynW(m_szHtml, html, kHtmlLength);
        m_notification.pszHTML = m_szHtml;
        mask |= SHNUM_HTML;
    }
    if (title) {
        lstrcpynW(m_szCaption, title, kCaptionLength);
        m_notification.pszTitle = m_szCaption;
        mask |= SHNUM_TITLE;
    }
    if (keep == 0) {
        m_notification.npPriority = SHNP_INFORM;
        m_notification.grfFlags = 0;
        m_notification.csDuration = 0;
    }
    m_notification.clsid = kClsid;
    m_notification.hwndSink = m_hWnd;
    m_notification.cbStruct = 56;

    DWORD up = 0;
    if (m_bubbleId.compare_exchange_strong(up, m_dwNextId)) {
        m_notification.dwID = m_dwNextId;
        SHNotificationAdd(&m_notification);
        return;
    }
    m_notification.dwID = up;
    if (SHNotificationUpdate(mask, &m_notification) != ERROR_SUCCESS)
        m_bubbleId.compare_exchange_strong(up, 0);
}

void MoxS_Notify::RemoveBubble() {
    DWORD up = m_bubbleId.exchange(0);
    if (up)
        SHNotificationRemove(&kClsid, up);
}

LRESULT MoxS_Notify::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NOTIFY && lParam &&
        reinterpret_cast<const NotifyHeader*>(lParam)->code == kShownNotification)
        return 0;
    if (msg == WM_TIMER && m_outgoing.Timer(UINT_PTR(wParam)))
        return 0;
    if (msg == WM_COMMAND && m_outgoing.Command(LOWORD(wParam), m_pParent, this))
        return Mox_Application::WndProc(hwnd, msg, wParam, lParam);
    if (msg == WM_COMMAND) {
        switch (LOWORD(wParam)) {
        case kHide:
            RemoveBubble();
            break;
        case kAnswer:
            m_bHandled = true;
            RemoveBubble();
            if (m_pParent)
                m_pParent->cmd(MOX_CMD_ANSWER, this);
            break;
        case kReject:
            m_bHandled = true;
            RemoveBubble();
            if (m_pParent)
                m_pParent->cmd(MOX_CMD_HANGUP, this);
            break;
        case kShowLog:
            ShowEventLog();
            break;
        case kHideMissed:
            RemoveMissed();
            break;
        default:
            break;
        }
    }
    return Mox_Application::WndProc(hwnd, msg, wParam, lParam);
}

void MoxS_Notify::WndCreate(HWND hwnd) {
    m_hWnd = hwnd;
    m_notification.hwndSink = hwnd;
}

MOX_PLUGIN_WITH_HANDLE(MoxS_Notify, g_pNotify, g_hLibrary)
