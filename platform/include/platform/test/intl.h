// Test interface of the translations.
#pragma once

#include <string>

namespace platform::test {

// Translates from now on into `language` ("en", "it" ...; "" for the source
// texts) with the catalogues under `folder` (<folder>/<language>/LC_MESSAGES).
void UseLanguage(const std::string& language, const std::string& folder);

} // namespace platform::test
