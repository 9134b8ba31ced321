// remplacer-cli: the command-line front end, for scripts and files in bulk.
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/platform.h"
#include "cli/progress.h"
#include "replace/failure.h"
#include "replace/replace_in_file.h"

namespace {

constexpr int kAllDone = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageError = 2;

int Run(const remplacer::cli::Options& options) {
  int status = kAllDone;
  for (const std::string& file : options.files) {
    try {
      remplacer::cli::ProgressLine progress(file);
      remplacer::ReplaceOptions settings;
      settings.code_page = options.code_page;
      settings.dry_run = options.dry_run;
      settings.progress = [&progress](uint64_t done, uint64_t total) {
        progress.Report(done, total);
      };
      auto outcome = remplacer::ReplaceInFile(file, options.find, options.replacement, settings);
      if (options.verbose || options.dry_run) {
        std::printf("%s : %llu remplacement(s)\n", file.c_str(),
                    static_cast<unsigned long long>(outcome.replacements));
      }
    } catch (const remplacer::Failure& failure) {
      std::fflush(stdout);
      std::fprintf(stderr, "remplacer-cli: %s\n", failure.what());
      status = kSomeFailed;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  remplacer::cli::PrepareConsole();
  std::vector<std::string> arguments = remplacer::cli::ProgramArguments(argc, argv);
  remplacer::cli::Options options;
  try {
    options = remplacer::cli::ParseOptions(arguments);
  } catch (const remplacer::cli::UsageError& error) {
    std::fprintf(stderr, "remplacer-cli: %s\nEssayez « remplacer-cli --help ».\n",
                 error.message.c_str());
    return kUsageError;
  }
  if (options.help) {
    std::fputs(remplacer::cli::kHelpText, stdout);
    return kAllDone;
  }
  if (options.version) {
    std::puts("remplacer-cli " REMPLACER_VERSION);
    return kAllDone;
  }
  return Run(options);
}
