/*
 * Passes one line to the Matcher in a single call and returns what its sink gathered.
 */
#include "tests/replace_testing/replace_all_ignore_case.h"

#include "replace/messages/failure.h"
#include "replace/text/matcher.h"

namespace remplacer {

std::string ReplaceAllIgnoreCase(std::string_view line, std::string_view find,
                                 std::string_view replacement, const CodePage& code_page,
                                 MatchRule rule) {
  return WithOutOfMemoryFailure([&] {
    Matcher matcher(find, replacement, code_page, rule);
    std::string result;
    // Only a first guess: a replacement longer than the find text can make the result grow past
    // it.
    result.reserve(line.size());
    StringSink sink(result);
    matcher.Rewrite(line, true, sink);
    return result;
  });
}

}  // namespace remplacer
