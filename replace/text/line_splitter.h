#pragma once
// Where lines end.

#include <cstddef>
#include <string_view>

#include "replace/base/byte_scan.h"

namespace remplacer {

// The one place that knows where lines end: CR LF, a lone CR and a lone LF each
// end a line, and a break at the very end of the text adds no empty line. Text
// may come in pieces cut anywhere, even between the CR and the LF of one break.
//
// Example:
//   LineSplitter splitter;
//   std::vector<std::string> lines;
//   std::string line;
//   auto on_text = [&](std::string_view piece) { line += piece; };
//   auto on_break = [&] { lines.push_back(std::exchange(line, {})); };
//   splitter.Feed("un\r", on_text, on_break);
//   splitter.Feed("\ndeux", on_text, on_break);  // this LF ends no second line
//   splitter.Finish(on_break);                    // lines: "un", "deux"
class LineSplitter {
 public:
  // Calls on_text(piece) for the bytes of lines, without breaks, and on_break()
  // where a line ends.
  template <class OnText, class OnBreak>
  void Feed(std::string_view text, OnText&& on_text, OnBreak&& on_break) {
    const char* p = text.data();
    const char* end = p + text.size();
    if (after_cr_ && p != end) {
      if (*p == '\n') ++p;
      after_cr_ = false;
    }
    while (p != end) {
      const char* found = FindLineBreak(p, end);
      if (found != p) {
        on_text(std::string_view(p, static_cast<size_t>(found - p)));
        in_line_ = true;
      }
      if (found == end) return;
      on_break();
      in_line_ = false;
      p = found + 1;
      if (*found == '\r') {
        if (p == end) {
          after_cr_ = true;
        } else if (*p == '\n') {
          ++p;
        }
      }
    }
  }

  // Writes to `out` what Feed would hand on, with each break written as CR LF,
  // and returns the end of what it wrote: the same as
  //   Feed(text, copy_to_out, write_cr_lf_to_out);
  // but several times faster on long text. `out` must have room for
  // 2 * text.size() + kCrLfSlack bytes: a break may take twice its bytes, and
  // bytes are written in blocks.
  char* CopyWithCrLf(std::string_view text, char* out);
  static constexpr size_t kCrLfSlack = 16;

  // Bytes of a line that did not come through Feed (a replacement): whatever
  // follows them is no longer right behind a CR.
  void NoteText() {
    in_line_ = true;
    after_cr_ = false;
  }

  // The text is over: a last line without a break still ends.
  template <class OnBreak>
  void Finish(OnBreak&& on_break) {
    if (in_line_) on_break();
    in_line_ = false;
    after_cr_ = false;
  }

 private:
  bool in_line_ = false;   // bytes of a line not yet ended have come
  bool after_cr_ = false;  // the last byte was a CR: an LF now belongs to it
};

}  // namespace remplacer
