/*
 * Computes the diff of a rewrite without changing the file: the whole text is read into memory,
 * run through ReplaceInStream between an in-memory source and sink, and compared with the result.
 * Both texts are held at once, so memory use grows with the file.
 */
#include "cli/file_diff.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "cli/unified_diff.h"
#include "replace/failure.h"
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

std::string DiffOfRewrite(const std::string& path, const Options& options) {
  // Names are UTF-8 on Windows and bytes on Unix; either way they pass unchanged.
  std::ifstream file(std::filesystem::path(std::u8string(path.begin(), path.end())),
                     std::ios::binary);
  if (!file) throw OpenFailure(path, errno);
  std::ostringstream read;
  // An empty file inserts nothing and sets read's failbit, yet str() still gives the empty text
  // that is wanted.
  read << file.rdbuf();
  const std::string old_text = std::move(read).str();
  ReplaceOptions settings;
  settings.code_page = options.code_page;
  settings.keep_line_breaks = options.keep_line_breaks;
  settings.match_rule = options.whole_words ? MatchRule::kWholeWord : MatchRule::kAnywhere;
  TextSource source(old_text);
  TextSink sink;
  ReplaceInStream(source, sink, options.find, options.replacement, settings);
  return UnifiedDiff(path, old_text, sink.text, options.keep_line_breaks);
}

}  // namespace remplacer::cli
