// The translation catalogue behind TranslateTextW: gettext's, in the domain
// "vantor", read from the locale folder beside the program.
#pragma once

#include <string>

namespace platform::intl {

// Settles the language of the user's texts from the environment, as gettext
// reads it. Changes the process's environment when the locale it names is
// not installed, so it runs before any thread starts.
void ChooseLanguage();
// The language to use for `locale` (a value of LC_ALL, LC_MESSAGES or LANG):
// "" for the source texts, else the locale without its codeset and modifier.
std::string LanguageOfLocale(const std::string& locale);
// From now on, texts come from `folder` in `language` ("" for none).
void UseCatalogue(const std::string& language, const std::string& folder);

} // namespace platform::intl
