// The system's file calls as the file layer shares them (FileCalls.h).
#include "textfile/FileCalls.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/syscall.h>

namespace textfile::fs {

bool lockWithoutWaiting(int fd, bool exclusive) {
    // The first lock can be taken and the second refused; the flock then stays until the caller
    // closes the descriptor.
    if (retried([&] { return ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB); }) != 0)
        return false;
    // Zeroed start and length cover the whole file, however long it grows, and the
    // open-file-description lock requires a process id of zero.
    struct flock record {};
    record.l_type = exclusive ? F_WRLCK : F_RDLCK;
    record.l_whence = SEEK_SET;
    return retried([&] { return ::fcntl(fd, F_OFD_SETLK, &record); }) == 0;
}

bool writeAll(int fd, const char* data, size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write of nothing sets no errno and would be repeated forever, so it is reported as a
        // full disk.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        // The disk starts on this piece while the next is made ready, so the sync at the end
        // has less left to wait for. Only a hint: the sync reports any failure.
        ::sync_file_range(fd, offset, n, SYNC_FILE_RANGE_WRITE);
        // A short write goes on where it stopped: 10 bytes at offset 100, of which 4 were written,
        // leave 6 at offset 104.
        data += n;
        size -= size_t(n);
        offset += n;
    }
    return true;
}

size_t readAt(int fd, char* to, size_t length, off_t offset) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, to + done, length - done, offset + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        // End of file and an error both end the loop here, and the count alone does not tell the
        // caller which it was.
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return done;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For "/a" the slash is at 0 and the part before it is empty, so the root is named outright;
    // "/a/b" gives "/a".
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int openName(const std::string& path, int flags, bool noLinks) {
#ifdef SYS_openat2
    struct open_how how {};
    // No creation mode is given here or to the plain open below, so the flags must not ask for a
    // new file.
    how.flags = uint64_t(flags) | O_CLOEXEC;
    how.resolve = noLinks ? RESOLVE_NO_SYMLINKS : RESOLVE_NO_MAGICLINKS;
    const int fd = retried(
        [&] { return int(::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how)); });
    // An older kernel, or a sandbox that forbids the call: the plain open.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
        return fd;
#endif
    return retried([&] { return ::open(path.c_str(), flags | O_CLOEXEC); });
}

int openFolder(const std::string& path, bool noLinks) {
    const int folder = openName(path, O_RDONLY | O_DIRECTORY, noLinks);
    // O_PATH needs no read permission on the folder itself and still serves calls relative to it;
    // an fsync on it fails, which syncFolder ignores.
    if (folder < 0 && errno == EACCES)
        return openName(path, O_PATH | O_DIRECTORY, noLinks);
    return folder;
}

void syncFolder(int folder) {
    retried([&] { return ::fsync(folder); });
}

void syncFolder(const std::string& folder) {
    const Fd dir(openName(folder, O_RDONLY | O_DIRECTORY));
    if (dir)
        syncFolder(dir.get());
}

std::string baseNameWithRoom(const std::string& path, size_t room) {
    std::string base = baseOf(path);
    // Counted in bytes: with NAME_MAX 255 and a room of 8, at most 247 stay. A room above NAME_MAX
    // would wrap round and cut nothing.
    base.resize(std::min<size_t>(base.size(), NAME_MAX - room));
    return base;
}

int linkUnnamed(int fd, int folder, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // Without AT_SYMLINK_FOLLOW the link would be made to the /proc entry itself, not to the open
    // file. A name already taken is refused with EEXIST.
    return retried(
        [&] { return ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW); });
}

std::string randomLetters() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != sizeof random)
        for (auto& r : random)
            r = static_cast<unsigned char>(::rand());
    std::string letters;
    for (unsigned char r : random)
        letters += kLetters[r % (sizeof kLetters - 1)];
    return letters;
}

FileIdentity identityOf(const struct stat& st) {
    FileIdentity identity;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.owner = st.st_uid;
    identity.group = st.st_gid;
    // Drops the file type and keeps the set-id and sticky bits: 0100644 becomes 0644.
    identity.mode = st.st_mode & 07777;
    identity.known = true;
    return identity;
}

FileIdentity identityOf(int fd) {
    struct stat st;
    if (retried([&] { return ::fstat(fd, &st); }) != 0)
        return FileIdentity();
    return identityOf(st);
}

std::string whereIs(int fd, const std::string& given) {
    char found[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(self.c_str(), found, sizeof found);
    // readlink adds no NUL and cuts silently, so a result that fills the buffer is not used.
    if (n > 0 && size_t(n) < sizeof found && found[0] == '/')
        return std::string(found, size_t(n));
    if (given.starts_with('/'))
        return given;
    char cwd[PATH_MAX];
    return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + given : given;
}

} // namespace textfile::fs
