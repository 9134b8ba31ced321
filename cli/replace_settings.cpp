/*
 * Turns the parsed options into a fresh ReplaceOptions by plain assignment, checking none of them;
 * the whole_words flag picks between two match rules.
 */
#include "cli/replace_settings.h"

namespace remplacer::cli {

ReplaceOptions ReplaceSettings(const Options& options) {
  ReplaceOptions settings;
  settings.code_page = options.code_page;
  settings.match_rule = options.whole_words ? MatchRule::kWholeWord : MatchRule::kAnywhere;
  settings.keep_line_breaks = options.keep_line_breaks;
  settings.dry_run = options.dry_run;
  settings.backup_suffix = options.backup_suffix;
  settings.longest_lock_wait = options.lock_wait;
  return settings;
}

}  // namespace remplacer::cli
