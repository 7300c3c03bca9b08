#pragma once

#include "textfile/FileSystem.h"

#include <string>
#include <sys/stat.h>

namespace textfile::fs {

// Overwrites the file itself, keeping its inode and so its links, owner and mode, with a copy
// of the old contents on disk to write back if anything fails.
// `st` is the file's status as the save found it, `file` where it is (whereIs), which names its
// copy. Throws Error, with the copy's path where the old contents could not be written back.
void writeInPlace(int fd, const struct stat& st, const Contents& bytes, const std::string& file);

// Removes the copies a save left of `file`, now that it is whole again.
void removeCopiesOf(const std::string& file);

} // namespace textfile::fs
