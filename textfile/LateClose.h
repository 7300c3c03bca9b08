#pragma once

// Descriptors closed on a thread of their own, where nobody needs to wait for the close: the
// last close of a file that a save replaced frees its blocks and its cached pages, which on a
// large file takes a good part of the save (on ext4 some 0.15 ms a megabyte).
#include "textfile/FileCalls.h"
#include "textfile/FileSystem.h"

namespace textfile::fs {

// Takes the descriptor from `fd` and closes it soon on the closing thread; where no thread can
// be had, closes it at once. Only for a descriptor whose close reports nothing anyone reads.
void closeLater(Fd& fd);

} // namespace textfile::fs
