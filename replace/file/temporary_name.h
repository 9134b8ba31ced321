#pragma once
// The names a rewrite gives the files it makes beside the user's, which must
// clash with nothing and be told apart from every other name.

#include <cstddef>
#include <string>
#include <string_view>

namespace remplacer {

// ".remplacer-<16 hex digits>.tmp": no other program picks it by chance, and the
// leading dot keeps it out of listings.
std::string NewTemporaryName();
// Whether `name` is one NewTemporaryName could have made.
bool IsTemporaryName(std::string_view name);

// `digits` random hexadecimal digits, for names that must not clash.
std::string RandomHex(size_t digits);

}  // namespace remplacer
