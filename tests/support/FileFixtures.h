#pragma once

// Real files in a fresh temporary folder, for the reading and writing tests.

#include "textfile/Exception.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iterator>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class TempFolder {
public:
    TempFolder() {
        char name[] = "/tmp/dciedit-test-XXXXXX";
        path_ = ::mkdtemp(name);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    std::string path(const std::string& name = {}) const {
        return name.empty() ? path_ : path_ + "/" + name;
    }
    // Names in the folder, hidden ones included: a save must leave no temporary file behind.
    std::vector<std::string> entries() const { return entriesOf(path_); }
    static std::vector<std::string> entriesOf(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// The message of the error an action raises, or "" when it raises none.
inline std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.what();
    }
    return "";
}

// Runs `body` in a child process and returns what it returns, so that whatever the body
// changes of its process (mounts, limits, capabilities, its user) stays in the child.
inline std::string reportFromChild(const std::function<std::string()>& body) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        const std::string report = body();
        (void)!::write(pipeFds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, size_t(n));
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    return report;
}

// An ordinary user, nobody, for the tests that must not run as root.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Makes this process nobody with no supplementary groups, as
// `setpriv --reuid --regid --clear-groups` runs a command.
inline bool becomeNobody() {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(kNoGroup, kNoGroup, kNoGroup) == 0 &&
           ::setresuid(kNobody, kNobody, kNobody) == 0;
}

// Another process holding a lock on a file for as long as the object lives: flock's kind, as
// most programs take, or a record lock (fcntl, lockf), as others do.
class HeldLock {
public:
    enum Kind { Flock, RecordLock };
    HeldLock(const std::string& path, Kind kind) {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        holder_ = ::fork();
        if (holder_ == 0) {
            const int fd = ::open(path.c_str(), O_RDWR);
            if (kind == Flock)
                ::flock(fd, LOCK_EX);
            else
                (void)!::lockf(fd, F_LOCK, 0);
            (void)!::write(ready[1], "x", 1);
            ::pause();
            ::_exit(0);
        }
        char c;
        held_ = holder_ > 0 && ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~HeldLock() {
        if (holder_ > 0) {
            ::kill(holder_, SIGKILL);
            ::waitpid(holder_, nullptr, 0);
        }
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    // Whether the other process has taken the lock.
    bool held() const { return held_; }

private:
    pid_t holder_ = -1;
    bool held_ = false;
};
