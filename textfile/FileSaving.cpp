// The save: a file's new contents replace it atomically where that keeps the file as it was,
// a new name is only ever a new file, and otherwise the file is written in place
// (InPlaceSave.h).
#include "textfile/FileCalls.h"
#include "textfile/InPlaceSave.h"
#include "textfile/LateClose.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <map>
#include <sys/ioctl.h>
#include <sys/xattr.h>

namespace textfile::fs {
namespace {

// A name in a folder held open: what a save makes, names and syncs there stays in that folder,
// whatever happens to the path meanwhile.
struct Entry {
    Fd folder;
    std::string name;
};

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
                name_.clear();
                fail(Failure::CannotCreate);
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
    DescriptorOutput out(fd);
    if (!contents.writeTo(out, written))
        fail(Failure::WriteFailed);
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
        fail(Failure::CannotCreate);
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
        fail(Failure::CannotCreate);
    // A device or FIFO is refused before it is opened: opening one already has effects.
    struct stat named;
    if (retried([&] { return ::stat(path.c_str(), &named); }) == 0 && !S_ISREG(named.st_mode))
        fail(Failure::CannotCreate);
    Fd fd(openName(path, O_RDWR | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        if (errno != ENOENT)
            fail(Failure::CannotCreate);
        return createNew(path, contents, opened);
    }
    struct stat st;
    if (retried([&] { return ::fstat(fd.get(), &st); }) != 0 || !S_ISREG(st.st_mode))
        fail(Failure::CannotCreate);
    // A file nobody may write is read-only, also to root, whom the permission check lets by.
    if ((st.st_mode & 0222) == 0)
        fail(Failure::CannotCreate);
    if (!mayTakeTextOf(st, opened))
        fail(Failure::CannotCreate);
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
    } else {
        // The old file has no name now and is safely replaced; freeing it is nothing to wait
        // for.
        closeLater(fd);
    }
    written.path = where;
    removeCopiesOf(where);
    return written;
}

} // namespace textfile::fs
