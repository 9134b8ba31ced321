/*
 * Turns a text file into a list of lines and back, using the program's own reader, splitter,
 * writer and rewrite. Both public calls run their worker inside WithOutOfMemoryFailure. Reading
 * keeps the whole file in memory; writing goes through a FileRewrite that takes effect at its
 * commit.
 */
#include "tests/replace_testing/line_file.h"

#include "replace/base/system_file.h"
#include "replace/file/file_rewrite.h"
#include "replace/file/file_source.h"
#include "replace/file/name_resolution.h"
#include "replace/messages/failure.h"
#include "replace/text/line_splitter.h"
#include "replace/text/line_writer.h"
#include "replace/text/text_reader.h"

namespace remplacer {

namespace {

LineList ReadAllLines(const std::string& path) {
  std::shared_ptr<const FileLocation> location;
  if (int error = ResolveName(path, location)) throw OpenFailure(path, error);
  FileSource source(location, path);
  TextReader reader(source, 1 << 20, 1);
  LineSplitter splitter;
  LineList lines;
  std::string line;
  // A line can arrive in several pieces, so they are joined here until the break: "ab" then "c"
  // gives "abc".
  auto on_text = [&line](std::string_view piece) { line += piece; };
  auto on_break = [&lines, &line] {
    lines.push_back(std::move(line));
    // A moved-from string has an unspecified value, so it is emptied before the next line is
    // gathered.
    line.clear();
  };
  std::string_view text;
  bool at_end = false;
  while (reader.Next(text, at_end)) {
    splitter.Feed(text, on_text, on_break);
    reader.Consume(text.size());
  }
  // Ends a last line that has no break of its own.
  splitter.Finish(on_break);
  return lines;
}

void WriteAllLines(const std::string& path, const LineList& lines) {
  bool exists = false;
  const std::shared_ptr<const FileLocation> target = RewriteLocation(path, exists, CreateFailure);
  FileStatus original;
  if (exists) {
    if (int error = StatusAt(*target, original)) throw CreateFailure(path, error);
    if (original.type == FileStatus::Type::kFolder) throw FolderFailure(path);
    if (original.type != FileStatus::Type::kRegular) throw NotRegularFileFailure(path);
  }
  // A null status tells the rewrite that there is no original file.
  FileRewrite rewrite(target, exists ? &original : nullptr, path);
  LineWriter writer(&rewrite);
  for (const std::string& line : lines) writer.Line(line);
  writer.Finish();
  rewrite.Commit();
}

}  // namespace

LineList ReadLines(const std::string& path) {
  return WithOutOfMemoryFailure([&] { return ReadAllLines(path); });
}

void WriteLines(const std::string& path, const LineList& lines) {
  WithOutOfMemoryFailure([&] { WriteAllLines(path, lines); });
}

}  // namespace remplacer
