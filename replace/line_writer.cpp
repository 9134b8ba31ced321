#include "replace/line_writer.h"

namespace remplacer {

void LineWriter::Flush() {
  if (sink_ != nullptr && !pending_.empty()) sink_->Write(pending_.data(), pending_.size());
  pending_.clear();
}

}  // namespace remplacer
