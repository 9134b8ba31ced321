#pragma once
// Removing the staging files that runs which ended before their renames left
// beside the files they rewrote.

#include <string>
#include <unordered_set>
#include <vector>

#include "replace/base/thread_safety.h"

namespace remplacer {

class FileLocation;
class StagingFile;

// One run's sweep: each folder the run stages a file in is swept once, when
// the first file there is staged, so that a run over many files pays for one
// listing of each folder. Safe to call from many threads.
class LeftoverSweep {
 public:
  // Removes what earlier runs left in the folder of `target`, where `beside`
  // was just made (StagingFile::RemoveLeftovers), the first time that folder
  // is met.
  void SweepFolderOf(const FileLocation& target, StagingFile& beside) EXCLUDES(mutex_);
  // The whole paths of the copies removed since the last call.
  std::vector<std::string> TakeRemoved() EXCLUDES(mutex_);

 private:
  Mutex mutex_;
  std::unordered_set<std::string> swept_ GUARDED_BY(mutex_);  // folders, as their paths name them
  std::vector<std::string> removed_ GUARDED_BY(mutex_);
};

}  // namespace remplacer
