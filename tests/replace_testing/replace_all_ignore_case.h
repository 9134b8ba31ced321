#pragma once
// Replacing a word in one line, in any case.

#include <string>
#include <string_view>

#include "replace/encoding/code_page.h"
#include "replace/text/match_rule.h"

namespace remplacer {

// One line with every occurrence of `find`, compared without regard to case,
// replaced by `replacement` as given: left to right, never overlapping, and never
// searching the inserted text again; under MatchRule::kWholeWord only where no
// letter, digit or "_" stands right before or after. An empty `find` leaves the
// line as it is.
std::string ReplaceAllIgnoreCase(std::string_view line, std::string_view find,
                                 std::string_view replacement,
                                 const CodePage& code_page = CodePage::Windows1252(),
                                 MatchRule rule = MatchRule::kAnywhere);

}  // namespace remplacer
