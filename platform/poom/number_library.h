// What the number keys ask of the number library (libphonenumber). It lives
// in a library of the platform's own, libVantorNumbers.so beside this one,
// mapped the first time a number needs it: libphonenumber brings protobuf,
// ICU and abseil, whose loading and relocation would cost every start
// several milliseconds, and most starts compare no number written in a
// national form.
#pragma once

#include <string>

namespace platform {

struct NumberLibrary {
    // The library knows `region` ("IT") and the country code dialled for it.
    bool (*regionKnown)(const std::string& region);
    // `text`, written as it would be dialled in `region`, in its E.164 form
    // ("+39..."); false when the library cannot read it.
    bool (*internationalForm)(const std::string& text, const std::string& region,
                              std::string& formatted);
};

// The library's file and the function in it that returns its table (extern "C").
constexpr char kNumberLibraryFile[] = "libVantorNumbers.so";
constexpr char kNumberLibraryEntry[] = "VantorNumberLibrary";

// The table, the library mapped at the first call; null, said once on
// standard error, when it cannot be loaded.
const NumberLibrary* TheNumberLibrary();

} // namespace platform
