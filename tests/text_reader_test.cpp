#include "replace/text/text_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"

namespace remplacer {
namespace {

struct ReaderCase {
  size_t read_size;
  size_t min_offer;
  size_t piece;  // the most bytes the source hands out per read
  size_t keep;   // bytes the caller leaves of each offer, as a matcher keeps a tail
};

void PrintTo(const ReaderCase& c, std::ostream* out) {
  *out << "read " << c.read_size << ", min offer " << c.min_offer << ", piece " << c.piece
       << ", keep " << c.keep;
}

class TextReaderTest : public ::testing::TestWithParam<ReaderCase> {};

// Whatever the input's length, each offer goes on exactly where the caller
// stopped, holds enough bytes to make progress, and says it is the last only
// when the input ends with it.
TEST_P(TextReaderTest, OffersTheInputAgainFromWhereTheCallerStopped) {
  const ReaderCase& c = GetParam();
  const std::string all = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (size_t length = 0; length <= all.size(); ++length) {
    SCOPED_TRACE("length " + std::to_string(length));
    const std::string input = all.substr(0, length);
    testing::StringSource source(input, c.piece);
    TextReader reader(source, c.read_size, c.min_offer);
    size_t consumed = 0;
    bool saw_at_end = false;
    std::string_view offer;
    bool at_end = false;
    while (reader.Next(offer, at_end)) {
      ASSERT_EQ(offer, std::string_view(input).substr(consumed, offer.size()))
          << "consumed " << consumed;
      if (at_end) {
        EXPECT_EQ(consumed + offer.size(), input.size());
      } else {
        EXPECT_GE(offer.size(), c.min_offer);
      }
      saw_at_end |= at_end;
      const size_t taken = offer.size() > c.keep ? offer.size() - c.keep : 1;
      reader.Consume(taken);
      consumed += taken;
    }
    EXPECT_EQ(consumed, input.size());
    EXPECT_FALSE(reader.Next(offer, at_end)) << "nothing is left";
    // A caller that keeps a tail gets the input's last bytes marked as such.
    if (c.keep > 0 && !input.empty()) {
      EXPECT_TRUE(saw_at_end);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Buffers, TextReaderTest,
                         ::testing::Values(ReaderCase{1, 1, 1, 0}, ReaderCase{4, 3, 1, 2},
                                           ReaderCase{4, 3, 3, 0}, ReaderCase{7, 7, 2, 6},
                                           ReaderCase{16, 5, 1, 4}, ReaderCase{16, 5, 100, 1},
                                           ReaderCase{3, 2, 5, 1}, ReaderCase{64, 1, 64, 0}));

}  // namespace
}  // namespace remplacer
