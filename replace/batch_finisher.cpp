#include "replace/batch_finisher.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "replace/base/system_file.h"
#include "replace/batch/helper_threads.h"
#include "replace/batch/usable_cores.h"
#include "replace/file/file_rewrite.h"
#include "replace/messages/failure.h"

namespace remplacer {

bool ReplacementsFinishTogether() { return FileSystemsFlushAtOnce(); }

namespace {

// Threads besides the caller's for the renames and the hand-overs of a turn.
// In one folder the renames take the folder's lock one at a time, but letting
// files go mostly waits for the disk (to free the old contents, which a disk
// mounted with `discard` is told of at once): a few threads, more where there
// are cores to spare. On 15 cores, 7 did better than 3 where the disk is told
// of freed blocks at once, and as well on a journaled disk; held to 2 of those
// cores, 1 did as well as 3 on the journaled disk, and better than none.
unsigned PlacingHelpers() { return std::clamp(UsableCores() / 2, 1u, 7u); }

// Renames in one folder of a batch from which on they are made in turn.
constexpr size_t kRenamedInTurnFrom = 256;

// The indices of `batch`'s files to be renamed, in groups each made by one
// thread: the files of a folder that has many in the batch, one group; every
// other file, a group of its own.
std::vector<std::vector<size_t>> RenameGroups(const std::vector<PreparedReplacement*>& batch) {
  std::unordered_map<const void*, std::vector<size_t>> by_folder;
  for (size_t i = 0; i < batch.size(); ++i) {
    const void* key = batch[i]->rewrite ? batch[i]->rewrite->target().folder_key() : nullptr;
    by_folder[key].push_back(i);
  }
  std::vector<std::vector<size_t>> groups;
  for (auto& [folder, files] : by_folder) {
    if (files.size() >= kRenamedInTurnFrom) {
      groups.push_back(std::move(files));
      continue;
    }
    for (size_t each : files) groups.push_back({each});
  }
  return groups;
}

}  // namespace

// One more thread for the flush, which mostly waits for the disk.
BatchFinisher::BatchFinisher(const ReplaceOptions& options)
    : options_(options), helpers_(std::make_unique<HelperThreads>(1 + PlacingHelpers())) {}

BatchFinisher::~BatchFinisher() = default;

void BatchFinisher::Add(std::vector<PreparedReplacement*> batch,
                        std::vector<FinishedReplacement>& done) {
  done.clear();
  Turn(std::move(batch), done);
}

void BatchFinisher::Finish(std::vector<FinishedReplacement>& done) {
  done.clear();
  while (!flushed_.empty() || !placed_.empty() || !durable_.empty()) Turn({}, done);
}

void BatchFinisher::Turn(std::vector<PreparedReplacement*> batch,
                         std::vector<FinishedReplacement>& done) {
  // What the disk is owed: this batch's new contents, and the last turn's
  // renames, all made before the flush begins. A file unchanged, cancelled or
  // failed has no rewrite left.
  std::vector<FileRewrite*> owing;
  for (const FinishedReplacement& each : placed_) {
    if (each.prepared->rewrite) owing.push_back(each.prepared->rewrite.get());
  }
  for (PreparedReplacement* each : batch) {
    if (each->rewrite) owing.push_back(each->rewrite.get());
  }
  // The flush, the renames and the hand-overs each touch files of their own,
  // and the last two go on while the disk takes the first.
  const auto began = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration spacing{};
  if (!owing.empty()) {
    helpers_->Start([&owing, &spacing] { spacing = FileRewrite::FlushTogether(owing); });
  }
  std::vector<FinishedReplacement> placing(flushed_.size());
  const auto place = [&](size_t i) {
    placing[i].prepared = flushed_[i];
    try {
      WithOutOfMemoryFailure([&] {
        PutReplacementInPlace(*flushed_[i], options_, FileRewrite::FolderFlush::kWithTheBatch);
      });
    } catch (...) {
      placing[i].failure = std::current_exception();
      flushed_[i]->rewrite.reset();  // the file keeps its old content, or the copy is named
    }
  };
  // Renamed two turns ago, their renames taken to disk by the last flush: the
  // locks go (and with the last name of each old content, the content: work
  // for the file system).
  const auto let_go = [this](size_t i) {
    FinishedReplacement& each = durable_[i];
    each.prepared->rewrite.reset();
    each.prepared->source.reset();
    each.outcome = each.prepared->outcome;
  };
  // A rename holds its folder's lock: where a batch has many in one folder,
  // they are taken in turn by one thread, since more would only spin on that
  // lock (on 100,000 files in one folder, most of the system's time went so).
  // Fewer are spread, as is letting go, which takes no folder's lock: on a
  // tree of small folders, btrfs and xfs renamed faster so.
  const std::vector<std::vector<size_t>> by_folder = RenameGroups(flushed_);
  helpers_->ForEach(by_folder.size() + durable_.size(), [&](size_t i) {
    if (i >= by_folder.size()) return let_go(i - by_folder.size());
    for (size_t each : by_folder[i]) place(each);
  });
  helpers_->Wait();
  gather_until_ = began + spacing;
  done.insert(done.end(), durable_.begin(), durable_.end());
  durable_ = std::move(placed_);
  placed_ = std::move(placing);
  flushed_ = std::move(batch);
}

}  // namespace remplacer
