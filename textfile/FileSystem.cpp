#include "textfile/FileSystem.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace textfile::fs {
namespace {

[[noreturn]] void fail(Failure failure, int errnum = errno) { throw Error{failure, errnum}; }

// Takes both kinds of advisory lock without waiting: flock's, and the record locks (fcntl,
// lockf) that other programs use, so that a holder of either kind is respected. Both are
// released when the descriptor closes.
bool lockWithoutWaiting(int fd, bool exclusive) {
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
        return false;
    struct flock record {};
    record.l_type = exclusive ? F_WRLCK : F_RDLCK;
    record.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &record) == 0;
}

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
    // Closes now and tells whether the close reported an error (NFS reports late write errors so).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

} // namespace

bool writeAll(int fd, const char* data, size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= size_t(n);
        offset += n;
    }
    return true;
}

namespace {

// Reads up to `size` bytes from the start; stops early at end of file or on an error, so the
// result holds only what was really read.
std::string readUpTo(int fd, size_t size) {
    std::string bytes(size, '\0');
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    bytes.resize(done);
    return bytes;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a name finally stands for, following symbolic links (also dangling ones, so that
// saving through a link to a missing file creates the file, not a new link).
std::string followLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        char link[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), link, sizeof link);
        if (n < 0 || size_t(n) >= sizeof link)
            fail(Failure::CannotCreate);
        std::string target(link, size_t(n));
        path = target.starts_with('/') ? target : folderOf(path) + "/" + target;
    }
    fail(Failure::CannotCreate, ELOOP);
}

void syncFolder(const std::string& folder) {
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that cannot be opened or synced (some file systems refuse) leaves the rename
    // itself in place; only its durability across a power loss is less certain.
    if (dir)
        ::fsync(dir.get());
}

mode_t creationMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A new file beside the target, removed again on every path that does not rename it.
class TempFile {
public:
    explicit TempFile(const std::string& target)
        : name_(templateFor(target)), fd_(::mkostemp(name_.data(), O_CLOEXEC)),
          created_(bool(fd_)) {}
    ~TempFile() {
        if (created_ && !renamed_)
            ::unlink(name_.c_str());
    }
    bool created() const { return created_; }
    Fd& fd() { return fd_; }
    const std::string& name() const { return name_; }
    void markRenamed() { renamed_ = true; }

private:
    static std::string templateFor(const std::string& target) {
        const auto slash = target.rfind('/');
        const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
        return folderOf(target) + "/." + base + ".XXXXXX";
    }

    std::string name_;
    Fd fd_;
    bool created_;
    bool renamed_ = false;
};

// Gives the new file the old one's owner, group and mode bits. False when that cannot be done
// exactly, in which case a replace would change who may use the file.
bool takeOverIdentity(int fd, const struct stat& old) {
    struct stat now;
    if (::fstat(fd, &now) != 0)
        return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    // After fchown, since a change of owner clears the set-id bits.
    if (::fchmod(fd, old.st_mode & 07777) != 0 || ::fstat(fd, &now) != 0)
        return false;
    // The kernel silently drops setgid for a group the process is not in.
    return (now.st_mode & 07777) == (old.st_mode & 07777) && now.st_uid == old.st_uid &&
           now.st_gid == old.st_gid;
}

void writeAndSync(Fd& fd, const Contents& contents) {
    if (!contents.writeTo(fd.get()) || ::fsync(fd.get()) != 0)
        fail(Failure::WriteFailed);
    if (!fd.close())
        fail(Failure::WriteFailed);
}

void renameInto(TempFile& temp, const std::string& target) {
    if (::rename(temp.name().c_str(), target.c_str()) != 0)
        fail(Failure::CannotCreate);
    temp.markRenamed();
    syncFolder(folderOf(target));
}

void createNew(const std::string& target, const Contents& bytes) {
    TempFile temp(target);
    if (!temp.created() || ::fchmod(temp.fd().get(), creationMode()) != 0)
        fail(Failure::CannotCreate);
    writeAndSync(temp.fd(), bytes);
    renameInto(temp, target);
}

// False when the replace cannot keep the file as it was (the folder refuses a new file, or
// the owner, group or mode cannot be carried over); nothing has then been changed.
bool replaceAtomically(const std::string& target, const struct stat& old, const Contents& bytes) {
    TempFile temp(target);
    if (!temp.created() || !takeOverIdentity(temp.fd().get(), old))
        return false;
    writeAndSync(temp.fd(), bytes);
    renameInto(temp, target);
    return true;
}

void restore(int fd, const std::string& old) {
    writeAll(fd, old.data(), old.size(), 0);
    if (::ftruncate(fd, off_t(old.size())) == 0)
        ::fsync(fd);
}

// Overwrites the file itself, keeping its inode and so its links, owner and mode. The old
// contents are kept in memory and written back if anything fails.
void writeInPlace(int fd, const struct stat& st, const Contents& bytes) {
    const std::string old = readUpTo(fd, size_t(st.st_size));
    if (old.size() != size_t(st.st_size))
        fail(Failure::CannotCreate, EIO);
    // Reserve the room first, so that a full disk is found before anything is overwritten.
    if (bytes.size() > old.size() &&
        ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        fail(Failure::WriteFailed);
    if (!bytes.writeTo(fd) || ::ftruncate(fd, off_t(bytes.size())) != 0 || ::fsync(fd) != 0) {
        const int errnum = errno;
        restore(fd, old);
        fail(Failure::WriteFailed, errnum);
    }
}

} // namespace

std::string readShared(const std::string& path, size_t limit) {
    // Non-blocking, so that opening a FIFO returns at once and is then refused below.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0)
        fail(Failure::CannotOpen);
    if (!S_ISREG(st.st_mode))
        fail(Failure::CannotOpen, EINVAL);
    if (!lockWithoutWaiting(fd.get(), false))
        fail(Failure::CannotOpen);
    if (st.st_size < 0 || uintmax_t(st.st_size) > limit)
        fail(Failure::TooLarge, EFBIG);
    return readUpTo(fd.get(), size_t(st.st_size));
}

void replaceContents(const std::string& path, const Contents& bytes) {
    if (path.empty())
        fail(Failure::CannotCreate, ENOENT);
    const std::string target = followLinks(path);
    Fd fd(::open(target.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        if (errno != ENOENT)
            fail(Failure::CannotCreate);
        createNew(target, bytes);
        return;
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        fail(Failure::CannotCreate, EINVAL);
    // A file nobody may write is read-only, also to root, whom the permission check lets by.
    if ((st.st_mode & 0222) == 0)
        fail(Failure::CannotCreate, EACCES);
    if (!lockWithoutWaiting(fd.get(), true))
        fail(Failure::CannotCreate);
    // Hard links would be split by a replace: the other names would keep the old contents.
    if (st.st_nlink > 1 || !replaceAtomically(target, st, bytes))
        writeInPlace(fd.get(), st, bytes);
}

} // namespace textfile::fs
