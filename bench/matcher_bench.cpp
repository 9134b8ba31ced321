/*
 * Measures how many bytes a second the matcher rewrites, over texts, code pages and match rules
 * that stress it differently. Most cases build a text of about 16 MiB and hand it to
 * RewriteBlocks, which feeds it to a Matcher block by block into a sink that keeps nothing. The
 * last case times ReplaceAllIgnoreCase on one short line instead.
 */
#include <benchmark/benchmark.h>

#include "bench/bench_text.h"
#include "replace/text/matcher.h"
#include "tests/replace_testing/replace_all_ignore_case.h"

namespace remplacer::bench {
namespace {

// Drops the rewritten text, so that only the matcher is measured.
class NullSink final : public MatchSink {
 public:
  void Text(std::string_view text) override { benchmark::DoNotOptimize(text.data()); }
  void Replacement(std::string_view text) override { benchmark::DoNotOptimize(text.data()); }
};

void RewriteBlocks(benchmark::State& state, const std::string& text, const char* find,
                   const char* code_page, MatchRule rule = MatchRule::kAnywhere) {
  const CodePage& page = CodePage::Named(code_page);
  NullSink sink;
  for (auto _ : state) {
    // A new matcher for each pass, so its construction is timed too, while the text was built
    // before the loop and is not.
    Matcher matcher(find, "EXTERNE", page, rule);
    std::string_view rest = text;
    while (!rest.empty()) {
      std::string_view block = rest.substr(0, 1 << 20);
      // The flag is true only for the block that reaches the end of the text. Rewrite may use less
      // than it was given: if it leaves 6 bytes of a block, the next block starts with those 6.
      size_t used = matcher.Rewrite(block, block.size() == rest.size(), sink);
      rest.remove_prefix(used);
    }
    benchmark::DoNotOptimize(matcher.replacements());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The header text is plain ASCII, the same bytes in each code page used here, so these cases
// differ by the page and the rule alone.
void BM_HeadersWindows1252(benchmark::State& state) {
  RewriteBlocks(state, HeaderText(16 << 20), "extern", "windows-1252");
}
void BM_HeadersUtf8(benchmark::State& state) {
  RewriteBlocks(state, HeaderText(16 << 20), "extern", "UTF-8");
}
void BM_HeadersShiftJis(benchmark::State& state) {
  RewriteBlocks(state, HeaderText(16 << 20), "extern", "Shift_JIS");
}
void BM_FrenchUtf8(benchmark::State& state) {
  std::string text;
  while (text.size() < (16 << 20)) text += "L'été dernier, l'élève ÉTAIT à la fête de Noël. ";
  RewriteBlocks(state, text, "été", "UTF-8");
}
// Whole words (-w): the same texts, each place found looked at on both sides.
void BM_HeadersUtf8WholeWords(benchmark::State& state) {
  RewriteBlocks(state, HeaderText(16 << 20), "extern", "UTF-8", MatchRule::kWholeWord);
}
void BM_HeadersShiftJisWholeWords(benchmark::State& state) {
  RewriteBlocks(state, HeaderText(16 << 20), "extern", "Shift_JIS", MatchRule::kWholeWord);
}
// A find text without an ASCII byte: searched through an upper-case copy.
void BM_CyrillicUtf8(benchmark::State& state) {
  // The word comes three times in each sentence, in three different casings.
  std::string text;
  while (text.size() < (16 << 20)) text += "Привет, мир! Мы пишем ПРИВЕТ и привет снова. ";
  RewriteBlocks(state, text, "привет", "UTF-8");
}
// Every byte a match: the worst case for the replacement loop.
void BM_EveryByteAMatch(benchmark::State& state) {
  // Each pass makes 16,777,216 replacements of one byte by seven.
  RewriteBlocks(state, std::string(16 << 20, 'a'), "A", "windows-1252");
}

void BM_ReplaceAllIgnoreCaseShortLine(benchmark::State& state) {
  const std::string line = "extern int printf (const char *__restrict __format, ...);";
  for (auto _ : state) benchmark::DoNotOptimize(ReplaceAllIgnoreCase(line, "EXTERN", "EXTERNE"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}

BENCHMARK(BM_HeadersWindows1252);
BENCHMARK(BM_HeadersUtf8);
BENCHMARK(BM_HeadersShiftJis);
BENCHMARK(BM_HeadersUtf8WholeWords);
BENCHMARK(BM_HeadersShiftJisWholeWords);
BENCHMARK(BM_FrenchUtf8);
BENCHMARK(BM_CyrillicUtf8);
BENCHMARK(BM_EveryByteAMatch);
BENCHMARK(BM_ReplaceAllIgnoreCaseShortLine);

}  // namespace
}  // namespace remplacer::bench
