/*
 * Stores the given wait in the options' own waiting_after_ member.
 */
#include "tests/replace_testing/waiting_after.h"

namespace remplacer {

void SetWaitingAfter(ReplaceOptions& options, std::chrono::milliseconds wait) {
  options.waiting_after_ = wait;
}

}  // namespace remplacer
