#pragma once
// Keeping a file's old content under a second name beside it (--backup).

#include <string>

#include "replace/base/file_status.h"
#include "replace/base/system_file.h"

namespace remplacer {

// Each system's own (linux/backup_file.cpp, windows/backup_file.cpp). Both
// name the backup `backup_name` in the folder of `target`, where the name may
// already be a regular file's, which is replaced in one step, so that the
// name holds the old backup or the new one at every moment; a folder or a
// link there is refused, never followed. Both return 0, or the system's error
// with nothing changed; `other_file` is set where the file at `target` is no
// longer the one `original` tells of.

// Gives the very file `original` a second name: its inode, its other names
// and its metadata become the backup, for the rename that follows to leave.
int LinkAsBackup(const FileLocation& target, const FileStatus& original,
                 const std::string& backup_name, bool& other_file);

// Copies the file's content to a new file, given its owner, mode, access list
// and times as far as the system allows, and flushed to disk with its name
// before it returns: the file may then be written over.
int CopyAsBackup(const FileLocation& target, const FileStatus& original,
                 const std::string& backup_name, bool& other_file);

}  // namespace remplacer
