#include "cli/standard_output.h"

#include <cstdio>

#include "cli/platform.h"

namespace remplacer::cli {
namespace {

int g_error = 0;

}  // namespace

void NoteOutputError() {
  // The failed write's own error is still there only right after it.
  if (g_error == 0 && std::ferror(stdout)) g_error = LastOutputError();
}

bool OutputClosed() { return g_error != 0 && ReaderGone(g_error); }

int OutputError() {
  if (std::fflush(stdout) != 0) NoteOutputError();
  return g_error;
}

}  // namespace remplacer::cli
