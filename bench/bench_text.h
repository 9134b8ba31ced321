#pragma once

#include <string>

namespace remplacer::bench {

// About `size` bytes of C-header-like text, the same on every run, with lines
// ended by `line_break`.
inline std::string HeaderText(size_t size, const std::string& line_break = "\n") {
  static const char* const kLines[] = {
      "extern int printf (const char *__restrict __format, ...);",
      "/* Write formatted output to STREAM.  */",
      "#define __need_size_t",
      "typedef struct _IO_FILE FILE;",
      "extern FILE *stdin;\t\t/* Standard input stream.  */",
      "static __inline int __bswap_32 (unsigned int __x) { return __builtin_bswap32 (__x); }",
      "",
      "#endif /* stdio.h */",
      "  unsigned long int __val[(1024 / (8 * sizeof (unsigned long int)))];",
      "EXTERN_C_BEGIN",
  };
  std::string text;
  text.reserve(size + 128);
  for (size_t i = 0; text.size() < size; ++i) {
    text += kLines[(i * 7) % (sizeof kLines / sizeof kLines[0])];
    text += line_break;
  }
  return text;
}

}  // namespace remplacer::bench
