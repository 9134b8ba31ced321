#pragma once

#include <string>
#include <vector>

#include "replace/code_page.h"

namespace remplacer::cli {

struct Options {
  const CodePage* code_page = nullptr;
  std::string find;         // in the code page
  std::string replacement;  // in the code page
  std::vector<std::string> files;
  bool dry_run = false;
  bool verbose = false;
  bool help = false;
  bool version = false;
};

// A command line that cannot be carried out; the message says why, in French.
struct UsageError {
  std::string message;
};

// Reads the arguments (without the program name). FIND and REPLACEMENT are taken
// in the locale's character set and converted to the code page. Throws UsageError.
Options ParseOptions(const std::vector<std::string>& arguments);

extern const char kHelpText[];

}  // namespace remplacer::cli
