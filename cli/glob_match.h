#pragma once
// Shell patterns, as fnmatch(3) reads them, for the systems that have none.

#include <string_view>

namespace remplacer::cli {

// Whether `text` matches `glob` as glibc's fnmatch(glob, text, flags) says
// under a UTF-8 locale, flags being 0, or FNM_PATHNAME where
// `slashes_apart`: "*" any characters, "?" one, "[...]" one of a set (ranges,
// "!" or "^" for the others, [:alpha:] and the other classes), "\" takes the
// next character as it is; where `slashes_apart`, only a "/" of the pattern
// matches a "/". An unclosed "[" stands for itself, and a pattern ending in a
// lone "\" matches nothing. Text that is not UTF-8 is read a byte a character,
// and, as glibc does, a text the pattern matches byte by byte is matched too.
// Classes are the C library's (iswalpha...).
bool MatchesGlob(std::string_view glob, std::string_view text, bool slashes_apart);

}  // namespace remplacer::cli
