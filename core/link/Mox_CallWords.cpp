#include "Mox_CallWords.h"

#include <string_view>

#include <platform/intl.h>

namespace {

constexpr std::string_view kEndings[] = {
    Mox_CallWords::Ended,     Mox_CallWords::Busy,       Mox_CallWords::NoAnswer,
    Mox_CallWords::NoCarrier, Mox_CallWords::NoDialtone, Mox_CallWords::Error,
};

} // namespace

// Each text is passed to the translation call as it stands, so that the
// catalogue's extraction finds it.
const WCHAR* Mox_CallWords::Text(const char* word) {
    const std::string_view said = word ? word : "";
    if (said == Dialling)
        return TranslateTextW(u"Composizione del numero");
    if (said == Alerting)
        return TranslateTextW(u"Squilla");
    if (said == Active)
        return TranslateTextW(u"In conversazione");
    if (said == Ended)
        return TranslateTextW(u"Chiamata terminata");
    if (said == Busy)
        return TranslateTextW(u"Occupato");
    if (said == NoAnswer)
        return TranslateTextW(u"Nessuna risposta");
    if (said == NoCarrier)
        return TranslateTextW(u"Chiamata interrotta");
    if (said == NoDialtone)
        return TranslateTextW(u"Nessuna linea: il telefono non è in rete");
    if (said == Error)
        return TranslateTextW(u"Il telefono ha rifiutato la chiamata");
    return nullptr;
}

bool Mox_CallWords::Ends(const char* word) {
    if (!word)
        return false;
    for (std::string_view ending : kEndings)
        if (ending == word)
            return true;
    return false;
}
