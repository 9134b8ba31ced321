// Holds the rewrite lock of a file, as a rewrite of it would, until it is
// killed: a rewrite started meanwhile waits, so a test can act on it while it
// surely still runs. Prints "held" once the lock is taken.
// Usage: lock_holder FILE
#include <windows.h>

#include <cstdio>
#include <memory>

#include "replace/file/name_resolution.h"

int main(int argc, char* argv[]) {
  if (argc != 2) return 2;
  std::shared_ptr<const remplacer::FileLocation> location;
  remplacer::OwnedFile file;
  remplacer::FileStatus status;
  remplacer::FileLock lock;
  if (remplacer::ResolveName(argv[1], location) != 0 ||
      remplacer::OpenForReading(*location, file) != 0 ||
      remplacer::StatusOf(file.get(), status) != 0 ||
      lock.TryTake(file.get(), status, remplacer::FileLock::Kind::kExclusive) !=
          remplacer::FileLock::Result::kTaken) {
    std::fprintf(stderr, "cannot take the lock of %s\n", argv[1]);
    return 1;
  }
  // The lock is a named mutex: the file itself need not stay open.
  file.Reset();
  std::printf("held\n");
  std::fflush(stdout);
  Sleep(INFINITE);
}
