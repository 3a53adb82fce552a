#include "MoxA_Messages.h"

#include <algorithm>
#include <thread>

#include <platform/controls.h>
#include <platform/intl.h>
#include <platform/kernel.h>
#include <platform/resources.h>
#include <platform/wstr.h>

#include "MessageClock.h"
#include "Mox_Module.h"
#include "Mox_SmsEncoder.h"

namespace {

constexpr const WCHAR* kCaption = u"Vantor";
constexpr const char* kContactsName = "POutlookImport";
constexpr DWORD kButtonStyle = WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kEditStyle = WS_CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kLabelStyle = WS_CHILD | ES_READONLY;
constexpr int kWidth = 240;
constexpr int kHeight = 240;
constexpr int kBubbleWidth = 176; // a message's box; its text has 8 pixels less
constexpr int kTimeLine = 14;
constexpr int kGap = 6;
constexpr int kDragStart = 4;
constexpr UINT kLineFormat = DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | DT_VCENTER;
constexpr UINT kWrapFormat = DT_WORDBREAK | DT_NOPREFIX;

namespace ink {
constexpr COLORREF kPaper = RGB(255, 255, 255);
constexpr COLORREF kBand = RGB(232, 237, 242);
constexpr COLORREF kLine = RGB(214, 220, 227);
constexpr COLORREF kText = RGB(30, 38, 48);
constexpr COLORREF kGrey = RGB(104, 114, 126);
constexpr COLORREF kReceived = RGB(238, 241, 244);
constexpr COLORREF kSent = RGB(214, 245, 222);
constexpr COLORREF kFailed = RGB(251, 217, 217);
constexpr COLORREF kSelected = RGB(196, 222, 255);
constexpr COLORREF kWarning = RGB(178, 34, 34);
} // namespace ink

HINSTANCE g_hLibrary = nullptr;
MoxA_Messages* g_pMessages = nullptr;

void Fill(HDC dc, const RECT& rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

void Write(HDC dc, HFONT font, COLORREF colour, const std::u16string& text, RECT box, UINT format) {
    SelectObject(dc, font);
    SetTextColor(dc, colour);
    DrawTextW(dc, text.c_str(), int(text.size()), &box, format);
}

HFONT MakeFont(int height, LONG weight) {
    LOGFONTW font{};
    font.lfHeight = -height;
    font.lfWeight = weight;
    wcsncpy(font.lfFaceName, u"DejaVu Sans", LF_FACESIZE - 1);
    return CreateFontIndirectW(&font);
}

// A translated template with its one "%s" (or "%d"s) filled in.
std::u16string Filled(const WCHAR* format, const std::u16string& text) {
    WCHAR out[512] = {};
    swprintf(out, 512, format, text.c_str());
    return out;
}

// The first line of a text, for a list row.
std::u16string FirstLine(const std::u16string& text) {
    return text.substr(0, text.find_first_of(u"\r\n"));
}

// What became of a message, in words.
std::u16string StateOf(const Mox_Sms::Record& message) {
    switch (message.status) {
    case Mox_Sms::Status::Sent:
        return TranslateTextW(u"inviato");
    case Mox_Sms::Status::Failed:
        return message.failure.empty()
                   ? std::u16string(TranslateTextW(u"non inviato"))
                   : Filled(TranslateTextW(u"non inviato: %s"), message.failure);
    case Mox_Sms::Status::Incomplete:
        return TranslateTextW(u"incompleto");
    case Mox_Sms::Status::Received:
        break;
    }
    return TranslateTextW(u"ricevuto");
}

bool Outgoing(const Mox_Sms::Record& message) {
    return message.direction == Mox_Sms::Direction::Sent;
}

} // namespace

MoxA_Messages::MoxA_Messages(Mox_Base* parent) : Mox_Application(parent) {
    SetIdentity("Messages", "4.0.1.0-0", MOX_KIND_APPLICATION);
    char title[kTitleLength + 1] = {};
    TCharToChar(title, TranslateTextW(u"Messaggi"), sizeof title - 1);
    cmd(MOX_TK_SET_TITLE, title);
    ThemeSwitch(nullptr);
}

// ------------------------------------------------------------ data

// Messages come and change on the link's threads: the window's thread takes
// them over, so that the book is never changed while it paints.
void MoxA_Messages::Event(long code, void* data, Mox_Base* sender) {
    if (code != MOX_EVENT_SMS_RECEIVED && code != MOX_EVENT_SMS_SENT &&
        code != MOX_EVENT_SMS_DELETED) {
        Mox_Application::Event(code, data, sender);
        return;
    }
    if (!data)
        return;
    {
        std::lock_guard guard(m_waitingLock);
        m_waiting.emplace_back(code, *static_cast<const Mox_Sms::Record*>(data));
    }
    if (m_hWnd)
        PostMessageW(m_hWnd, kRecordsWaiting, 0, 0);
}

// The folder is read when the screen first opens: a start that never
// shows the messages never reads them. The index shows at once; when the
// folder changed since it was written, the folder is gone through on a
// thread of its own and what it holds replaces what the index said.
void MoxA_Messages::Load() {
    if (m_loaded)
        return;
    m_loaded = true;
    const std::u16string folder = Mox_Sms::Store::DefaultFolder();
    m_store.emplace(folder);
    m_index.emplace(folder);
    MessageIndex::Snapshot snapshot = m_index->Read();
    m_book.Reset(std::move(snapshot.records));
    if (!snapshot.whole)
        StartRefresh();
    TakeWaitingRecords();
}

void MoxA_Messages::StartRefresh() {
    m_refreshing = true;
    m_sinceLoaded.clear();
    std::thread([this] {
        std::vector<Mox_Sms::Record> records = m_index->Refresh(*m_store);
        {
            std::lock_guard guard(m_waitingLock);
            m_folderRecords = std::move(records);
            m_refreshed = true;
        }
        PostMessageW(m_hWnd, kRecordsWaiting, 0, 0);
    }).detach();
}

void MoxA_Messages::TakeWaitingRecords() {
    std::deque<std::pair<long, Mox_Sms::Record>> waiting;
    std::vector<Mox_Sms::Record> folder;
    bool refreshed = false;
    {
        std::lock_guard guard(m_waitingLock);
        waiting.swap(m_waiting);
        refreshed = std::exchange(m_refreshed, false);
        folder.swap(m_folderRecords);
    }
    if (refreshed) {
        m_refreshing = false;
        m_book.Reset(std::move(folder));
        for (const Mox_Sms::Record& record : m_sinceLoaded)
            m_book.Put(record);
        m_sinceLoaded.clear();
        m_heights.clear();
        m_selected = size_t(-1);
        UpdateButtons();
    }
    for (auto& [code, record] : waiting)
        Apply(code, record);
    if (refreshed || !waiting.empty())
        Repaint();
}

void MoxA_Messages::Apply(long code, const Mox_Sms::Record& record) {
    if (!m_loaded)
        return; // the store holds it: the first load reads it
    if (m_refreshing)
        m_sinceLoaded.push_back(record);
    m_book.Put(record);
    m_heights.clear();
    const bool mine = MessageBook::KeyOf(record.number) == MessageBook::KeyOf(m_openNumber);
    if (code == MOX_EVENT_SMS_SENT && MessageBook::KeyOf(record.number) == m_pending) {
        m_pending.clear();
        SetStatus(record.status == Mox_Sms::Status::Sent
                      ? std::u16string(TranslateTextW(u"Messaggio inviato"))
                      : Filled(TranslateTextW(u"Messaggio non inviato: %s"), record.failure));
    } else if (code == MOX_EVENT_SMS_DELETED && mine) {
        SetStatus(TranslateTextW(u"Messaggio eliminato dal telefono"));
    }
    if (m_view == View::Conversation && mine)
        UpdateButtons();
}

// The contact's name for a number, else the number; asked once a number.
const std::u16string& MoxA_Messages::NameOf(const std::u16string& number) {
    auto [slot, made] = m_names.try_emplace(number);
    if (!made)
        return slot->second;
    slot->second = number;
    auto* contacts = m_pParent ? reinterpret_cast<Mox_Base*>(m_pParent->cmd(
                                     MOX_CMD_FIND_OBJECT, const_cast<char*>(kContactsName)))
                               : nullptr;
    const WCHAR* name = contacts ? reinterpret_cast<const WCHAR*>(contacts->cmd(
                                       MOX_CONTACTS_FIND_NAME, const_cast<WCHAR*>(number.c_str())))
                                 : nullptr;
    if (name && *name)
        slot->second = name;
    return slot->second;
}

// ------------------------------------------------------------ commands

long MoxA_Messages::cmd(long code, void* data) {
    switch (code) {
    case MOX_TK_SHOW:
        Load();
        if (m_view == View::List)
            m_names.clear(); // the address book may have changed since
        return Mox_Application::cmd(code, data);
    case MOX_MESSAGES_OPEN:
    case MOX_MESSAGES_REPLY: {
        const auto* number = static_cast<const WCHAR*>(data);
        if (!number || !*number)
            return 0;
        std::u16string asked(number);
        BringForward();
        if (code == MOX_MESSAGES_OPEN)
            OpenConversation(asked);
        else
            OpenCompose(asked);
        return 1;
    }
    default:
        return Mox_Application::cmd(code, data);
    }
}

void MoxA_Messages::TapButton(long id, long notify) {
    switch (id) {
    case kNewId:
        OpenCompose(u"");
        break;
    case kBackId:
        if (m_view == View::Compose && m_composeFrom == View::Conversation)
            OpenConversation(m_openNumber);
        else
            OpenList();
        break;
    case kReplyId:
        OpenCompose(m_openNumber);
        break;
    case kDeleteId:
        DeleteSelected();
        break;
    case kSendId:
        Send();
        break;
    case kNumberId:
    case kTextId:
        if (notify == EN_CHANGE)
            UpdateCount();
        break;
    default:
        break;
    }
}

void MoxA_Messages::Send() {
    Mox_Sms::Outgoing message{TextOf(kNumberId), TextOf(kTextId)};
    long result = m_pParent ? m_pParent->cmd(MOX_CMD_SEND_SMS, &message) : -1;
    if (result != 1) {
        Say(result, TranslateTextW(u"Messaggio non inviato: numero o testo non valido"));
        return;
    }
    SetWindowTextW(Control(kTextId), u"");
    m_pending = MessageBook::KeyOf(message.number);
    OpenConversation(message.number);
    SetStatus(TranslateTextW(u"Invio in corso…"));
}

void MoxA_Messages::DeleteSelected() {
    const MessageBook::Conversation* open = OpenedConversation();
    if (!open ||
        std::find(open->messages.begin(), open->messages.end(), m_selected) == open->messages.end())
        return;
    const std::string id = m_book.Message(m_selected).id;
    long result =
        m_pParent ? m_pParent->cmd(MOX_CMD_DELETE_SMS, const_cast<char*>(id.c_str())) : -1;
    if (result != 1) {
        Say(result, TranslateTextW(u"Messaggio non eliminato: non è sul telefono"));
        return;
    }
    SetStatus(TranslateTextW(u"Eliminazione dal telefono in corso…"));
}

// The registry's refusal, said: `refused` for data it would not take.
void MoxA_Messages::Say(long result, const WCHAR* refused) {
    MessageBoxW(m_hWnd, result == 0 ? refused : TranslateTextW(u"Nessun telefono connesso"),
                kCaption, MB_OK | MB_ICONEXCLAMATION);
}

// ------------------------------------------------------------ views

void MoxA_Messages::WndCreate(HWND hwnd) {
    m_hWnd = hwnd;
    if (!hwnd)
        return;
    m_hFont = MakeFont(12, FW_NORMAL);
    m_hBold = MakeFont(12, FW_BOLD);
    m_hSmall = MakeFont(10, FW_NORMAL);
    struct Made {
        const char* kind;
        const WCHAR* text;
        DWORD style;
        int id, x, y, width, height;
    };
    const Made controls[] = {
        {"BUTTON", TranslateTextW(u"Nuovo messaggio"), kButtonStyle, kNewId, 4, 4, 130, 22},
        {"BUTTON", TranslateTextW(u"Indietro"), kButtonStyle, kBackId, 4, 4, 70, 22},
        {"BUTTON", TranslateTextW(u"Rispondi"), kButtonStyle, kReplyId, 4, 212, 80, 24},
        {"BUTTON", TranslateTextW(u"Elimina dal telefono"), kButtonStyle, kDeleteId, 90, 212, 146,
         24},
        {"EDIT", u"", kEditStyle, kNumberId, 30, 34, 206, 22},
        {"EDIT", u"", kEditStyle, kTextId, 4, 62, 232, 22},
        {"BUTTON", TranslateTextW(u"Invia"), kButtonStyle, kSendId, 126, 212, 110, 24},
        {"EDIT", u"", kLabelStyle, kCountId, 4, 86, 232, 16},
        {"EDIT", u"", kLabelStyle, kStatusId, 4, kChatBottom + 1, 232, 16},
    };
    for (const Made& made : controls) {
        const WCHAR* kind = made.kind[0] == 'B' ? u"BUTTON" : u"EDIT";
        HWND control =
            CreateWindowExW(0, kind, made.text, made.style, made.x, made.y, made.width, made.height,
                            hwnd, reinterpret_cast<HMENU>(intptr_t(made.id)), g_hLibrary, nullptr);
        HFONT font = made.style == kLabelStyle ? m_hSmall : m_hFont;
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    SetView(View::List);
}

void MoxA_Messages::SetView(View view) {
    m_view = view;
    const std::pair<int, bool> shown[] = {
        {kNewId, view == View::List},
        {kBackId, view != View::List},
        {kReplyId, view == View::Conversation},
        {kDeleteId, view == View::Conversation},
        {kNumberId, view == View::Compose},
        {kTextId, view == View::Compose},
        {kSendId, view == View::Compose},
        {kCountId, view == View::Compose},
        {kStatusId, view == View::Conversation},
    };
    for (auto [id, show] : shown)
        ShowWindow(Control(id), show ? SW_SHOW : SW_HIDE);
    UpdateButtons();
    Repaint();
}

void MoxA_Messages::OpenList() {
    m_openNumber.clear();
    m_selected = size_t(-1);
    SetStatus(u"");
    SetView(View::List);
}

void MoxA_Messages::OpenConversation(const std::u16string& number) {
    if (MessageBook::KeyOf(number) != MessageBook::KeyOf(m_openNumber))
        SetStatus(u"");
    m_openNumber = number;
    m_selected = size_t(-1);
    m_chatScroll = 0;
    SetView(View::Conversation);
}

void MoxA_Messages::OpenCompose(const std::u16string& number) {
    m_composeFrom = m_view == View::Conversation ? View::Conversation : View::List;
    if (!number.empty())
        m_openNumber = number;
    // A text left unsent stays for the same number, as a draft; another
    // number starts afresh.
    if (number.empty() || number != m_draftNumber)
        SetWindowTextW(Control(kTextId), u"");
    m_draftNumber = number;
    SetWindowTextW(Control(kNumberId), number.c_str());
    SetView(View::Compose);
    SetFocus(Control(number.empty() ? kNumberId : kTextId));
    UpdateCount();
}

// In front of the other screens, on the desktop, as a tap on the menu would bring it.
void MoxA_Messages::BringForward() {
    if (eDesktop) {
        auto window = reinterpret_cast<HWND>(eDesktop->Setup(MOX_TK_SETUP_GET_WINDOW, nullptr));
        ShowWindow(window, SW_SHOW);
        SetForegroundWindow(window);
    }
    if (WndLast && WndLast != this)
        WndLast->cmd(MOX_TK_HIDE, nullptr);
    cmd(MOX_TK_SHOW, nullptr);
}

// "Elimina dal telefono" only for a chosen message the phone still holds;
// "Invia" only with a number and a text.
void MoxA_Messages::UpdateButtons() {
    bool onPhone = false;
    if (const MessageBook::Conversation* open = OpenedConversation())
        onPhone = std::find(open->messages.begin(), open->messages.end(), m_selected) !=
                      open->messages.end() &&
                  m_book.Message(m_selected).index >= 0;
    Enable(kDeleteId, onPhone);
    Enable(kSendId, !TextOf(kNumberId).empty() && !TextOf(kTextId).empty());
}

// The platform's EnableWindow leaves the drawing to the caller.
void MoxA_Messages::Enable(int id, bool enable) {
    HWND control = Control(id);
    if (bool(IsWindowEnabled(control)) == enable)
        return;
    EnableWindow(control, enable);
    InvalidateRect(control, nullptr, FALSE);
}

// The count shows what the phone will send: characters, parts, and room
// left in the last part.
void MoxA_Messages::UpdateCount() {
    UpdateButtons();
    const Mox_Sms::Count count = Mox_Sms::CountText(TextOf(kTextId));
    WCHAR counter[128] = {};
    swprintf(counter, 128, TranslateTextW(u"%d caratteri, %d SMS, ancora %d"),
             int(count.characters), int(count.parts), int(count.left));
    std::u16string line = counter;
    if (count.alphabet == Mox_Sms::Alphabet::Ucs2)
        line += std::u16string(u" \u00b7 ") + TranslateTextW(u"Unicode");
    SetWindowTextW(Control(kCountId), line.c_str());
    RECT preview{0, 102, kWidth, 208};
    InvalidateRect(m_hWnd, &preview, FALSE);
}

void MoxA_Messages::SetStatus(const std::u16string& status) {
    SetWindowTextW(Control(kStatusId), status.c_str());
}

const MessageBook::Conversation* MoxA_Messages::OpenedConversation() const {
    long at = m_openNumber.empty() ? -1 : m_book.Find(m_openNumber);
    return at < 0 ? nullptr : &m_book.At(size_t(at));
}

std::u16string MoxA_Messages::TextOf(int id) const {
    HWND control = Control(id);
    int length = control ? GetWindowTextLengthW(control) : 0;
    std::u16string text(size_t(length) + 1, u'\0');
    if (length)
        GetWindowTextW(control, text.data(), length + 1);
    text.resize(size_t(length));
    return text;
}

// ------------------------------------------------------------ painting

void MoxA_Messages::WndPaint(HDC& dc, RECT&) {
    Fill(dc, RECT{0, 0, kWidth, kHeight}, ink::kPaper);
    SetBkMode(dc, TRANSPARENT);
    Fill(dc, RECT{0, 0, kWidth, kBand}, ink::kBand);
    Fill(dc, RECT{0, kBand - 1, kWidth, kBand}, ink::kLine);
    switch (m_view) {
    case View::List:
        PaintList(dc);
        break;
    case View::Conversation:
        PaintConversation(dc);
        break;
    case View::Compose:
        PaintCompose(dc);
        break;
    }
}

// Only the rows that show are drawn: a list of any length costs a screen.
void MoxA_Messages::PaintList(HDC dc) {
    if (m_book.Count() == 0) {
        Write(dc, m_hFont, ink::kGrey,
              m_refreshing ? TranslateTextW(u"Caricamento…") : TranslateTextW(u"Nessun messaggio"),
              RECT{0, kBand, kWidth, kHeight}, kLineFormat | DT_CENTER);
        return;
    }
    m_listScroll = std::clamp(m_listScroll, 0,
                              std::max(0, int(m_book.Count()) * kRowHeight - (kHeight - kBand)));
    for (size_t i = size_t(m_listScroll / kRowHeight); i < m_book.Count(); ++i) {
        int top = kBand + int(i) * kRowHeight - m_listScroll;
        if (top >= kHeight)
            break;
        PaintRow(dc, m_book.At(i), top);
    }
    Fill(dc, RECT{0, 0, kWidth, kBand - 1}, ink::kBand); // a row scrolled under the band
    WCHAR count[64] = {};
    if (m_book.Count() == 1)
        lstrcpynW(count, TranslateTextW(u"1 conversazione"), 64);
    else
        swprintf(count, 64, TranslateTextW(u"%d conversazioni"), int(m_book.Count()));
    Write(dc, m_hSmall, ink::kGrey, count, RECT{140, 0, 236, kBand}, kLineFormat | DT_RIGHT);
}

void MoxA_Messages::PaintRow(HDC dc, const MessageBook::Conversation& conversation, int top) {
    const Mox_Sms::Record& newest = m_book.Newest(conversation);
    const MessageClock clock = MessageClock::Now();
    Write(dc, m_hBold, ink::kText, NameOf(newest.number), RECT{8, top + 3, 172, top + 21},
          kLineFormat);
    Write(dc, m_hSmall, ink::kGrey, clock.Short(newest.utcSeconds),
          RECT{172, top + 3, 234, top + 21}, kLineFormat | DT_RIGHT);
    std::u16string line = FirstLine(newest.text);
    if (newest.status == Mox_Sms::Status::Failed)
        line = Filled(TranslateTextW(u"Non inviato: %s"), line);
    else if (Outgoing(newest))
        line = Filled(TranslateTextW(u"Tu: %s"), line);
    Write(dc, m_hFont, newest.status == Mox_Sms::Status::Failed ? ink::kWarning : ink::kGrey, line,
          RECT{8, top + 21, 234, top + 39}, kLineFormat);
    Fill(dc, RECT{0, top + kRowHeight - 1, kWidth, top + kRowHeight}, ink::kLine);
}

void MoxA_Messages::PaintConversation(HDC dc) {
    const std::u16string& name = NameOf(m_openNumber);
    Write(dc, m_hBold, ink::kText, name, RECT{80, 0, 236, name == m_openNumber ? kBand : 17},
          kLineFormat);
    if (name != m_openNumber)
        Write(dc, m_hSmall, ink::kGrey, m_openNumber, RECT{80, 15, 236, kBand - 1}, kLineFormat);
    for (const Placed& place : Layout(dc, true))
        PaintMessage(dc, m_book.Message(place.message), place);
    Fill(dc, RECT{0, kChatBottom, kWidth, kHeight}, ink::kPaper);
    Fill(dc, RECT{0, kChatBottom, kWidth, kChatBottom + 1}, ink::kLine);
}

void MoxA_Messages::PaintMessage(HDC dc, const Mox_Sms::Record& message, const Placed& place) {
    const bool sent = Outgoing(message);
    const int left = sent ? kWidth - 4 - kBubbleWidth : 4;
    const COLORREF paper = place.message == m_selected                 ? ink::kSelected
                           : message.status == Mox_Sms::Status::Failed ? ink::kFailed
                           : sent                                      ? ink::kSent
                                                                       : ink::kReceived;
    RECT box{left, place.top, left + kBubbleWidth, place.bottom - kGap};
    Fill(dc, box, paper);
    const bool failed = message.status == Mox_Sms::Status::Failed;
    Write(dc, m_hSmall, failed ? ink::kWarning : ink::kGrey,
          MessageClock::Now().Long(message.utcSeconds) + u" \u00b7 " + StateOf(message),
          RECT{left + 4, place.top + 1, box.right - 4, place.top + kTimeLine}, kLineFormat);
    Write(dc, m_hFont, ink::kText, message.text,
          RECT{left + 4, place.top + kTimeLine, box.right - 4, box.bottom}, kWrapFormat);
}

int MoxA_Messages::HeightOf(HDC dc, size_t message) {
    auto [slot, made] = m_heights.try_emplace(message, 0);
    if (made) {
        const std::u16string& text = m_book.Message(message).text;
        RECT box{0, 0, kBubbleWidth - 8, 0};
        SelectObject(dc, m_hFont);
        DrawTextW(dc, text.empty() ? u" " : text.c_str(), text.empty() ? 1 : int(text.size()), &box,
                  kWrapFormat | DT_CALCRECT);
        slot->second = kTimeLine + int(box.bottom) + 4 + kGap;
    }
    return slot->second;
}

// The newest message sits at the bottom; only the ones that show are
// measured, so a long conversation opens as fast as a short one.
std::vector<MoxA_Messages::Placed> MoxA_Messages::Layout(HDC dc, bool clamp) {
    std::vector<Placed> shown;
    const MessageBook::Conversation* open = OpenedConversation();
    if (!open)
        return shown;
    const int top = kBand + 2;
    int bottom = kChatBottom - 2 + m_chatScroll;
    for (auto at = open->messages.rbegin(); at != open->messages.rend(); ++at) {
        int height = HeightOf(dc, *at);
        if (bottom - height < kChatBottom)
            shown.push_back(Placed{*at, bottom - height, bottom});
        bottom -= height;
        if (bottom <= top)
            return shown;
    }
    if (clamp && bottom > top && m_chatScroll > 0) {
        // The oldest message came into view below the top: no further up.
        m_chatScroll = std::max(0, m_chatScroll - (bottom - top));
        return Layout(dc, false);
    }
    return shown;
}

void MoxA_Messages::PaintCompose(HDC dc) {
    Write(dc, m_hBold, ink::kText,
          m_composeFrom == View::Conversation ? TranslateTextW(u"Rispondi")
                                              : TranslateTextW(u"Nuovo messaggio"),
          RECT{80, 0, 236, kBand}, kLineFormat);
    Write(dc, m_hFont, ink::kText, TranslateTextW(u"A:"), RECT{4, 34, 30, 56}, kLineFormat);
    RECT preview{4, 104, 236, 206};
    Fill(dc, preview, ink::kReceived);
    Write(dc, m_hFont, ink::kText, TextOf(kTextId), RECT{8, 106, 232, 204}, kWrapFormat);
}

// ------------------------------------------------------------ the stylus

LRESULT MoxA_Messages::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const int y = int(short(HIWORD(DWORD(lParam))));
    switch (msg) {
    case kRecordsWaiting:
        TakeWaitingRecords();
        return 0;
    case WM_LBUTTONDOWN:
        Press(y);
        return 0;
    case WM_MOUSEMOVE:
        Drag(y);
        return 0;
    case WM_LBUTTONUP:
        Release(y);
        return 0;
    default:
        return Mox_Application::WndProc(hwnd, msg, wParam, lParam);
    }
}

void MoxA_Messages::Press(int y) {
    m_down = true;
    m_dragged = false;
    m_downY = y;
    m_downScroll = m_view == View::List ? m_listScroll : m_chatScroll;
    SetCapture(m_hWnd);
}

void MoxA_Messages::Drag(int y) {
    if (!m_down || m_view == View::Compose)
        return;
    if (!m_dragged && std::abs(y - m_downY) <= kDragStart)
        return;
    m_dragged = true;
    if (m_view == View::List)
        m_listScroll = std::max(0, m_downScroll - (y - m_downY));
    else
        m_chatScroll = std::max(0, m_downScroll + (y - m_downY));
    Repaint();
}

void MoxA_Messages::Release(int y) {
    if (!m_down)
        return;
    m_down = false;
    ReleaseCapture();
    if (m_dragged || y < kBand)
        return;
    if (m_view == View::List)
        TapList(y);
    else if (m_view == View::Conversation)
        TapConversation(y);
}

void MoxA_Messages::TapList(int y) {
    size_t row = size_t((y - kBand + m_listScroll) / kRowHeight);
    if (row < m_book.Count())
        OpenConversation(m_book.Newest(m_book.At(row)).number);
}

// A tap chooses a message (for "Elimina dal telefono"); a second one lets it go.
void MoxA_Messages::TapConversation(int y) {
    if (y >= kChatBottom)
        return;
    HDC dc = GetDC(m_hWnd);
    std::vector<Placed> shown = Layout(dc, false);
    ReleaseDC(m_hWnd, dc);
    size_t chosen = size_t(-1);
    for (const Placed& place : shown)
        if (y >= place.top && y < place.bottom - kGap)
            chosen = place.message;
    m_selected = chosen == m_selected ? size_t(-1) : chosen;
    UpdateButtons();
    Repaint();
}

MOX_PLUGIN_WITH_HANDLE(MoxA_Messages, g_pMessages, g_hLibrary)
