#include "replace/file/cleared_by_writing.h"

namespace remplacer {

// Writing into a file on Windows leaves its attributes and security as they are.
int SaveWhatWritingClears(NativeFile, ClearedByWriting&) { return 0; }
int GiveBackWhatWritingCleared(NativeFile, const ClearedByWriting&) { return 0; }

}  // namespace remplacer
