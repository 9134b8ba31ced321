/*
 * Compares the new content with the old file as it arrives, keeping only a count of matching
 * bytes. The first mismatch sets a flag that is never cleared, replays that many old bytes into
 * the rewrite, and lets later writes straight through. Finish catches content that merely stops
 * early, which no comparison in Write can notice.
 */
#include "replace/file/change_detector.h"

#include <algorithm>
#include <cstring>

#include "replace/messages/failure.h"

namespace remplacer {

ChangeDetector::ChangeDetector(FileSource& original, ByteSink& rewrite, ReusableBuffer& scratch)
    : original_(original), rewrite_(rewrite), scratch_(scratch) {}

void ChangeDetector::Write(const char* data, size_t size) {
  if (!changed_ && SameAsOriginal(data, size)) {
    held_back_ += size;
    return;
  }
  // held_back_ does not yet count this write, even if its first chunks matched, so the replay ends
  // exactly where these bytes begin.
  if (!changed_) StartChange();
  rewrite_.Write(data, size);
}

void ChangeDetector::Finish() {
  if (!changed_ && held_back_ != original_.status().size) StartChange();
}

void ChangeDetector::StartChange() {
  changed_ = true;
  // The file is going to be replaced: its pages need not stay cached.
  original_.DropCacheBehind();
  PassOnHeldBack();
}

bool ChangeDetector::Unchanged() const {
  return !changed_ && held_back_ == original_.status().size;
}

bool ChangeDetector::SameAsOriginal(const char* data, size_t size) {
  // Past the old end, no read is needed: 90 held back plus 20 exceeds a size of 100.
  if (held_back_ + size > original_.status().size) return false;
  char* old = scratch_.Reserve(std::min(size, kChunk));
  for (size_t done = 0; done < size;) {
    size_t part = std::min(size - done, kChunk);
    if (original_.ReadAt(held_back_ + done, old, part) != part ||
        std::memcmp(old, data + done, part) != 0) {
      return false;
    }
    done += part;
  }
  return true;
}

void ChangeDetector::PassOnHeldBack() {
  char* old = scratch_.Reserve(static_cast<size_t>(std::min<uint64_t>(held_back_, kChunk)));
  for (uint64_t done = 0; done < held_back_;) {
    size_t part = static_cast<size_t>(std::min<uint64_t>(held_back_ - done, kChunk));
    if (original_.ReadAt(done, old, part) != part) {
      // The file shrank while it was being read: what was held back is gone.
      throw ModifiedFailure(original_.shown_path());
    }
    rewrite_.Write(old, part);
    done += part;
  }
}

}  // namespace remplacer
