// Saving under real faults: each row runs the save in a child process that first brings the
// fault about (a full disk, a file-size limit, no write permission, a lock held elsewhere),
// then checks what is on disk, the mode, that no temporary file is left, and the message.

#include "FileFixtures.h"
#include "textfile/TemplateFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>

namespace {

enum class Target { NewFile, ExistingFile, SymbolicLink, HardLinked };
enum class Fault {
    None,
    FullDisk,
    FileSizeLimit,
    ReadOnlyFolder,
    ReadOnlyFile,
    NoWriteBits,
    LockedElsewhere,
    RecordLockedElsewhere,
    MissingFolder,
    Fifo,
    BindMounted
};

const char* nameOf(Target t) {
    const char* names[] = {"new file", "existing file", "symbolic link", "hard-linked file"};
    return names[int(t)];
}
const char* nameOf(Fault f) {
    const char* names[] = {"none",
                           "full disk",
                           "file-size limit",
                           "read-only folder",
                           "read-only file",
                           "no write bits, as anyone",
                           "locked elsewhere",
                           "record-locked elsewhere",
                           "missing folder",
                           "FIFO",
                           "bind-mounted file"};
    return names[int(f)];
}

const std::string kOld = "old\r\ncontents\r\n";
// Larger than the small disk and the file-size limit below, and longer than the save's pieces
// of 256 KiB of the editor's UTF-8, with a three-byte and a two-byte character across the
// first boundary.
const std::string kNew =
    std::string(256 * 1024 - 1, 'n') + "\x80\xe9" + std::string(4096, 'n') + "\r\nend";
constexpr mode_t kOldMode = 02750;

// Without these capabilities root, as CI runs, meets permission checks like anyone else.
bool dropOverrideCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        data[cap / 32].effective &= ~(1u << (cap % 32));
        data[cap / 32].permitted &= ~(1u << (cap % 32));
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

bool privateMountNamespace() {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A private mount namespace with a 16 KiB tmpfs over the folder.
bool mountSmallDisk(const std::string& folder) {
    return privateMountNamespace() && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=16k") == 0;
}

// One file mounted over another, as containers and sandboxes do: the folder's name for it
// cannot be renamed over.
bool bindMount(const std::string& source, const std::string& file) {
    return privateMountNamespace() &&
           ::mount(source.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

struct Outcome {
    bool skipped = false;
    std::string message;
    std::string reason;
};

// Runs the save in a child, so that the mount namespace, the limit and the capabilities stay
// there. The child sets the scene inside the (possibly new) folder and reports back: "S" and
// why the row is skipped, or "M", the message, a line break and what is wrong on disk.
Outcome saveInChild(Fault fault, const std::function<void()>& setUp,
                    const std::function<std::string(const std::string&)>& check,
                    const std::string& folder, const std::string& path,
                    const std::string& bindSource, const std::function<bool()>& becomeUser) {
    const std::string out = reportFromChild([&]() -> std::string {
        if (fault == Fault::FullDisk && !mountSmallDisk(folder))
            return "Scannot mount a small tmpfs in a private namespace here";
        setUp();
        if (fault == Fault::BindMounted && !bindMount(bindSource, path))
            return "Scannot bind-mount a file in a private namespace here";
        if (becomeUser) {
            if (!becomeUser())
                return "Scannot become an ordinary user";
        } else if ((fault == Fault::ReadOnlyFolder || fault == Fault::ReadOnlyFile) &&
                   !dropOverrideCapabilities()) {
            return "Scannot drop the override capabilities";
        }
        if (fault == Fault::FileSizeLimit) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{8192, 8192};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        const std::string message = messageOf([&] { textfile::writeTemplateFile(path, kNew); });
        // Checked here, where the small disk is still mounted.
        return "M" + message + '\n' + check(message);
    });
    if (out.empty())
        return {true, "", "the child reported nothing"};
    if (out[0] == 'S')
        return {true, "", out.substr(1)};
    const auto newline = out.find('\n');
    return {false, out.substr(1, newline - 1), out.substr(newline + 1)};
}

struct Row {
    Fault fault;
    Target target;
    // Empty: the save succeeds. Otherwise the message, where %s stands for the saved name.
    std::string expected;
    // Saved by an ordinary user who owns the folder and the file, not by root.
    bool ordinaryUser = false;
};

class SaveFault : public testing::TestWithParam<Row> {};

TEST_P(SaveFault, LeavesTheFileWholeAndReportsWhatHappened) {
    const Row row = GetParam();
    TempFolder outer;
    const std::string folder = outer.path("d");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string file = folder + "/t.dci";
    const std::string otherName = folder + "/other.dci";
    std::string saved = row.fault == Fault::MissingFolder ? folder + "/missing/t.dci" : file;
    if (row.target == Target::SymbolicLink)
        saved = outer.path("link.dci");

    const bool readOnly = row.fault == Fault::ReadOnlyFile || row.fault == Fault::NoWriteBits;
    const bool locked =
        row.fault == Fault::LockedElsewhere || row.fault == Fault::RecordLockedElsewhere;
    pid_t locker = -1;
    int lockReady[2] = {-1, -1};
    if (locked) {
        ASSERT_EQ(::pipe(lockReady), 0);
    }
    const std::string bindSource = outer.path("mounted.dci");
    auto setUp = [&] {
        if (row.fault == Fault::BindMounted) {
            writeBytes(bindSource, kOld);
            ::chmod(bindSource.c_str(), kOldMode);
        }
        if (row.target != Target::NewFile && row.fault != Fault::MissingFolder) {
            if (row.fault == Fault::Fifo) {
                ::mkfifo(file.c_str(), 0644);
            } else {
                writeBytes(file, kOld);
                ::chmod(file.c_str(), readOnly ? 0444 : kOldMode);
            }
        }
        if (row.target == Target::SymbolicLink)
            (void)!::symlink(file.c_str(), saved.c_str());
        if (row.target == Target::HardLinked)
            (void)!::link(file.c_str(), otherName.c_str());
        if (row.fault == Fault::ReadOnlyFolder)
            ::chmod(folder.c_str(), 0555);
    };
    if (locked) {
        setUp();
        locker = ::fork();
        if (locker == 0) {
            const int fd = ::open(file.c_str(), O_RDWR);
            if (row.fault == Fault::LockedElsewhere)
                ::flock(fd, LOCK_EX);
            else
                (void)!::lockf(fd, F_LOCK, 0);
            (void)!::write(lockReady[1], "x", 1);
            ::pause();
            ::_exit(0);
        }
        char c;
        ASSERT_EQ(::read(lockReady[0], &c, 1), 1);
    }
    std::string expected = row.expected;
    if (const auto at = expected.find("%s"); at != std::string::npos)
        expected.replace(at, 2, saved);
    const bool existed = row.target != Target::NewFile && row.fault != Fault::MissingFolder;

    // What is on disk afterwards, as a list of what is wrong with it.
    auto check = [&](const std::string& message) {
        std::string wrong;
        auto expect = [&](bool ok, const char* what) {
            if (!ok)
                wrong += std::string(what) + "; ";
        };
        ::chmod(folder.c_str(), 0755);
        struct stat st {};
        ::lstat(file.c_str(), &st);
        if (row.fault == Fault::Fifo) {
            expect(S_ISFIFO(st.st_mode), "the FIFO is still there");
        } else if (message.empty()) {
            expect(readBytes(file) == kNew, "the new bytes are on disk");
            expect(!existed || modeOf(file) == kOldMode, "the mode is kept");
        } else if (existed) {
            expect(readBytes(file) == kOld, "the old bytes are untouched");
            expect(modeOf(file) == (readOnly ? 0444 : kOldMode), "the mode is untouched");
        } else {
            expect(!std::filesystem::exists(file), "no file is created");
        }
        if (row.target == Target::SymbolicLink)
            expect(std::filesystem::is_symlink(saved), "the link is still a link");
        if (row.target == Target::HardLinked)
            expect(readBytes(otherName) == readBytes(file), "the other name sees the same file");
        for (const auto& name : TempFolder::entriesOf(folder))
            expect(name == "t.dci" || name == "other.dci", "no temporary file is left");
        return wrong;
    };
    // The scene handed to nobody, as `setpriv --reuid --regid --clear-groups` would run the save.
    auto becomeOrdinaryUser = [&] {
        ::chmod(outer.path().c_str(), 0755);
        for (const std::string& name : {folder, file, otherName, saved})
            (void)::lchown(name.c_str(), kNobody, kNoGroup);
        // A change of owner clears the set-id bits.
        if (existed)
            ::chmod(file.c_str(), readOnly ? 0444 : kOldMode);
        return becomeNobody();
    };
    const Outcome outcome = saveInChild(
        row.fault, locked ? std::function<void()>([] {}) : setUp, check, folder, saved, bindSource,
        row.ordinaryUser ? std::function<bool()>(becomeOrdinaryUser) : std::function<bool()>());
    if (locker > 0) {
        ::kill(locker, SIGKILL);
        ::waitpid(locker, nullptr, 0);
    }
    if (outcome.skipped)
        GTEST_SKIP() << outcome.reason;
    EXPECT_EQ(outcome.message, expected);
    EXPECT_EQ(outcome.reason, "") << "on disk afterwards";
}

const Row kRows[] = {
    {Fault::None, Target::NewFile, ""},
    {Fault::None, Target::ExistingFile, ""},
    {Fault::None, Target::SymbolicLink, ""},
    {Fault::None, Target::HardLinked, ""},
    {Fault::FullDisk, Target::NewFile, "Stream write error"},
    {Fault::FullDisk, Target::ExistingFile, "Stream write error"},
    {Fault::FullDisk, Target::SymbolicLink, "Stream write error"},
    {Fault::FullDisk, Target::HardLinked, "Stream write error"},
    {Fault::FileSizeLimit, Target::NewFile, "Stream write error"},
    {Fault::FileSizeLimit, Target::ExistingFile, "Stream write error"},
    {Fault::FileSizeLimit, Target::SymbolicLink, "Stream write error"},
    {Fault::FileSizeLimit, Target::HardLinked, "Stream write error"},
    // A folder that refuses new files: an existing file is written in place instead.
    {Fault::ReadOnlyFolder, Target::NewFile, "Cannot create file %s"},
    {Fault::ReadOnlyFolder, Target::ExistingFile, ""},
    {Fault::ReadOnlyFolder, Target::SymbolicLink, ""},
    {Fault::ReadOnlyFolder, Target::HardLinked, ""},
    {Fault::ReadOnlyFile, Target::ExistingFile, "Cannot create file %s"},
    {Fault::ReadOnlyFile, Target::SymbolicLink, "Cannot create file %s"},
    {Fault::NoWriteBits, Target::ExistingFile, "Cannot create file %s"},
    {Fault::NoWriteBits, Target::HardLinked, "Cannot create file %s"},
    {Fault::LockedElsewhere, Target::ExistingFile, "Cannot create file %s"},
    {Fault::LockedElsewhere, Target::HardLinked, "Cannot create file %s"},
    {Fault::RecordLockedElsewhere, Target::ExistingFile, "Cannot create file %s"},
    {Fault::MissingFolder, Target::NewFile, "Cannot create file %s"},
    {Fault::Fifo, Target::ExistingFile, "Cannot create file %s"},
    {Fault::Fifo, Target::SymbolicLink, "Cannot create file %s"},
    // The mounted file cannot be replaced; it is written in place instead.
    {Fault::BindMounted, Target::ExistingFile, ""},
    // The permission rows again, saved by the file's owner, an ordinary user.
    {Fault::None, Target::ExistingFile, "", true},
    {Fault::None, Target::HardLinked, "", true},
    {Fault::ReadOnlyFolder, Target::NewFile, "Cannot create file %s", true},
    {Fault::ReadOnlyFolder, Target::ExistingFile, "", true},
    {Fault::ReadOnlyFolder, Target::SymbolicLink, "", true},
    {Fault::ReadOnlyFolder, Target::HardLinked, "", true},
    {Fault::ReadOnlyFile, Target::ExistingFile, "Cannot create file %s", true},
    {Fault::ReadOnlyFile, Target::SymbolicLink, "Cannot create file %s", true},
    {Fault::NoWriteBits, Target::ExistingFile, "Cannot create file %s", true},
    {Fault::NoWriteBits, Target::HardLinked, "Cannot create file %s", true},
};

INSTANTIATE_TEST_SUITE_P(Rows, SaveFault, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) {
                             std::string name =
                                 std::string(nameOf(info.param.fault)) + "_" +
                                 nameOf(info.param.target) +
                                 (info.param.ordinaryUser ? "_as_an_ordinary_user" : "");
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
