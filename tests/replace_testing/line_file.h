#pragma once
// A text file read and written as whole lines.

#include <string>

#include "tests/replace_testing/line_list.h"

namespace remplacer {

// The file's lines: CR LF, a lone CR and a lone LF each end a line, and a break
// at the very end adds no empty line. Throws Failure.
LineList ReadLines(const std::string& path);

// Replaces the file's content with the lines, each followed by CR LF, creating
// the file if needed. The old content stays whole until the new one is complete.
// Throws Failure.
void WriteLines(const std::string& path, const LineList& lines);

}  // namespace remplacer
