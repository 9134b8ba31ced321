#include <benchmark/benchmark.h>

#include "bench/bench_text.h"
#include "replace/text/line_writer.h"

namespace remplacer::bench {
namespace {

// Takes the bytes and drops them: a writer without a sink would not split at all.
class DiscardSink final : public ByteSink {
 public:
  void Write(const char* data, size_t) override { benchmark::DoNotOptimize(data); }
};

// Splitting lines and writing them back with CR LF, with each kind of break.
void BM_LineWriter(benchmark::State& state, const char* line_break) {
  const std::string text = HeaderText(16 << 20, line_break);
  for (auto _ : state) {
    DiscardSink sink;
    LineWriter writer(&sink);
    for (size_t at = 0; at < text.size(); at += 1 << 20)
      writer.Text(std::string_view(text).substr(at, 1 << 20));
    writer.Finish();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK_CAPTURE(BM_LineWriter, Lf, "\n");
BENCHMARK_CAPTURE(BM_LineWriter, CrLf, "\r\n");
BENCHMARK_CAPTURE(BM_LineWriter, Cr, "\r");
BENCHMARK_CAPTURE(BM_LineWriter, LfCr, "\n\r");

}  // namespace
}  // namespace remplacer::bench
