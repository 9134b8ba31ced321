/*
 * Keeps one hook for the whole process, without a lock: set it while no other thread is reaching a
 * step.
 */
#include "replace/file/step_hook.h"

#include <utility>

namespace remplacer {
namespace {

std::function<void(RewriteStep)>& StepHook() {
  static std::function<void(RewriteStep)> hook;
  return hook;
}

}  // namespace

void SetStepHookForTesting(std::function<void(RewriteStep)> hook) { StepHook() = std::move(hook); }

void ReachStep(RewriteStep step) {
  if (StepHook()) StepHook()(step);
}

}  // namespace remplacer
