#include "platform/fs/FoldCase.h"

#include <locale.h>
#include <wctype.h>

namespace tolvarin::fs {

namespace {

// Case mapping needs a UTF-8 locale whatever the user's environment says.
locale_t Utf8Locale() {
    static locale_t locale = [] {
        locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return made;
    }();
    return locale;
}

}  // namespace

char32_t FoldCodePoint(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    locale_t locale = Utf8Locale();
    if (!locale || c > 0x10FFFF) return c;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
}

}  // namespace tolvarin::fs
