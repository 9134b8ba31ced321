#include "replace/replace_in_file.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

#include "replace/change_detector.h"
#include "replace/failure.h"
#include "replace/file_source.h"
#include "replace/line_writer.h"
#include "replace/matcher.h"
#include "replace/system_file.h"
#include "replace/text_reader.h"
#include "replace/text_validity.h"

namespace remplacer {
namespace {

// Counts the bytes on their way to the sink.
class CountingSink final : public ByteSink {
 public:
  explicit CountingSink(ByteSink& sink) : sink_(sink) {}
  void Write(const char* data, size_t size) override {
    sink_.Write(data, size);
    count_ += size;
  }
  uint64_t count() const { return count_; }

 private:
  ByteSink& sink_;
  uint64_t count_ = 0;
};

// The rewrite's one loop: from `source` to `sink` (nowhere when null), with
// buffers in proportion to `size`, the bytes expected. `after_block` is called
// after each block. Returns false when `options.cancelled` stopped it.
bool RewriteText(ByteSource& source, ByteSink* sink, uint64_t size, std::string_view find,
                 std::string_view replacement, const ReplaceOptions& options, ReplaceMemory& memory,
                 const std::function<void()>& after_block, uint64_t& replacements) {
  Matcher matcher(find, replacement, *options.code_page, options.match_rule);
  // A small file is read in one go and written in one piece.
  TextReader reader(source, static_cast<size_t>(std::min<uint64_t>(options.read_size, size + 1)),
                    matcher.min_piece(), &memory.input);
  LineWriter writer(sink, options.keep_line_breaks ? LineBreaks::kKeep : LineBreaks::kCrLf,
                    &memory.output,
                    static_cast<size_t>(std::min<uint64_t>(2 * size + 2, LineWriter::kCapacity)));
  std::string_view text;
  bool at_end = false;
  while (reader.Next(text, at_end)) {
    reader.Consume(matcher.Rewrite(text, at_end, writer));
    replacements = matcher.replacements();
    if (options.cancelled && options.cancelled()) return false;
    after_block();
  }
  writer.Finish();
  replacements = matcher.replacements();
  return true;
}

PreparedReplacement Prepare(const std::string& path, std::string_view find,
                            std::string_view replacement, const ReplaceOptions& options) {
  EnsureValidTexts(find, replacement, *options.code_page);
  std::shared_ptr<const FileLocation> target;
  if (int error = LocateFile(path, options.follow_links, target)) throw OpenFailure(path, error);
  PreparedReplacement prepared;
  prepared.source = std::make_unique<FileSource>(target, path);
  FileSource& source = *prepared.source;
  using LockKind = FileSource::LockKind;
  if (!source.Lock(options.dry_run ? LockKind::kShared : LockKind::kExclusive, options.cancelled,
                   options.waiting)) {
    prepared.outcome.cancelled = true;
    return prepared;
  }
  ReplaceMemory own_memory;
  ReplaceMemory& memory = options.memory != nullptr ? *options.memory : own_memory;
  std::optional<ChangeDetector> detector;
  std::optional<CountingSink> counter;
  if (!options.dry_run) {
    prepared.rewrite = std::make_unique<FileRewrite>(target, &source.status(), path);
    detector.emplace(source, *prepared.rewrite, memory.original);
    counter.emplace(*detector);
  }

  const uint64_t total = source.status().size;
  const bool finished = RewriteText(
      source, counter ? &*counter : nullptr, total, find, replacement, options, memory,
      [&] {
        if (options.progress) options.progress(source.bytes_read(), total);
      },
      prepared.outcome.replacements);
  if (!finished) {
    prepared.outcome.cancelled = true;
    prepared.rewrite.reset();
    return prepared;
  }
  source.FinishReading();
  if (detector && detector->Unchanged()) {
    prepared.outcome.unchanged = true;
    prepared.rewrite.reset();
  }
  if (counter) prepared.new_size = counter->count();
  if (prepared.rewrite) prepared.rewrite->Flush();
  return prepared;
}

}  // namespace

PreparedReplacement PrepareReplaceInFile(const std::string& path, std::string_view find,
                                         std::string_view replacement,
                                         const ReplaceOptions& options) {
  return WithOutOfMemoryFailure([&] { return Prepare(path, find, replacement, options); });
}

ReplaceOutcome FinishReplaceInFile(PreparedReplacement& prepared, const ReplaceOptions& options) {
  if (prepared.rewrite) {
    // The last moment at which a cancel leaves the file untouched.
    if (options.cancelled && options.cancelled()) {
      prepared.outcome.cancelled = true;
    } else {
      if (options.committing) options.committing();
      prepared.rewrite->Commit();
    }
    prepared.rewrite.reset();
  }
  prepared.source.reset();  // lets the lock go
  return prepared.outcome;
}

ReplaceOutcome ReplaceInStream(ByteSource& source, ByteSink& sink, std::string_view find,
                               std::string_view replacement, const ReplaceOptions& options) {
  return WithOutOfMemoryFailure([&] {
    EnsureValidTexts(find, replacement, *options.code_page);
    ReplaceMemory own_memory;
    ReplaceMemory& memory = options.memory != nullptr ? *options.memory : own_memory;
    ReplaceOutcome outcome;
    // The stream's length is unknown: full-sized blocks.
    outcome.cancelled = !RewriteText(
        source, options.dry_run ? nullptr : &sink, std::numeric_limits<uint32_t>::max(), find,
        replacement, options, memory, [] {}, outcome.replacements);
    return outcome;
  });
}

ReplaceOutcome ReplaceInFile(const std::string& path, std::string_view find,
                             std::string_view replacement, const ReplaceOptions& options) {
  PreparedReplacement prepared = PrepareReplaceInFile(path, find, replacement, options);
  return FinishReplaceInFile(prepared, options);
}

}  // namespace remplacer
