#include "textfile/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <map>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace textfile::fs {
namespace {

[[noreturn]] void fail(Failure failure, int errnum = errno) { throw Error{failure, errnum}; }

// Runs a call again while a signal interrupts it (EINTR): an interrupted call did nothing.
template <class Call> int retried(Call call) {
    int result;
    do
        result = call();
    while (result == -1 && errno == EINTR);
    return result;
}

// Takes both kinds of advisory lock without waiting: flock's, and the record locks (fcntl,
// lockf) that other programs use, so that a holder of either kind is respected. Both are
// released when the descriptor closes.
bool lockWithoutWaiting(int fd, bool exclusive) {
    if (retried([&] { return ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB); }) != 0)
        return false;
    struct flock record {};
    record.l_type = exclusive ? F_WRLCK : F_RDLCK;
    record.l_whence = SEEK_SET;
    return retried([&] { return ::fcntl(fd, F_OFD_SETLK, &record); }) == 0;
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
        // The disk starts on this piece while the next is made ready, so the sync at the end
        // has less left to wait for. Only a hint: the sync reports any failure.
        ::sync_file_range(fd, offset, n, SYNC_FILE_RANGE_WRITE);
        data += n;
        size -= size_t(n);
        offset += n;
    }
    return true;
}

namespace {

// Reads up to `length` bytes at `offset`; stops early at end of file or on an error, so that
// only what was really read counts.
size_t readAt(int fd, char* to, size_t length, off_t offset) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, to + done, length - done, offset + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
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
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens a name as the kernel resolves it, with its protections (a link another user planted in
// a shared sticky folder is not followed where the system forbids it). Beyond what open
// itself does, no magic link of /proc (an open file's, a process's root) is followed: those
// name no file in a folder. With `noLinks`, no symbolic link at all.
int openName(const std::string& path, int flags, bool noLinks = false) {
#ifdef SYS_openat2
    struct open_how how {};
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

// A name in a folder held open: what a save makes, names and syncs there stays in that folder,
// whatever happens to the path meanwhile.
struct Entry {
    Fd folder;
    std::string name;
};

// Opens a folder to work in: readable where it may be, so that it can be synced, else only to
// make and name files in.
int openFolder(const std::string& path, bool noLinks) {
    const int folder = openName(path, O_RDONLY | O_DIRECTORY, noLinks);
    if (folder < 0 && errno == EACCES)
        return openName(path, O_PATH | O_DIRECTORY, noLinks);
    return folder;
}

void syncFolder(int folder) {
    // A folder that cannot be synced (one opened only to work in, some file systems) leaves
    // the rename itself in place; only its durability across a power loss is less certain.
    retried([&] { return ::fsync(folder); });
}

void syncFolder(const std::string& folder) {
    const Fd dir(openName(folder, O_RDONLY | O_DIRECTORY));
    if (dir)
        syncFolder(dir.get());
}

// Where the file `st` stands: under the name given, or where that is a link, at `where`, the
// path the kernel found it at (whereIs), which holds no link, so none is followed opening its
// folder. False where no longer that file stands there, or where that cannot be told (without
// /proc, `where` is the link's own name).
bool findEntry(const std::string& path, const std::string& where, const struct stat& st,
               Entry& entry) {
    struct stat named;
    const bool link =
        retried([&] { return ::lstat(path.c_str(), &named); }) == 0 && S_ISLNK(named.st_mode);
    const std::string& at = link ? where : path;
    entry.folder.reset(openFolder(folderOf(at), link));
    entry.name = baseOf(at);
    struct stat there;
    return entry.folder &&
           ::fstatat(entry.folder.get(), entry.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           there.st_dev == st.st_dev && there.st_ino == st.st_ino;
}

// A file's name without its folder, cut to leave `room` characters of the longest name a
// folder allows, for a name made from it.
std::string baseNameWithRoom(const std::string& path, size_t room) {
    std::string base = baseOf(path);
    base.resize(std::min<size_t>(base.size(), NAME_MAX - room));
    return base;
}

// Gives an unnamed file (O_TMPFILE) a name in `folder`; -1 with errno set when refused.
int linkUnnamed(int fd, int folder, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return retried(
        [&] { return ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW); });
}

// Six random letters, for a name nobody else has.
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

// A new file in the target's folder that becomes the target only when published. It is made
// unnamed (O_TMPFILE) where the file system allows, so that a save killed halfway leaves
// nothing behind; elsewhere it has a hidden name, short enough for any name's folder, and is
// removed again on every path that does not publish it.
class NewFile {
public:
    // `mode` is the creation mode: the umask or the folder's default ACL then apply to it.
    NewFile(const Entry& target, mode_t mode) : target_(target) {
        const int folder = target_.folder.get();
        // An unnamed file is named through /proc, which a container or a chroot may lack.
        if (::access("/proc/self/fd", X_OK) == 0)
            fd_.reset(retried(
                [&] { return ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode); }));
        if (fd_)
            return;
        for (int attempt = 0; attempt < 100 && !fd_; ++attempt) {
            name_ = hiddenName();
            fd_.reset(::openat(folder, name_.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode));
            if (!fd_ && errno != EEXIST)
                break;
        }
        if (!fd_)
            name_.clear();
    }
    ~NewFile() {
        if (!name_.empty())
            ::unlinkat(target_.folder.get(), name_.c_str(), 0);
    }
    explicit operator bool() const { return bool(fd_); }
    int fd() const { return fd_.get(); }

    // Syncs the data, gives the file the target's name and syncs the folder. With `replace`
    // the old file is replaced atomically; false, with nothing changed, when the system refuses
    // that (a bind-mounted file, another file system...). Without it, a file that has appeared
    // under the name meanwhile is never replaced.
    bool publish(bool replace) {
        const int folder = target_.folder.get();
        if (retried([&] { return ::fsync(fd_.get()); }) != 0)
            fail(Failure::WriteFailed);
        if (name_.empty()) {
            // An unnamed file can only be linked to a free name.
            name_ = replace ? hiddenName() : target_.name;
            if (linkUnnamed(fd_.get(), folder, name_) != 0) {
                const int errnum = errno;
                name_.clear();
                fail(Failure::CannotCreate, errnum);
            }
            if (!replace)
                name_.clear();
        }
        // Renamed straight after it is named, so that a kill leaves the name for the shortest
        // time; the data is synced already, and the close tells of nothing more.
        if (!name_.empty()) {
            if (replace && ::renameat(folder, name_.c_str(), folder, target_.name.c_str()) != 0)
                return false;
            if (!replace && !nameWithoutReplacing())
                fail(Failure::CannotCreate);
            name_.clear();
        }
        fd_.close();
        syncFolder(folder);
        return true;
    }

private:
    // Gives the named file the target's name only while no file has it: one that another
    // program made there during the save is never replaced. False, with errno set, otherwise.
    bool nameWithoutReplacing() {
        const int folder = target_.folder.get();
        const char* from = name_.c_str();
        const char* to = target_.name.c_str();
        if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return false;
        // A file system without that rename (FUSE's, some network ones): a second link, which
        // is refused where the name is taken, and the temporary name gone.
        if (retried([&] { return ::linkat(folder, from, folder, to, 0); }) == 0) {
            ::unlinkat(folder, from, 0);
            return true;
        }
        if (errno == EEXIST)
            return false;
        // Nor links: the name is claimed first by a file made only where none is, and the new
        // file renamed over the claim.
        const int claim = retried(
            [&] { return ::openat(folder, to, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600); });
        if (claim < 0)
            return false;
        ::close(claim);
        if (::renameat(folder, from, folder, to) == 0)
            return true;
        const int errnum = errno;
        ::unlinkat(folder, to, 0);
        errno = errnum;
        return false;
    }

    std::string hiddenName() const {
        // "." + base + "." + six characters must fit the longest name a folder allows.
        std::string name = ".";
        name += baseNameWithRoom(target_.name, 8);
        name += '.';
        name += randomLetters();
        return name;
    }

    const Entry& target_;
    std::string name_;
    Fd fd_;
};

// The extended attributes of a file, the ACL among them (system.posix_acl_access).
using Attributes = std::map<std::string, std::string>;

bool readAttributes(int fd, Attributes& attributes) {
    attributes.clear();
    ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP;
    std::string names(size_t(size), '\0');
    size = ::flistxattr(fd, names.data(), names.size());
    if (size < 0)
        return false;
    names.resize(size_t(size));
    for (size_t at = 0; at < names.size();) {
        const std::string name = names.c_str() + at;
        at += name.size() + 1;
        ssize_t length = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (length < 0)
            return false;
        std::string value(size_t(length), '\0');
        length = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (length < 0)
            return false;
        value.resize(size_t(length));
        attributes[name] = value;
    }
    return true;
}

// Gives the new file exactly the old one's attributes, dropping any it got of its own (a
// folder's default ACL). False when that cannot be done exactly.
bool takeOverAttributes(int fd, const Attributes& old) {
    Attributes now;
    if (!readAttributes(fd, now))
        return false;
    for (const auto& [name, value] : now)
        if (!old.contains(name) && ::fremovexattr(fd, name.c_str()) != 0)
            return false;
    for (const auto& [name, value] : old)
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    return true;
}

// Gives the new file, once its data is written, the old one's owner, group, mode bits, ACL and
// extended attributes. False when that cannot be done exactly, in which case a replace would
// change who may use the file. The mode comes last: a write by an ordinary user, and a change
// of owner, clear the set-id bits.
bool takeOverIdentity(int fd, int oldFd, const struct stat& old) {
    Attributes attributes;
    struct stat now;
    if (!readAttributes(oldFd, attributes) || retried([&] { return ::fstat(fd, &now); }) != 0)
        return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    if (!takeOverAttributes(fd, attributes) || ::fchmod(fd, old.st_mode & 07777) != 0)
        return false;
    Attributes taken;
    // The kernel silently drops setgid for a group the process is not in.
    return retried([&] { return ::fstat(fd, &now); }) == 0 &&
           (now.st_mode & 07777) == (old.st_mode & 07777) && now.st_uid == old.st_uid &&
           now.st_gid == old.st_gid && readAttributes(fd, taken) && taken == attributes;
}

void writeContents(int fd, const Contents& contents) {
    size_t written = 0;
    if (!contents.writeTo(fd, written))
        fail(Failure::WriteFailed);
}

// Whether `path` is a folder of this user's own that no other user can write: where a copy of
// a file's contents may be kept.
bool ownFolder(const std::string& path) {
    struct stat st;
    return retried([&] { return ::lstat(path.c_str(), &st); }) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

// Whether `path`, or where it is missing the nearest folder above it that there is, is owned by
// this user: a home or a state folder to build on.
bool ownedHere(std::string path) {
    struct stat st;
    while (retried([&] { return ::stat(path.c_str(), &st); }) != 0) {
        if (errno != ENOENT || path.size() <= 1)
            return false;
        path = folderOf(path);
    }
    return st.st_uid == ::geteuid();
}

// Makes a folder that may be missing, 0700, and syncs its parent once it is made.
void makeFolder(const std::string& path) {
    if (retried([&] { return ::mkdir(path.c_str(), 0700); }) == 0)
        syncFolder(folderOf(path));
}

// The user's folder for what the program keeps between runs (XDG_STATE_HOME, by default
// ~/.local/state), with dciedit's own under it, made if missing; empty where there is none of
// this user's own. A base another user owns is not taken (root run with a user's environment
// keeps its copies in its own home, as its passwd entry names it), and dciedit's folder must be
// the user's and writable by nobody else, so that no other user can swap a copy in it.
std::string stateFolder(bool make = true) {
    std::string base;
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    if (state && state[0] == '/' && ownedHere(state)) {
        base = state;
    } else if (home && home[0] == '/' && ownedHere(home)) {
        base = std::string(home) + "/.local/state";
    } else if (const passwd* entry = ::getpwuid(::geteuid());
               entry && entry->pw_dir && entry->pw_dir[0] == '/' && ownedHere(entry->pw_dir)) {
        base = std::string(entry->pw_dir) + "/.local/state";
    } else {
        return std::string();
    }
    std::string folder = base + "/dciedit";
    if (make) {
        for (size_t slash = base.find('/', 1); slash != std::string::npos;
             slash = base.find('/', slash + 1))
            makeFolder(base.substr(0, slash));
        makeFolder(base);
        makeFolder(folder);
    }
    return ownFolder(folder) ? folder : std::string();
}

// Where a file is, as the kernel reached it through `fd` (so without links), for naming the
// copies of its old contents; without /proc, the name given, made whole.
std::string whereIs(int fd, const std::string& given) {
    char found[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(self.c_str(), found, sizeof found);
    if (n > 0 && size_t(n) < sizeof found && found[0] == '/')
        return std::string(found, size_t(n));
    if (given.starts_with('/'))
        return given;
    char cwd[PATH_MAX];
    return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + given : given;
}

// The start of the names of a file's copies: its whole path with each "/" written "%" (and
// each "%" as "%%"), as far as the longest name a folder allows leaves room, from its end.
// Then come "." six characters ".old".
std::string copyNameOf(const std::string& file) {
    std::string name;
    for (char c : file)
        name += c == '/' ? "%" : c == '%' ? "%%" : std::string(1, c);
    constexpr size_t kRoom = NAME_MAX - 11;
    return name.size() > kRoom ? name.substr(name.size() - kRoom) : name;
}

// Whether `name` is that of a copy of `file`'s old contents.
bool isCopyOf(const std::string& name, const std::string& file) {
    const std::string start = copyNameOf(file);
    return name.size() == start.size() + 11 && name.starts_with(start) &&
           name[start.size()] == '.' && name.ends_with(".old");
}

std::vector<std::string> copiesIn(const std::string& folder, const std::string& file) {
    std::vector<std::pair<long long, std::string>> found;
    if (DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            struct stat st;
            const std::string path = folder + "/" + entry->d_name;
            if (isCopyOf(entry->d_name, file) && ::lstat(path.c_str(), &st) == 0 &&
                S_ISREG(st.st_mode))
                found.emplace_back(st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, path);
        }
        ::closedir(dir);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    paths.reserve(found.size());
    for (auto& [time, path] : found)
        paths.push_back(std::move(path));
    return paths;
}

// Removes the copies a save left of `file`, now that it is whole again.
void removeCopiesOf(const std::string& file) {
    for (const std::string& copy : copiesIn(stateFolder(false), file))
        retried([&] { return ::unlink(copy.c_str()); });
}

// Makes a new file under a name where none stands: not through a link (a dangling one, or one
// another user planted), and never over a file made there meanwhile. Where the file the text
// came from was under the name, the new one gets no wider permissions than it had.
FileIdentity createNew(const std::string& path, const Contents& contents,
                       const FileIdentity& opened) {
    Entry entry;
    entry.folder.reset(openFolder(folderOf(path), false));
    entry.name = baseOf(path);
    if (!entry.folder)
        fail(Failure::CannotCreate);
    struct stat there;
    if (::fstatat(entry.folder.get(), entry.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0)
        fail(Failure::CannotCreate, EEXIST);
    NewFile file(entry, opened.known ? mode_t(opened.mode & 0777) : 0666);
    if (!file)
        fail(Failure::CannotCreate);
    writeContents(file.fd(), contents);
    FileIdentity identity = identityOf(file.fd());
    file.publish(false);
    identity.path = whereIs(entry.folder.get(), folderOf(path)) + "/" + entry.name;
    removeCopiesOf(identity.path);
    return identity;
}

// False when the replace cannot keep the file as it was (the folder refuses a new file, the
// owner, group, mode, ACL or attributes cannot be carried over, or the system refuses the
// rename); nothing has then been changed. Otherwise `written` is the new file.
bool replaceAtomically(const Entry& target, int oldFd, const struct stat& old,
                       const Contents& contents, FileIdentity& written) {
    // Private until it takes the old file's permissions.
    NewFile file(target, 0600);
    if (!file)
        return false;
    writeContents(file.fd(), contents);
    if (!takeOverIdentity(file.fd(), oldFd, old))
        return false;
    written = identityOf(file.fd());
    return file.publish(true);
}

// Copies `size` bytes from the start of one file to the start of another, in the kernel where
// it can; false, with errno set, when a read or write fails or the source ends early.
bool copyContents(int from, int to, size_t size) {
    off_t in = 0, out = 0;
    bool kernel = true;
    std::string buffer;
    while (size_t(in) < size) {
        const size_t want = size - size_t(in);
        if (kernel) {
            const ssize_t n = ::copy_file_range(from, &in, to, &out, want, 0);
            if (n > 0)
                continue;
            if (n == 0) {
                errno = EIO;
                return false;
            }
            if (errno == EINTR)
                continue;
            // Between some file systems, or on an older kernel: read and write.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
                return false;
            kernel = false;
            buffer.resize(std::min<size_t>(size, 1 << 20));
        }
        const size_t got = readAt(from, buffer.data(), std::min(want, buffer.size()), in);
        if (got == 0) {
            errno = EIO;
            return false;
        }
        if (!writeAll(to, buffer.data(), got, out))
            return false;
        in += off_t(got);
        out += off_t(got);
    }
    return true;
}

// A copy of a file's old contents, on disk while the file is overwritten in place: a save
// killed halfway leaves them whole there, in the user's state folder, named after the file's
// whole path (dciedit/%home%me%NAME.XXXXXX.old). It is written and synced before the first
// byte of the file is overwritten, and removed once the file is whole again, with the new
// contents or the old.
class OldCopy {
public:
    OldCopy(int fd, size_t size, const std::string& file) : size_(size) {
        const std::string folder = stateFolder();
        if (folder.empty())
            fail(Failure::NoStateFolder, ENOENT);
        base_ = copyNameOf(file);
        // Unnamed until it is whole, where the file system allows: a save killed while making
        // it leaves no part of a copy behind. Elsewhere a part is removed on failure.
        copy_.reset(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        const bool unnamed = bool(copy_);
        for (int attempt = 0; attempt < 100 && !copy_; ++attempt) {
            path_ = nameIn(folder);
            copy_.reset(retried([&] {
                return ::open(path_.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
            }));
            if (!copy_) {
                path_.clear();
                if (errno != EEXIST)
                    break;
            }
        }
        if (!copy_)
            fail(Failure::WriteFailed);
        // Private, whatever the file system makes of the mode asked for (exFAT's are all
        // 0777): the copy may hold what only the file's owner may read.
        struct stat made;
        if (retried([&] { return ::fstat(copy_.get(), &made); }) != 0 ||
            (made.st_mode & 077) != 0 || made.st_uid != ::geteuid()) {
            discard();
            fail(Failure::NoStateFolder, EPERM);
        }
        if (!copyContents(fd, copy_.get(), size) ||
            retried([&] { return ::fsync(copy_.get()); }) != 0) {
            const int errnum = errno;
            discard();
            fail(Failure::WriteFailed, errnum);
        }
        for (int attempt = 0; unnamed && attempt < 100 && path_.empty(); ++attempt) {
            path_ = nameIn(folder);
            if (linkUnnamed(copy_.get(), AT_FDCWD, path_) != 0) {
                path_.clear();
                if (errno != EEXIST)
                    fail(Failure::WriteFailed);
            }
        }
        if (path_.empty())
            fail(Failure::WriteFailed, EEXIST);
        syncFolder(folder);
    }
    ~OldCopy() { discard(); }
    OldCopy(const OldCopy&) = delete;
    OldCopy& operator=(const OldCopy&) = delete;

    // Writes the old contents back over the file and syncs it. Where that fails too, the copy
    // stays, as the only whole one: its path is returned, else an empty one.
    std::string restoreTo(int fd) {
        if (copyContents(copy_.get(), fd, size_) &&
            retried([&] { return ::ftruncate(fd, off_t(size_)); }) == 0 &&
            retried([&] { return ::fsync(fd); }) == 0)
            return std::string();
        return std::exchange(path_, std::string());
    }

private:
    std::string nameIn(const std::string& folder) const {
        return folder + "/" + base_ + "." + randomLetters() + ".old";
    }
    void discard() {
        if (!path_.empty())
            retried([&] { return ::unlink(path_.c_str()); });
        path_.clear();
    }

    size_t size_;
    std::string base_;
    std::string path_;
    Fd copy_;
};

// A write by an ordinary user clears the set-id bits; the owner may set them again.
void keepMode(int fd, const struct stat& st) {
    struct stat now;
    if (retried([&] { return ::fstat(fd, &now); }) == 0 &&
        (now.st_mode & 07777) != (st.st_mode & 07777))
        ::fchmod(fd, st.st_mode & 07777);
}

// Overwrites the file itself, keeping its inode and so its links, owner and mode, with a copy
// of the old contents on disk to write back if anything fails.
void writeInPlace(int fd, const struct stat& st, const Contents& bytes, const std::string& file) {
    OldCopy old(fd, size_t(st.st_size), file);
    // Reserve the room first, so that a full disk is found before anything is overwritten.
    if (bytes.size() > size_t(st.st_size) &&
        retried([&] { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())); }) !=
            0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        fail(Failure::WriteFailed);
    size_t written = 0;
    if (!bytes.writeTo(fd, written) ||
        retried([&] { return ::ftruncate(fd, off_t(written)); }) != 0 ||
        retried([&] { return ::fsync(fd); }) != 0) {
        const int errnum = errno;
        // The bytes written before the failure cleared them too, and the file is to be left
        // as it was.
        const std::string kept = old.restoreTo(fd);
        keepMode(fd, st);
        throw Error{Failure::WriteFailed, errnum, kept};
    }
    keepMode(fd, st);
}

} // namespace

SharedFile::SharedFile(const std::string& path, size_t limit) {
    // A device or FIFO is refused before it is opened: opening one already has effects. The
    // open is non-blocking all the same, and the descriptor checked again, for a name that
    // changes meanwhile.
    struct stat named;
    if (retried([&] { return ::stat(path.c_str(), &named); }) != 0 || !S_ISREG(named.st_mode))
        fail(Failure::CannotOpen, EINVAL);
    Fd fd(openName(path, O_RDONLY | O_NONBLOCK | O_NOCTTY));
    struct stat st;
    if (!fd || retried([&] { return ::fstat(fd.get(), &st); }) != 0)
        fail(Failure::CannotOpen);
    if (!S_ISREG(st.st_mode))
        fail(Failure::CannotOpen, EINVAL);
    if (!lockWithoutWaiting(fd.get(), false))
        fail(Failure::CannotOpen);
    if (st.st_size < 0 || std::uintmax_t(st.st_size) > limit)
        fail(Failure::TooLarge, EFBIG);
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

namespace {

// Whether the file is the root of a mount: a file bind-mounted over another. No rename can
// replace it, so it is known at once that the save goes in place, and no new file is written
// only to be thrown away (nor left behind by a kill meanwhile). False where the system cannot
// tell; the refused rename then says so.
bool isMountRoot(int fd) {
    struct statx stx {};
    if (::statx(fd, "", AT_EMPTY_PATH, 0, &stx) != 0)
        return false;
    return (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
           (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

// Whether files may be made in the folder but none renamed or removed there (chattr +a): a
// replace would leave its new file under a hidden name at every save. False where the system
// cannot tell; the refused rename then says so.
bool appendOnly(int folder) {
    int flags = 0;
    return ::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
}

// Whether the file found under the name may take the text read from `opened`: the same file,
// or one in its place (another program's save, or another user's `mv`) with the same owner and
// group that no more users may read or write than could that one.
bool mayTakeTextOf(const struct stat& found, const FileIdentity& opened) {
    if (!opened.known || (found.st_dev == opened.device && found.st_ino == opened.inode))
        return true;
    return found.st_uid == opened.owner && found.st_gid == opened.group &&
           (found.st_mode & 077 & ~mode_t(opened.mode)) == 0;
}

} // namespace

FileIdentity replaceContents(const std::string& path, const Contents& contents,
                             const FileIdentity& opened) {
    if (path.empty())
        fail(Failure::CannotCreate, ENOENT);
    // A device or FIFO is refused before it is opened: opening one already has effects.
    struct stat named;
    if (retried([&] { return ::stat(path.c_str(), &named); }) == 0 && !S_ISREG(named.st_mode))
        fail(Failure::CannotCreate, EINVAL);
    Fd fd(openName(path, O_RDWR | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        if (errno != ENOENT)
            fail(Failure::CannotCreate);
        return createNew(path, contents, opened);
    }
    struct stat st;
    if (retried([&] { return ::fstat(fd.get(), &st); }) != 0 || !S_ISREG(st.st_mode))
        fail(Failure::CannotCreate, EINVAL);
    // A file nobody may write is read-only, also to root, whom the permission check lets by.
    if ((st.st_mode & 0222) == 0)
        fail(Failure::CannotCreate, EACCES);
    if (!mayTakeTextOf(st, opened))
        fail(Failure::CannotCreate, EPERM);
    if (!lockWithoutWaiting(fd.get(), true))
        fail(Failure::CannotCreate);
    const std::string where = whereIs(fd.get(), path);
    Entry entry;
    FileIdentity written;
    // Hard links would be split by a replace: the other names would keep the old contents.
    if (!(st.st_nlink == 1 && !isMountRoot(fd.get()) && findEntry(path, where, st, entry) &&
          !appendOnly(entry.folder.get()) &&
          replaceAtomically(entry, fd.get(), st, contents, written))) {
        writeInPlace(fd.get(), st, contents, where);
        written = identityOf(fd.get());
    }
    written.path = where;
    removeCopiesOf(where);
    return written;
}

std::vector<std::string> keptCopiesOf(const FileIdentity& file) {
    return file.path.empty() ? std::vector<std::string>() : copiesIn(stateFolder(false), file.path);
}

} // namespace textfile::fs
