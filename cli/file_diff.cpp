#include "cli/file_diff.h"

#include <cstring>
#include <memory>
#include <utility>

#include "cli/replace_settings.h"
#include "cli/unified_diff.h"
#include "replace/file/file_source.h"
#include "replace/messages/failure.h"
#include "replace/replace_in_file.h"

namespace remplacer::cli {
namespace {

class TextSource final : public ByteSource {
 public:
  explicit TextSource(std::string_view text) : text_(text) {}
  size_t Read(char* buffer, size_t size) override {
    // Once text_ is used up, each further call returns 0 and leaves the buffer alone.
    const size_t taken = std::min(size, text_.size());
    std::memcpy(buffer, text_.data(), taken);
    text_.remove_prefix(taken);
    return taken;
  }

 private:
  std::string_view text_;
};

class TextSink final : public ByteSink {
 public:
  void Write(const char* data, size_t size) override { text.append(data, size); }
  std::string text;
};

}  // namespace

std::string DiffOfRewrite(const FileLocation& location, const std::string& path,
                          const Options& options) {
  // The file the count read, where the listing found it: its path is not
  // looked up again.
  FileSource file(std::make_shared<const FileLocation>(location), path);
  std::string old_text;
  char buffer[1 << 16];
  while (const size_t got = file.Read(buffer, sizeof buffer)) old_text.append(buffer, got);
  ReplaceOptions settings = ReplaceSettings(options);
  // The diff is of a dry run, but needs the new text a dry run would not write.
  settings.dry_run = false;
  TextSource source(old_text);
  TextSink sink;
  ReplaceInStream(source, sink, options.find, options.replacement, settings);
  return UnifiedDiff(path, old_text, sink.text, options.keep_line_breaks);
}

}  // namespace remplacer::cli
