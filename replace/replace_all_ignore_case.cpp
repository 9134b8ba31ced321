/*
 * Rewrites one line held in memory through a Matcher built for that call, turning std::bad_alloc
 * into OutOfMemoryFailure().
 */
#include "replace/replace_all_ignore_case.h"

#include <new>

#include "replace/failure.h"
#include "replace/matcher.h"

namespace remplacer {

std::string ReplaceAllIgnoreCase(std::string_view line, std::string_view find,
                                 std::string_view replacement, const CodePage& code_page) try {
  Matcher matcher(find, replacement, code_page);
  std::string result;
  result.reserve(line.size());
  // True for at_end: no tail is held back, so the returned count can be ignored.
  matcher.Rewrite(line, true, result);
  return result;
} catch (const std::bad_alloc&) {
  throw OutOfMemoryFailure();
}

}  // namespace remplacer
