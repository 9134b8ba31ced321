#pragma once
// A file's status as Unix' stat calls give it, in the shared form.

#include <sys/stat.h>

#include "replace/base/file_status.h"

namespace remplacer {

FileStatus StatusOfStat(const struct stat& info);

}  // namespace remplacer
