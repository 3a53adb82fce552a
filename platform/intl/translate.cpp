#include "intl/translate.h"

#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kernel/internal.h"
#include "platform/intl.h"

namespace platform::intl {
namespace {

constexpr const char* kDomain = "vantor";

using Texts = std::unordered_map<std::u16string, std::unique_ptr<std::u16string>>;

// Every translation handed out, by source text: each stays where it is for
// the callers that keep the pointer, also after the language changes (the
// earlier answers are kept aside, no longer looked up).
struct Catalogue {
    std::mutex lock;
    bool bound = false;
    std::string folder;
    Texts texts;
    std::vector<Texts> earlier;
};

Catalogue& TheCatalogue() {
    static auto* catalogue = new Catalogue;
    return *catalogue;
}

const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// The locale that decides LC_MESSAGES, in POSIX's order.
std::string MessagesLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = Variable(name))
            return value;
    return "";
}

void BindLocked(Catalogue& catalogue) {
    if (catalogue.bound)
        return;
    if (catalogue.folder.empty())
        catalogue.folder = ProgramFolder() + "/locale";
    bindtextdomain(kDomain, catalogue.folder.c_str());
    bind_textdomain_codeset(kDomain, "UTF-8");
    catalogue.bound = true;
}

} // namespace

std::string LanguageOfLocale(const std::string& locale) {
    std::string language = locale.substr(0, locale.find_first_of(".@"));
    if (language.empty() || language == "C" || language == "POSIX")
        return "";
    return language;
}

// gettext translates only when LC_MESSAGES is a locale other than C. A
// locale the user names but this machine has not generated (a common state
// of containers and fresh installs) would leave every text in Italian, so
// the messages then run under C.UTF-8 with the named language in LANGUAGE,
// which gettext reads under any locale but C.
void ChooseLanguage() {
    const char* chosen = std::setlocale(LC_MESSAGES, "");
    if (chosen && std::strcmp(chosen, "C") != 0 && std::strcmp(chosen, "POSIX") != 0)
        return;
    std::string language = LanguageOfLocale(MessagesLocale());
    if (language.empty())
        return;
    if (!std::setlocale(LC_MESSAGES, "C.UTF-8"))
        return;
    if (!Variable("LANGUAGE"))
        setenv("LANGUAGE", language.c_str(), 1);
}

void UseCatalogue(const std::string& language, const std::string& folder) {
    Catalogue& catalogue = TheCatalogue();
    std::lock_guard guard(catalogue.lock);
    std::setlocale(LC_MESSAGES, "C.UTF-8");
    setenv("LANGUAGE", language.empty() ? "C" : language.c_str(), 1);
    catalogue.folder = folder;
    catalogue.bound = false;
    catalogue.earlier.push_back(std::move(catalogue.texts));
    catalogue.texts.clear();
    BindLocked(catalogue);
    // gettext keeps the answers it found; setting its domain again makes it
    // look at LANGUAGE anew.
    textdomain(textdomain(nullptr));
}

} // namespace platform::intl

LPCWSTR TranslateTextW(LPCWSTR text) {
    if (!text || !*text)
        return text;
    using namespace platform::intl;
    Catalogue& catalogue = TheCatalogue();
    std::lock_guard guard(catalogue.lock);
    auto kept = catalogue.texts.find(text);
    if (kept != catalogue.texts.end())
        return kept->second->c_str();
    BindLocked(catalogue);
    std::string source = platform::Utf16ToUtf8(text);
    const char* translated = dgettext(kDomain, source.c_str());
    auto answer = std::make_unique<std::u16string>(
        std::strcmp(translated, source.c_str()) ? platform::Utf8ToUtf16(translated) : text);
    return catalogue.texts.emplace(text, std::move(answer)).first->second->c_str();
}
