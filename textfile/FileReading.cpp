// The load's side of the file layer: a regular file opened through the kernel, held under a
// shared lock, read a piece at a time.
#include "textfile/FileCalls.h"

#include <cstdint>
#include <fcntl.h>

namespace textfile::fs {

SharedFile::SharedFile(const std::string& path, size_t limit) {
    // A device or FIFO is refused before it is opened: opening one already has effects. The
    // open is non-blocking all the same, and the descriptor checked again, for a name that
    // changes meanwhile.
    struct stat named;
    if (retried([&] { return ::stat(path.c_str(), &named); }) != 0 || !S_ISREG(named.st_mode))
        fail(Failure::CannotOpen);
    Fd fd(openName(path, O_RDONLY | O_NONBLOCK | O_NOCTTY));
    struct stat st;
    if (!fd || retried([&] { return ::fstat(fd.get(), &st); }) != 0)
        fail(Failure::CannotOpen);
    if (!S_ISREG(st.st_mode))
        fail(Failure::CannotOpen);
    if (!lockWithoutWaiting(fd.get(), false))
        fail(Failure::CannotOpen);
    if (st.st_size < 0 || std::uintmax_t(st.st_size) > limit)
        fail(Failure::TooLarge);
    size_ = size_t(st.st_size);
    identity_ = identityOf(st);
    identity_.path = whereIs(fd.get(), path);
    fd_ = fd.release();
}

SharedFile::~SharedFile() { ::close(fd_); }

size_t SharedFile::read(char* to, size_t length, size_t offset) const {
    return readAt(fd_, to, length, off_t(offset));
}

bool SharedFile::endsAt(size_t offset) const {
    char next;
    return retried([&] { return int(::pread(fd_, &next, 1, off_t(offset))); }) == 0;
}

} // namespace textfile::fs
