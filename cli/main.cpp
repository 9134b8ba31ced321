// remplacer-cli: the command-line front end, for scripts and files in bulk.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cli/byte_streams.h"
#include "cli/file_listing.h"
#include "cli/filter.h"
#include "cli/interruption.h"
#include "cli/name_list.h"
#include "cli/options.h"
#include "cli/parallel_rewrite.h"
#include "cli/platform.h"
#include "cli/progress.h"
#include "cli/standard_output.h"
#include "replace/messages/failure.h"
#include "replace/messages/shown_name.h"
#include "replace/messages/system_error_text.h"

namespace {

using remplacer::cli::FileResult;

constexpr int kAllDone = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageError = 2;

struct Totals {
  // In a dry run, rewritten and unchanged count what the run would do.
  unsigned long long replacements = 0, rewritten = 0, unchanged = 0, skipped = 0, failed = 0;
  // Rewritten with their LF or lone CR breaks made CR LF.
  unsigned long long breaks_made_crlf = 0;
  // Files a stop signal came before: not begun, left as they were.
  unsigned long long not_begun = 0;
  bool stop_met_a_file = false;  // one was in progress when the stop came
  std::string first_not_begun;
};

// What the stop left undone, once the files in progress have been told of.
void ReportNotBegun(int signal, const Totals& totals) {
  if (totals.not_begun == 1) {
    remplacer::cli::ReportStop(signal, totals.first_not_begun, true);
  } else if (totals.not_begun > 1) {
    remplacer::cli::ReportFilesNotBegun(signal, totals.not_begun);
  }
}

// Where the counts go: standard output, unless it carries the diff.
std::FILE* ReportStream(const remplacer::cli::Options& options) {
  return options.diff ? stderr : stdout;
}

// What became of the file, after its name on its -v line; in a dry run, the
// same in the conditional: what the run would do.
std::string Outcome(const FileResult& result, const remplacer::cli::Options& options) {
  const std::string count = std::to_string(result.replacements) + " remplacement(s)";
  const bool would = options.dry_run;
  switch (result.status) {
    case FileResult::Status::kRewritten:
      // Without -k a file is rewritten for its line breaks alone.
      if (result.replacements == 0 && result.breaks_made_crlf) {
        return count + (would ? ", serait réécrit : ses sauts de ligne deviendraient CR LF"
                              : ", réécrit : ses sauts de ligne deviennent CR LF");
      }
      return count + (would ? ", serait réécrit" : ", réécrit");
    case FileResult::Status::kUnchanged:
      return count + (would ? ", resterait inchangé : le nouveau contenu serait l'ancien, le "
                              "fichier ne serait pas réécrit"
                            : ", inchangé : le nouveau contenu serait l'ancien, le fichier "
                              "n'est pas réécrit");
    case FileResult::Status::kSkipped:
      return "ignoré : " + result.skipped_because;
    default:
      return count;
  }
}

void Report(const FileResult& result, const remplacer::cli::Options& options, Totals& totals) {
  totals.replacements += result.replacements;
  if (result.in_progress_at_stop) {
    totals.stop_met_a_file = true;
    remplacer::cli::ReportStop(remplacer::cli::StopSignal(), result.path,
                               result.status != FileResult::Status::kRewritten);
  }
  switch (result.status) {
    case FileResult::Status::kStopped:
      if (!result.in_progress_at_stop && totals.not_begun++ == 0) {
        totals.first_not_begun = result.path;
      }
      return;
    case FileResult::Status::kRewritten:
      ++totals.rewritten;
      if (result.breaks_made_crlf) ++totals.breaks_made_crlf;
      break;
    case FileResult::Status::kUnchanged:
      ++totals.unchanged;
      break;
    case FileResult::Status::kSkipped:
      ++totals.skipped;
      if (!options.verbose) return;
      break;
    case FileResult::Status::kFailed:
      ++totals.failed;
      std::fflush(stdout);
      std::fprintf(stderr, "remplacer-cli: %s\n", result.failure.c_str());
      return;
  }
  std::fputs(result.diff.c_str(), stdout);
  // A dry run counts, as grep -c does; with -v it tells the rest.
  if (options.verbose) {
    std::fprintf(ReportStream(options), "%s : %s\n", remplacer::ShownName(result.path).c_str(),
                 Outcome(result, options).c_str());
  } else if (options.dry_run) {
    std::fprintf(ReportStream(options), "%s : %llu remplacement(s)\n",
                 remplacer::ShownName(result.path).c_str(),
                 static_cast<unsigned long long>(result.replacements));
  }
}

// Without -v, nothing else would tell that files written with LF breaks now
// have CR LF ones, which every other tool keeps: said once, for the whole run.
void TellBreaksMadeCrLf(const Totals& totals, const remplacer::cli::Options& options) {
  if (options.verbose || options.dry_run || totals.breaks_made_crlf == 0) return;
  std::fflush(stdout);
  std::fprintf(stderr,
               "remplacer-cli: les sauts de ligne LF ou CR de %llu fichier(s) sont devenus CR LF ; "
               "l'option -k les garde tels quels\n",
               totals.breaks_made_crlf);
}

// With -v, the copies that crashed runs left, which this run removed.
void ReportRemovedLeftovers(remplacer::cli::ParallelRewrite& work,
                            const remplacer::cli::Options& options) {
  for (const std::string& path : work.TakeRemovedLeftovers()) {
    if (!options.verbose) continue;
    std::fprintf(ReportStream(options),
                 "%s : copie laissée par une exécution interrompue, supprimée\n",
                 remplacer::ShownName(path).c_str());
  }
}

void PrintTotals(const Totals& totals, const remplacer::cli::Options& options) {
  if (options.dry_run) {
    std::fprintf(ReportStream(options),
                 "Total : %llu remplacement(s), %llu fichier(s) seraient réécrit(s), %llu "
                 "resteraient inchangé(s), %llu ignoré(s), %llu en échec\n",
                 totals.replacements, totals.rewritten, totals.unchanged, totals.skipped,
                 totals.failed);
  } else {
    std::fprintf(ReportStream(options),
                 "Total : %llu remplacement(s), %llu fichier(s) réécrit(s), %llu inchangé(s), "
                 "%llu ignoré(s), %llu en échec\n",
                 totals.replacements, totals.rewritten, totals.unchanged, totals.skipped,
                 totals.failed);
  }
}

// The shell's convention for a program ended by a signal.
int StatusAfterSignal(int signal) { return 128 + signal; }

int Run(const remplacer::cli::Options& options, std::FILE* names) {
  remplacer::cli::CatchStopSignals();
  remplacer::cli::ParallelRewrite work(options);
  std::thread lister([&] {
    const auto take = [&work](remplacer::cli::ListedFile file) { work.Add(std::move(file)); };
    try {
      remplacer::WithOutOfMemoryFailure([&] {
        remplacer::cli::ListFiles(options, names, take, [&work] { work.LetOpenFilesGo(); });
      });
    } catch (const remplacer::Failure& failure) {
      // The files listed so far are done; where the listing stopped is unknown.
      take({{}, failure.what() + std::string(" : la liste des fichiers s'arrête là")});
    }
    work.Close();
  });
  remplacer::cli::ProgressLine progress;
  Totals totals;
  FileResult result;
  for (bool finished = false; !finished;) {
    if (work.Next(result, std::chrono::milliseconds(100), finished)) {
      progress.Clear();
      ReportRemovedLeftovers(work, options);
      Report(result, options, totals);
      remplacer::cli::NoteOutputError();
      // Nobody reads the report any more: stop as for Ctrl-C, leaving no file half-done.
      if (remplacer::cli::OutputClosed() && remplacer::cli::StopSignal() == 0) {
        remplacer::cli::RecordStop(remplacer::cli::kOutputClosed);
      }
    }
    progress.Update(work.counters());
  }
  lister.join();
  progress.Clear();
  ReportRemovedLeftovers(work, options);
  if (options.verbose) PrintTotals(totals, options);
  // A stop that came once every file was done interrupted nothing.
  if (int signal = remplacer::cli::StopSignal();
      signal != 0 && (totals.stop_met_a_file || totals.not_begun > 0)) {
    ReportNotBegun(signal, totals);
    return StatusAfterSignal(signal);
  }
  // After a stop, what it left undone is the last word.
  TellBreaksMadeCrLf(totals, options);
  // A report that was lost is a failure, not a success.
  if (int error = remplacer::cli::OutputError()) {
    std::fprintf(stderr, "remplacer-cli: impossible d'écrire sur la sortie standard : %s\n",
                 remplacer::SystemErrorText(error).c_str());
    return kSomeFailed;
  }
  return totals.failed > 0 ? kSomeFailed : kAllDone;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  remplacer::cli::PrepareConsole();
  // getopt_long reads an argv; on Windows it is rebuilt from the wide arguments.
  std::vector<std::string> arguments = remplacer::cli::ProgramArguments(argc, argv);
  std::vector<char*> argument_pointers = {argv[0]};
  for (std::string& argument : arguments) argument_pointers.push_back(argument.data());
  argument_pointers.push_back(nullptr);
  remplacer::cli::Options options;
  try {
    options = remplacer::cli::ParseOptions(static_cast<int>(argument_pointers.size() - 1),
                                           argument_pointers.data());
  } catch (const remplacer::cli::UsageError& error) {
    if (*error.what() != '\0') std::fprintf(stderr, "remplacer-cli: %s\n", error.what());
    std::fputs("Essayez « remplacer-cli --help ».\n", stderr);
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
  if (options.filter) return remplacer::cli::RunFilter(options);
  // The diff shows the files' own line breaks.
  if (options.diff) remplacer::cli::PassBytesThrough(stdout);
  std::FILE* names = nullptr;
  if (options.files0_from) {
    names = remplacer::cli::OpenNameList(*options.files0_from);
    if (names == nullptr) {
      std::fprintf(stderr, "remplacer-cli: %s\n",
                   remplacer::OpenFailure(*options.files0_from, errno).what());
      return kUsageError;
    }
  }
  int status = Run(options, names);
  if (names != nullptr && names != stdin) std::fclose(names);
  return status;
}
