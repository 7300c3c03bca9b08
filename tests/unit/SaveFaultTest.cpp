// Saving under real faults: each row runs the save in a child process that first brings the
// fault about (a full disk, a file-size limit, no write permission, a lock held elsewhere),
// then checks what is on disk, the mode, that no temporary file is left, and the message.

#include "support/FileFixtures.h"
#include "support/WholeText.h"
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
// of 1 MiB of the editor's UTF-8, with a three-byte and a two-byte character across the first
// boundary.
const std::string kNew =
    std::string(textfile::kSavePiece - 1, 'n') + "\x80\xe9" + std::string(4096, 'n') + "\r\nend";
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

struct Row {
    Fault fault;
    Target target;
    // Empty: the save succeeds. Otherwise the message, where %s stands for the saved name.
    std::string expected;
    // Saved by an ordinary user who owns the folder and the file, not by root.
    bool ordinaryUser = false;
};

// The files a row works on, and the steps it takes with them.
struct Scene {
    explicit Scene(const Row& row)
        : row(row), folder(outer.path("d")), file(folder + "/t.dci"),
          otherName(folder + "/other.dci"), bindSource(outer.path("mounted.dci")),
          state(outer.path("state")),
          readOnly(row.fault == Fault::ReadOnlyFile || row.fault == Fault::NoWriteBits),
          existed(row.target != Target::NewFile && row.fault != Fault::MissingFolder) {
        saved = row.target == Target::SymbolicLink  ? outer.path("link.dci")
                : row.fault == Fault::MissingFolder ? folder + "/missing/t.dci"
                                                    : file;
        ::mkdir(folder.c_str(), 0755);
        ::mkdir(state.c_str(), 0700);
    }

    bool locked() const {
        return row.fault == Fault::LockedElsewhere || row.fault == Fault::RecordLockedElsewhere;
    }

    // The old file (or FIFO), its links and the folder as the row wants them before the save.
    void make() const {
        if (row.fault == Fault::BindMounted) {
            writeBytes(bindSource, kOld);
            ::chmod(bindSource.c_str(), kOldMode);
        }
        if (existed) {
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
    }

    // The scene handed to nobody, as `setpriv --reuid --regid --clear-groups` would run the save.
    bool handToOrdinaryUser() const {
        ::chmod(outer.path().c_str(), 0755);
        for (const std::string& name : {folder, file, otherName, saved, state})
            (void)::lchown(name.c_str(), kNobody, kNoGroup);
        // A change of owner clears the set-id bits.
        if (existed)
            ::chmod(file.c_str(), readOnly ? 0444 : kOldMode);
        return becomeNobody();
    }

    std::string expectedMessage() const {
        std::string expected = row.expected;
        if (const auto at = expected.find("%s"); at != std::string::npos)
            expected.replace(at, 2, saved);
        return expected;
    }

    // What is on disk after a save that reported `message`, as a list of what is wrong with it.
    std::string wrongOnDisk(const std::string& message) const {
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
        // A copy of the old contents made for an in-place save goes once the save has ended.
        expect(!std::filesystem::exists(state + "/dciedit") ||
                   TempFolder::entriesOf(state + "/dciedit").empty(),
               "no copy of the old contents is left");
        return wrong;
    }

    const Row row;
    const TempFolder outer; // first of the files, made before their names are taken from it
    // The saving user's state folder (XDG_STATE_HOME), where an in-place save keeps its copy.
    const std::string folder, file, otherName, bindSource, state;
    std::string saved;
    const bool readOnly, existed;
};

struct Outcome {
    bool skipped = false;
    std::string message;
    std::string reason;
};

// Runs the save in a child, so that the mount namespace, the limit, the capabilities and the
// user stay there. The child brings the fault about (making the scene first where `make`),
// saves, and reports back: "S" and why the row is skipped, or "M", the message, a line break
// and what is wrong on disk.
Outcome saveInChild(const Scene& scene, bool make) {
    const Fault fault = scene.row.fault;
    const std::string out = reportFromChild([&]() -> std::string {
        if (fault == Fault::FullDisk && !mountSmallDisk(scene.folder))
            return "Scannot mount a small tmpfs in a private namespace here";
        if (make)
            scene.make();
        if (fault == Fault::BindMounted && !bindMount(scene.bindSource, scene.saved))
            return "Scannot bind-mount a file in a private namespace here";
        if (scene.row.ordinaryUser) {
            if (!scene.handToOrdinaryUser())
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
        ::setenv("XDG_STATE_HOME", scene.state.c_str(), 1);
        const std::string message =
            messageOf([&] { textfile::writeTemplateFile(scene.saved, kNew); });
        // Checked here, where the small disk is still mounted.
        return "M" + message + '\n' + scene.wrongOnDisk(message);
    });
    if (out.empty())
        return {true, "", "the child reported nothing"};
    if (out[0] == 'S')
        return {true, "", out.substr(1)};
    const auto newline = out.find('\n');
    return {false, out.substr(1, newline - 1), out.substr(newline + 1)};
}

class SaveFault : public testing::TestWithParam<Row> {};

TEST_P(SaveFault, LeavesTheFileWholeAndReportsWhatHappened) {
    const Scene scene(GetParam());
    // A lock is held by a process of the test's own, so the scene is made before the child.
    std::unique_ptr<HeldLock> lock;
    if (scene.locked()) {
        scene.make();
        lock = std::make_unique<HeldLock>(scene.file, scene.row.fault == Fault::LockedElsewhere
                                                          ? HeldLock::Flock
                                                          : HeldLock::RecordLock);
        ASSERT_TRUE(lock->held());
    }
    const Outcome outcome = saveInChild(scene, !lock);
    lock.reset();
    if (outcome.skipped)
        GTEST_SKIP() << outcome.reason;
    EXPECT_EQ(outcome.message, scene.expectedMessage());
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
