#include "CNbDial.h"

#include <platform/intl.h>
#include <platform/user.h>

#include "Mox_Base.h"
#include "Mox_Codes.h"

namespace {

constexpr long kRefused = 0;
constexpr long kNoPhone = -1;

// The program's name, the same in every language.
constexpr const WCHAR* kCaption = u"Vantor";

// The text stays whole on one line, where the catalogue's extractor finds it.
// clang-format off
LPCWSTR NotANumber() {
    return TranslateTextW(u"Numero non valido: solo cifre, *, # e un + iniziale, al massimo 20 cifre");
}
// clang-format on

} // namespace

long CNbDial::Call(Mox_Base* registry, HWND owner, const WCHAR* number) {
    if (!registry || !number)
        return kRefused;
    long answer = registry->cmd(MOX_CMD_DIAL, const_cast<WCHAR*>(number));
    if (answer == kRefused)
        MessageBoxW(owner, NotANumber(), kCaption, MB_OK | MB_ICONEXCLAMATION);
    else if (answer == kNoPhone)
        MessageBoxW(owner, TranslateTextW(u"Nessun telefono connesso"), kCaption,
                    MB_OK | MB_ICONEXCLAMATION);
    return answer;
}
