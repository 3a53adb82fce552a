#include "intl/translate.h"
#include "platform/test/intl.h"

namespace platform::test {

void UseLanguage(const std::string& language, const std::string& folder) {
    intl::UseCatalogue(language, folder);
}

} // namespace platform::test
