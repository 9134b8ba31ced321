#include "cli/platform.h"

namespace remplacer::cli {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

const CodePage& ArgumentCodePage() { return CodePage::System(); }

// A terminal shows the locale's character set already.
void PrepareConsole() {}

}  // namespace remplacer::cli
