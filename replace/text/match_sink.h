#pragma once
// Where the matcher's output goes.

#include <string>
#include <string_view>

namespace remplacer {

// Where the matcher puts the rewritten text: the bytes it keeps, and the
// replacement wherever a match was.
class MatchSink {
 public:
  virtual ~MatchSink() = default;
  virtual void Text(std::string_view text) = 0;
  virtual void Replacement(std::string_view replacement) = 0;
};

// Collects the rewritten text in a string.
class StringSink final : public MatchSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  void Text(std::string_view text) override { out_ += text; }
  void Replacement(std::string_view replacement) override { out_ += replacement; }

 private:
  std::string& out_;
};

}  // namespace remplacer
