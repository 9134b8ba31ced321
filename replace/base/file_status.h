#pragma once
// What the rewrite needs to know of a file, the same on every system.

#include <cstdint>

namespace remplacer {

struct FileStatus {
  enum class Type { kRegular, kFolder, kOther };
  Type type = Type::kOther;
  // Together they name one file whatever its names: a device and inode on
  // Unix, a volume and file index on Windows.
  uint64_t volume = 0;
  uint64_t id = 0;
  uint64_t size = 0;
  // Last write of the content, and last change of content or status, in the
  // system's own ticks; only ever compared with each other.
  int64_t modified = 0;
  int64_t changed = 0;
  uint64_t links = 1;  // names the file has (hard links)
  // Its owner's user number on Unix; 0 on Windows, whose rule for walking
  // another user's folders is its own.
  uint32_t owner = 0;
};

inline bool SameFile(const FileStatus& a, const FileStatus& b) {
  return a.volume == b.volume && a.id == b.id;
}

// The same file, and nothing written to it or changed about it in between.
inline bool Untouched(const FileStatus& before, const FileStatus& now) {
  return SameFile(before, now) && before.size == now.size && before.modified == now.modified &&
         before.changed == now.changed;
}

}  // namespace remplacer
