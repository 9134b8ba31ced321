/*
 * Claims a folder under the mutex, sweeps it unlocked, then locks again to record what was
 * removed.
 */
#include "replace/file/leftover_sweep.h"

#include "replace/base/system_file.h"
#include "replace/file/staging_file.h"

namespace remplacer {

void LeftoverSweep::SweepFolderOf(const FileLocation& target, StagingFile& beside) {
  const std::string& path = target.path();
  {
    MutexLock lock(mutex_);
    // With name "b.txt", "/a/b.txt" gives the key "/a/"; inserted before the sweep, so a second
    // thread returns without waiting for it.
    if (!swept_.insert(path.substr(0, path.size() - target.name().size())).second) return;
  }
  std::vector<std::string> removed;
  beside.RemoveLeftovers(removed);
  if (removed.empty()) return;
  MutexLock lock(mutex_);
  removed_.insert(removed_.end(), removed.begin(), removed.end());
}

std::vector<std::string> LeftoverSweep::TakeRemoved() {
  MutexLock lock(mutex_);
  return std::move(removed_);
}

}  // namespace remplacer
