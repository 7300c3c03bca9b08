#pragma once

// The system's file calls as the file layer uses them: descriptors that close themselves,
// calls retried when a signal interrupts them, names opened through the kernel's own
// resolution. Shared by reading, saving and the in-place save; nothing above textfile/fs sees
// it.
#include "textfile/FileIdentity.h"
#include "textfile/FileSystem.h"

#include <cerrno>
#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace textfile::fs {

[[noreturn]] inline void fail(Failure failure) { throw Error{failure}; }

// Runs a call again while a signal interrupts it (EINTR): an interrupted call did nothing.
template <class Call> int retried(Call call) {
    int result;
    do
        result = call();
    while (result == -1 && errno == EINTR);
    return result;
}

// An open descriptor, closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now and tells whether the close reported an error (NFS reports late write errors so).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Takes both kinds of advisory lock without waiting: flock's, and the record locks (fcntl,
// lockf) that other programs use, so that a holder of either kind is respected. Both are
// released when the descriptor closes.
bool lockWithoutWaiting(int fd, bool exclusive);

// Writes every byte at `offset` onwards; false, with errno set, when a write fails or stops.
bool writeAll(int fd, const char* data, size_t size, off_t offset);

// Contents written to a descriptor.
class DescriptorOutput : public Output {
public:
    explicit DescriptorOutput(int fd) : fd_(fd) {}
    bool write(const char* data, size_t size, size_t offset) override {
        return writeAll(fd_, data, size, off_t(offset));
    }

private:
    int fd_;
};

// Reads up to `length` bytes at `offset`; stops early at end of file or on an error, so that
// only what was really read counts.
size_t readAt(int fd, char* to, size_t length, off_t offset);

// A path's folder ("." for a bare name) and its last name.
std::string folderOf(const std::string& path);
std::string baseOf(const std::string& path);

// Opens a name as the kernel resolves it, with its protections (a link another user planted in
// a shared sticky folder is not followed where the system forbids it). Beyond what open
// itself does, no magic link of /proc (an open file's, a process's root) is followed: those
// name no file in a folder. With `noLinks`, no symbolic link at all.
int openName(const std::string& path, int flags, bool noLinks = false);

// Opens a folder to work in: readable where it may be, so that it can be synced, else only to
// make and name files in.
int openFolder(const std::string& path, bool noLinks);

// Syncs a folder's entries. A folder that cannot be synced (one opened only to work in, some
// file systems) leaves a rename itself in place; only its durability across a power loss is
// less certain.
void syncFolder(int folder);
void syncFolder(const std::string& folder);

// A file's name without its folder, cut to leave `room` characters of the longest name a
// folder allows, for a name made from it.
std::string baseNameWithRoom(const std::string& path, size_t room);

// Gives an unnamed file (O_TMPFILE) a name in `folder`; -1 with errno set when refused.
int linkUnnamed(int fd, int folder, const std::string& name);

// Six random letters, for a name nobody else has.
std::string randomLetters();

// The file a status or a descriptor tells of; unknown where it cannot be told.
FileIdentity identityOf(const struct stat& st);
FileIdentity identityOf(int fd);

// Where a file is, as the kernel reached it through `fd` (so without links); without /proc,
// the name given, made whole.
std::string whereIs(int fd, const std::string& given);

} // namespace textfile::fs
