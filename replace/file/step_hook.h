#pragma once
// For tests on every system: a call at each step between a name and its new
// content, so that a test can change the files at that very moment rather
// than by timing.

#include <functional>

namespace remplacer {

enum class RewriteStep {
  kNameFollowed,    // the resolver found the file a name leads to
  kFolderListed,    // a walk listed a folder's entries
  kFileOpened,      // the file to rewrite is open for reading
  kStaging,         // its new content is about to be made beside it
  kPuttingInPlace,  // its new content, on disk, is about to take its place
};

// Called at each step, on the thread that takes it. Empty to stop.
void SetStepHookForTesting(std::function<void(RewriteStep)> hook);
// Tells the hook, if any, that `step` is reached.
void ReachStep(RewriteStep step);

}  // namespace remplacer
