#include "replace/replace_in_file.h"

#include <cerrno>
#include <new>
#include <optional>

#include "replace/failure.h"
#include "replace/file_rewrite.h"
#include "replace/file_source.h"
#include "replace/line_writer.h"
#include "replace/matcher.h"
#include "replace/text_reader.h"

namespace remplacer {

ReplaceOutcome ReplaceInFile(const std::string& path, std::string_view find,
                             std::string_view replacement, const ReplaceOptions& options) try {
  std::string target = RewriteTarget(path);
  if (target.empty()) throw OpenFailure(path, errno);
  FileSource source(target, path);
  std::optional<FileRewrite> rewrite;
  if (!options.dry_run) {
    rewrite.emplace(target, &source.info(), path);
    source.DropCacheBehind();
  }

  Matcher matcher(find, replacement, *options.code_page);
  TextReader reader(source, options.read_size, matcher.min_piece());
  LineWriter writer(rewrite ? &*rewrite : nullptr);
  const auto total = static_cast<uint64_t>(source.info().st_size);
  std::string_view text;
  bool at_end = false;
  while (reader.Next(text, at_end)) {
    reader.Consume(matcher.Rewrite(text, at_end, writer));
    if (options.cancelled && options.cancelled()) return {matcher.replacements(), true};
    if (options.progress) options.progress(source.bytes_read(), total);
  }
  writer.Finish();
  if (rewrite) {
    if (options.committing) options.committing();
    rewrite->Commit();
  }
  return {matcher.replacements(), false};
} catch (const std::bad_alloc&) {
  throw OutOfMemoryFailure();
}

}  // namespace remplacer
