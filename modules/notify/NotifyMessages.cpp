#include "NotifyMessages.h"

#include <utility>

#include <platform/intl.h>
#include <platform/kernel.h>
#include <platform/resources.h>
#include <platform/wstr.h>

#include "Mox_Codes.h"
#include "NotifyHtml.h"

namespace {

constexpr const char* kCategory = "im.received";
constexpr const char* kMessagesName = "Messages";
constexpr const char* kContactsName = "POutlookImport";
constexpr const WCHAR* kCaption = u"Vantor";
// Characters of the text the bubble shows; the desktop gets it whole.
constexpr size_t kShownText = 200;

constexpr SHDESKTOPACTION kActions[] = {{SHDESKTOP_INLINE_REPLY, NotifyMessages::kReply},
                                        {"open", NotifyMessages::kOpen}};

// At most kShownText characters, never half a surrogate pair.
std::u16string Shortened(const std::u16string& text) {
    if (text.size() <= kShownText)
        return text;
    size_t cut = kShownText;
    if (cut > 0 && text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF)
        --cut;
    return text.substr(0, cut) + u"\u2026";
}

// The name the contacts service gives the number, or the number itself.
std::u16string NameOf(Mox_Base* registry, const std::u16string& number) {
    auto* contacts = registry ? reinterpret_cast<Mox_Base*>(registry->cmd(
                                    MOX_CMD_FIND_OBJECT, const_cast<char*>(kContactsName)))
                              : nullptr;
    const WCHAR* name = contacts ? reinterpret_cast<const WCHAR*>(contacts->cmd(
                                       MOX_CONTACTS_FIND_NAME, const_cast<WCHAR*>(number.c_str())))
                                 : nullptr;
    return name && *name ? std::u16string(name) : number;
}

// "SMS da %s" in the user's language, filled with `who`.
std::u16string Summary(const std::u16string& who) {
    std::u16string format = TranslateTextW(u"SMS da %s");
    size_t at = format.find(u"%s");
    if (at == std::u16string::npos)
        return format + u" " + who;
    return format.replace(at, 2, who);
}

} // namespace

NotifyMessages::NotifyMessages(const CLSID& clsid, HINSTANCE library)
    : m_clsid(clsid), m_hLibrary(library) {
}

void NotifyMessages::Received(Mox_Base* registry, HWND sink, const Mox_Sms::Record& message) {
    const std::u16string summary = Summary(NameOf(registry, message.number));
    std::u16string html = u"<html><body><b>" + NotifyHtml::Escaped(summary) + u"</b><br>" +
                          NotifyHtml::Escaped(Shortened(message.text), true) + u"<br>" +
                          NotifyHtml::Button(kReply, TranslateTextW(u"Rispondi")) +
                          NotifyHtml::Button(kOpen, TranslateTextW(u"Apri")) +
                          NotifyHtml::Button(kHide, TranslateTextW(u"Nascondi")) +
                          u"</body></html>";
    SHDESKTOPNOTE desktop{summary.c_str(), message.text.c_str(),      kCategory, SHDU_NORMAL, FALSE,
                          kActions,        UINT(std::size(kActions)), kOpen};
    SHNOTIFICATIONDATA data{};
    data.cbStruct = 56;
    data.dwID = kBubbleId;
    data.npPriority = SHNP_INFORM;
    data.hicon = LoadIconW(m_hLibrary, MAKEINTRESOURCEW(102));
    data.clsid = m_clsid;
    data.hwndSink = sink;
    data.pszHTML = html.c_str();
    data.pszTitle = kCaption;
    data.pDesktop = &desktop;

    std::lock_guard guard(m_lock);
    // Another sender's message is a notification of its own: an answer
    // being typed to the one shown must never go to the newcomer.
    if (m_up && m_sender != message.number) {
        SHNotificationRemove(&m_clsid, kBubbleId);
        m_up = false;
    }
    m_sender = message.number;
    if (!m_up ||
        SHNotificationUpdate(SHNUM_HTML | SHNUM_TITLE | SHNUM_ICON, &data) != ERROR_SUCCESS)
        SHNotificationAdd(&data);
    m_up = true;
}

bool NotifyMessages::Command(Mox_Base* registry, WORD command) {
    switch (command) {
    case kReply:
        Remove();
        OpenMessages(registry, MOX_MESSAGES_REPLY);
        return true;
    case kOpen:
        Remove();
        OpenMessages(registry, MOX_MESSAGES_OPEN);
        return true;
    case kHide:
        Remove();
        return true;
    default:
        return false;
    }
}

// The answer goes out as any other; what the phone says of it shows in
// "Messaggi" when it comes.
bool NotifyMessages::Replied(Mox_Base* registry, const COPYDATASTRUCT& reply) {
    if (reply.dwData != kReply)
        return false;
    Mox_Sms::Outgoing outgoing{Sender(), std::u16string(static_cast<const char16_t*>(reply.lpData),
                                                        reply.cbData / sizeof(char16_t))};
    Remove();
    long result = registry ? registry->cmd(MOX_CMD_SEND_SMS, &outgoing) : -1;
    if (result == 0)
        MessageBoxW(nullptr, TranslateTextW(u"Messaggio non inviato: numero o testo non valido"),
                    kCaption, MB_OK | MB_ICONEXCLAMATION);
    else if (result < 0)
        MessageBoxW(nullptr, TranslateTextW(u"Nessun telefono connesso"), kCaption,
                    MB_OK | MB_ICONEXCLAMATION);
    return true;
}

void NotifyMessages::Remove() {
    std::lock_guard guard(m_lock);
    if (std::exchange(m_up, false))
        SHNotificationRemove(&m_clsid, kBubbleId);
}

std::u16string NotifyMessages::Sender() const {
    std::lock_guard guard(m_lock);
    return m_sender;
}

void NotifyMessages::OpenMessages(Mox_Base* registry, long how) {
    auto* messages = registry ? reinterpret_cast<Mox_Base*>(registry->cmd(
                                    MOX_CMD_FIND_OBJECT, const_cast<char*>(kMessagesName)))
                              : nullptr;
    std::u16string number = Sender();
    if (messages)
        messages->cmd(how, number.data());
}
