#pragma once
// Holding stop requests back while a file is being overwritten.

#ifdef _WIN32
namespace remplacer {
class StopDeferral {
 public:
  StopDeferral() {}
};
inline void WaitWhileStopsDeferred() {}
}  // namespace remplacer
#else
#include "replace/unix/signal_deferral.h"
namespace remplacer {
using StopDeferral = SignalDeferral;
}  // namespace remplacer
#endif
