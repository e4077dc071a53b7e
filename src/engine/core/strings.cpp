/*
 * Stateless text helpers; case is handled one byte at a time, and the rewriting ones return a
 * changed copy.
 */
#include "engine/core/strings.h"

#include <cctype>

namespace kvx {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string ReplaceAll(std::string text, std::string_view what, std::string_view with) {
    // An empty pattern matches at every position, so the loop would never end.
    if (what.empty()) return text;
    // Resuming after the inserted text keeps it from being matched again: "a" to "aa" turns "aba"
    // into "aabaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

std::string UpperAscii(std::string text) {
    // A negative char passed to toupper is undefined behaviour, hence the unsigned cast.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace kvx
