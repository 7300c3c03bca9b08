// The in-place save: the file itself overwritten, where a replace would cut its links or is
// refused, with a copy of its old contents kept whole in the user's state folder meanwhile.
#include "textfile/InPlaceSave.h"

#include "textfile/FileCalls.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <utility>
#include <vector>

namespace textfile::fs {
namespace {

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
            fail(Failure::NoStateFolder);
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
            fail(Failure::NoStateFolder);
        }
        if (!copyContents(fd, copy_.get(), size) ||
            retried([&] { return ::fsync(copy_.get()); }) != 0) {
            discard();
            fail(Failure::WriteFailed);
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
            fail(Failure::WriteFailed);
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

} // namespace

void writeInPlace(int fd, const struct stat& st, const Contents& bytes, const std::string& file) {
    OldCopy old(fd, size_t(st.st_size), file);
    // Reserve the room first, so that a full disk is found before anything is overwritten.
    if (bytes.size() > size_t(st.st_size) &&
        retried([&] { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())); }) !=
            0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        fail(Failure::WriteFailed);
    size_t written = 0;
    DescriptorOutput out(fd);
    if (!bytes.writeTo(out, written) ||
        retried([&] { return ::ftruncate(fd, off_t(written)); }) != 0 ||
        retried([&] { return ::fsync(fd); }) != 0) {
        // The bytes written before the failure cleared them too, and the file is to be left
        // as it was.
        const std::string kept = old.restoreTo(fd);
        keepMode(fd, st);
        throw Error{Failure::WriteFailed, kept};
    }
    keepMode(fd, st);
}

void removeCopiesOf(const std::string& file) {
    for (const std::string& copy : copiesIn(stateFolder(false), file))
        retried([&] { return ::unlink(copy.c_str()); });
}

std::vector<std::string> keptCopiesOf(const FileIdentity& file) {
    return file.path.empty() ? std::vector<std::string>() : copiesIn(stateFolder(false), file.path);
}

} // namespace textfile::fs
