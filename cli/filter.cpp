/*
 * Streams standard input through ReplaceInStream to standard output, using two adapters over C
 * streams that throw on errors; RunFilter turns a Failure into a message and exit status 1.
 */
#include "cli/filter.h"

#include <cerrno>
#include <cstdio>

#include "cli/byte_streams.h"
#include "cli/replace_settings.h"
#include "replace/messages/failure.h"
#include "replace/replace_in_file.h"

namespace remplacer::cli {
namespace {

class StandardInput final : public ByteSource {
 public:
  size_t Read(char* buffer, size_t size) override {
    const size_t got = std::fread(buffer, 1, size, stdin);
    // Bytes read before an error are handed on first; only an empty read is checked, and at plain
    // end of input it returns 0.
    if (got == 0 && std::ferror(stdin)) {
      throw Failure({.kind = FailureKind::kReadStandardInput, .system_error = errno});
    }
    return got;
  }
};

class StandardOutput final : public ByteSink {
 public:
  void Write(const char* data, size_t size) override {
    if (std::fwrite(data, 1, size, stdout) != size) throw WriteFailure();
  }
};

}  // namespace

int RunFilter(const Options& options) {
  PassBytesThrough(stdin);
  PassBytesThrough(stdout);
  const ReplaceOptions settings = ReplaceSettings(options);
  StandardInput input;
  StandardOutput output;
  try {
    const ReplaceOutcome outcome =
        ReplaceInStream(input, output, options.find, options.replacement, settings);
    // fwrite may have only filled the buffer, so a full disk can first show here, before success
    // is reported.
    if (std::fflush(stdout) != 0) throw WriteFailure();
    // Standard output carries the text, unless nothing is written.
    if (options.dry_run || options.verbose) {
      std::fprintf(options.dry_run ? stdout : stderr, "- : %llu remplacement(s)\n",
                   static_cast<unsigned long long>(outcome.replacements));
    }
    return 0;
  } catch (const Failure& failure) {
    // Text still buffered goes out ahead of the message.
    std::fflush(stdout);
    std::fprintf(stderr, "remplacer-cli: %s\n", failure.what());
    return 1;
  }
}

}  // namespace remplacer::cli
