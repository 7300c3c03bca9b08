#pragma once

#include "textfile/FileIdentity.h"

#include <cstddef>
#include <string>
#include <vector>

// The seam over the operating system's file calls. Everything above it speaks of whole files
// and of the few ways they can fail, and of no call or type of the system's. Beneath it, on
// Linux: FileReading.cpp (the load's file), FileSaving.cpp (the atomic replace and the new
// file), InPlaceSave.cpp (the in-place save and its copy of the old contents), LateClose.cpp
// (the replaced file's close), over the calls they share in FileCalls.h; a port to another
// system replaces those.
namespace textfile::fs {

enum class Failure {
    CannotOpen,    // missing, not a regular file, unreadable, or held exclusively by someone else
    TooLarge,      // larger than the caller's limit
    CannotCreate,  // cannot be created or replaced, or someone else holds it
    WriteFailed,   // a write, flush or sync failed or was cut short
    NoStateFolder, // an in-place save found no private folder of the user's for its copy
};

struct Error {
    Failure failure;
    // Where a save that failed and could not write the old contents back left them whole.
    std::string kept = {};
};

// A regular file open for reading under a shared lock, so that no cooperating writer changes
// it while it is read; the lock goes with the object. The file may be read more than once, a
// piece at a time.
class SharedFile {
public:
    // Throws Error: CannotOpen, or TooLarge when the file's size passes `limit`.
    SharedFile(const std::string& path, size_t limit);
    ~SharedFile();
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    // The size the file says it has.
    size_t size() const { return size_; }
    // The file read, as it was when opened.
    const FileIdentity& identity() const { return identity_; }
    // Reads up to `length` bytes at `offset`; fewer only at the end of the file or where a
    // read fails.
    size_t read(char* to, size_t length, size_t offset) const;
    // Whether a read at `offset` finds the end of the file. A file can hold more than its size
    // says: one that grew while it was read, or one whose size says 0 (those of /proc).
    bool endsAt(size_t offset) const;

private:
    int fd_;
    size_t size_;
    FileIdentity identity_;
};

// Where new contents go: the file being written, at offsets from its start.
class Output {
public:
    virtual ~Output() = default;
    // Writes every byte at `offset` onwards; false when a write fails or stops.
    virtual bool write(const char* data, size_t size, size_t offset) = 0;
};

// The new contents of a file, written out by whoever knows how to produce them, so that a large
// text can be converted a piece at a time on its way to disk.
class Contents {
public:
    virtual ~Contents() = default;
    // The length it writes, as far as it can be told before: the room reserved before a file
    // is overwritten in place. What writeTo wrote is what the file keeps.
    virtual size_t size() const = 0;
    // Writes all of it from offset 0 and tells how much that was; false when a write fails.
    virtual bool writeTo(Output& out, size_t& written) const = 0;
};

// Writes `contents` as the whole new contents of `path` without ever leaving a half-written
// file: by an atomic replace where that keeps the file's identity, else in place with the old
// contents kept to restore on failure. The kernel follows the name's symbolic links, with its
// protections; a new name is only ever a new file, never a link's target. `opened` is the file
// the text was read from or last written to under this name, where known: a file found there
// in its place is written only if it has the same owner and group and no more users may read or
// write it, and a new file made where it has gone gets no wider permissions than it had.
// Returns the file written. Throws Error, after which the file holds exactly what it held
// before. A file replaced is closed, and its blocks freed, just after the call returns.
FileIdentity replaceContents(const std::string& path, const Contents& contents,
                             const FileIdentity& opened);

// The copies of a file's old contents that in-place saves left whole in the user's state
// folder, having failed or been killed while the file was torn; oldest first. A save that
// leaves the file whole removes them.
std::vector<std::string> keptCopiesOf(const FileIdentity& file);

// Returns once every file that saves replaced is closed: for a measurement that the freeing of
// their blocks must not fall into.
void waitUntilReplacedFilesClosed();

} // namespace textfile::fs
