/*
 * Loads a file into memory as a list of lines without their breaks, and writes such a list back
 * through a rewrite that is committed last.
 */
#include "replace/line_file.h"

#include <cerrno>
#include <new>

#include "replace/failure.h"
#include "replace/file_rewrite.h"
#include "replace/file_source.h"
#include "replace/line_reader.h"
#include "replace/line_writer.h"

namespace remplacer {

LineList ReadLines(const std::string& path) try {
  FileSource source(path, path);
  LineReader reader(source, 1 << 20, 1);
  LineList lines;
  std::string line;
  LineChunk chunk;
  while (reader.Next(chunk)) {
    // Copy the bytes before the next call to Next, which may move the buffer they point into. A
    // line longer than the buffer gathers here over several rounds.
    line.append(chunk.bytes);
    reader.Consume(chunk.bytes.size());
    if (chunk.line_ends) {
      lines.push_back(std::move(line));
      // A moved-from string has unspecified contents, so empty it before reuse.
      line.clear();
    }
  }
  return lines;
} catch (const std::bad_alloc&) {
  throw OutOfMemoryFailure();
}

void WriteLines(const std::string& path, const LineList& lines) try {
  std::string target = RewriteTarget(path);
  struct stat original {};
  bool exists = !target.empty();
  if (!exists) {
    // An empty target is an error unless errno says the path does not exist.
    if (errno != ENOENT) throw CreateFailure(path, errno);
    target = path;  // a new file
  } else if (stat(target.c_str(), &original) != 0) {
    throw CreateFailure(path, errno);
  } else if (S_ISDIR(original.st_mode)) {
    throw FolderFailure(path);
  } else if (!S_ISREG(original.st_mode)) {
    throw NotRegularFileFailure(path);
  }
  FileRewrite rewrite(target, exists ? &original : nullptr, path);
  LineWriter writer(&rewrite);
  for (const std::string& line : lines) {
    writer.pending() += line;
    writer.EndLine();
  }
  writer.Flush();
  // Reached only if no write above threw.
  rewrite.Commit();
} catch (const std::bad_alloc&) {
  throw OutOfMemoryFailure();
}

}  // namespace remplacer
