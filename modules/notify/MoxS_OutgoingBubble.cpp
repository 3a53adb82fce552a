#include "MoxS_OutgoingBubble.h"

#include <iterator>

#include <platform/intl.h>
#include <platform/kernel.h>

#include "Mox_Base.h"
#include "Mox_CallWords.h"
#include "Mox_Codes.h"
#include "NotifyHtml.h"

namespace {

constexpr SHDESKTOPACTION kActions[] = {{"hangup", MoxS_OutgoingBubble::kEndCall}};

// What the bubble is about: the call under way, or ended.
const WCHAR* Heading(bool ended) {
    if (ended)
        return TranslateTextW(u"Chiamata terminata");
    return TranslateTextW(u"Chiamata in corso");
}

std::u16string Widened(const char* text) {
    std::u16string wide;
    for (const char* c = text; c && *c; ++c)
        wide += char16_t(static_cast<unsigned char>(*c));
    return wide;
}

// Names longer than this would push the button out of the bubble.
constexpr size_t kShownName = 60;

} // namespace

MoxS_OutgoingBubble::MoxS_OutgoingBubble(const CLSID& clsid) : m_clsid(clsid) {
}

MoxS_OutgoingBubble::~MoxS_OutgoingBubble() {
    Remove();
}

void MoxS_OutgoingBubble::Dialled(const char* number, const WCHAR* name, HICON icon, HWND sink) {
    {
        std::lock_guard guard(m_lock);
        m_number = Widened(number);
        m_name = name ? std::u16string(name).substr(0, kShownName) : u"";
        m_word = Mox_CallWords::Dialling;
        m_hIcon = icon;
        m_hSink = sink;
        m_bEnded = false;
    }
    if (sink)
        KillTimer(sink, kCloseTimer);
    Show();
}

void MoxS_OutgoingBubble::State(const char* word) {
    if (!Mox_CallWords::Text(word))
        return;
    bool ending = Mox_CallWords::Ends(word);
    HWND sink = nullptr;
    {
        std::lock_guard guard(m_lock);
        if (m_number.empty() || m_bEnded)
            return;
        m_word = word;
        m_bEnded = ending;
        sink = m_hSink;
    }
    Show();
    if (ending && sink)
        SetTimer(sink, kCloseTimer, kEndedShown, nullptr);
}

bool MoxS_OutgoingBubble::Command(WORD command, Mox_Base* registry, Mox_Base* sender) {
    if (command == kClose) {
        Remove();
        return true;
    }
    if (command != kEndCall)
        return false;
    if (registry)
        registry->cmd(MOX_CMD_HANGUP, sender);
    return true;
}

bool MoxS_OutgoingBubble::Timer(UINT_PTR id) {
    if (id != kCloseTimer)
        return false;
    HWND sink = nullptr;
    bool ended = false;
    {
        std::lock_guard guard(m_lock);
        sink = m_hSink;
        ended = m_bEnded;
    }
    if (sink)
        KillTimer(sink, kCloseTimer);
    if (ended)
        Remove();
    return true;
}

void MoxS_OutgoingBubble::Remove() {
    std::lock_guard guard(m_lock);
    if (m_bUp)
        SHNotificationRemove(&m_clsid, kBubbleId);
    m_bUp = false;
    m_number.clear();
}

// The body: what the call is, who is called, and how it goes.
std::u16string MoxS_OutgoingBubble::Html() const {
    bool ending = Mox_CallWords::Ends(m_word.c_str());
    const WCHAR* state = Mox_CallWords::Text(m_word.c_str());
    std::u16string html = u"<html><body>";
    html += NotifyHtml::Escaped(Heading(ending)) + u"<br>";
    if (!m_name.empty())
        html += NotifyHtml::Escaped(TranslateTextW(u"Nome:")) + u" <h1><b>" +
                NotifyHtml::Escaped(m_name) + u"</b></h1><br>";
    html += NotifyHtml::Escaped(TranslateTextW(u"Numero:")) + u" <h1><b>" +
            NotifyHtml::Escaped(m_number) + u"</b></h1><br>";
    if (m_word != Mox_CallWords::Ended)
        html += u"<b>" + NotifyHtml::Escaped(state) + u"</b><br>";
    html += ending ? NotifyHtml::Button(kClose, TranslateTextW(u"Chiudi"))
                   : NotifyHtml::Button(kEndCall, TranslateTextW(u"Termina"));
    return html + u"</body></html>";
}

void MoxS_OutgoingBubble::Show() {
    std::lock_guard guard(m_lock);
    if (m_number.empty())
        return;
    bool ending = Mox_CallWords::Ends(m_word.c_str());
    const WCHAR* state = Mox_CallWords::Text(m_word.c_str());
    std::u16string html = Html();
    const WCHAR* title = Heading(ending);
    std::u16string who = m_name.empty() ? m_number : m_name + u"\n" + m_number;
    std::u16string body = who + u"\n" + state;
    SHDESKTOPNOTE desktop{title,
                          body.c_str(),
                          ending ? "call.ended" : "call",
                          SHDU_NORMAL,
                          TRUE,
                          ending ? nullptr : kActions,
                          ending ? 0u : UINT(std::size(kActions)),
                          0};
    SHNOTIFICATIONDATA data{};
    data.cbStruct = 56;
    data.dwID = kBubbleId;
    data.npPriority = SHNP_INFORM;
    data.hicon = m_hIcon;
    data.clsid = m_clsid;
    data.hwndSink = m_hSink;
    data.pszHTML = html.c_str();
    data.pszTitle = u"Vantor";
    data.pDesktop = &desktop;
    if (m_bUp &&
        SHNotificationUpdate(SHNUM_HTML | SHNUM_TITLE | SHNUM_ICON, &data) == ERROR_SUCCESS)
        return;
    m_bUp = SHNotificationAdd(&data) == ERROR_SUCCESS;
}
