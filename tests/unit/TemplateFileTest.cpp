#include "textfile/TemplateFile.h"
#include "support/FileFixtures.h"
#include "support/WholeText.h"
#include "textfile/EditorText.h"
#include "textfile/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/wait.h>

using namespace textfile;

TEST(ReadTemplateFile, ShowsTheBytesWithCrLfBreaks) {
    TempFolder dir;
    struct Case {
        const char* name;
        std::string onDisk, shown;
    } cases[] = {
        {"empty", "", ""},
        {"crlf", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"lf only", "a\nb\n", "a\r\nb\r\n"},
        {"no final break", "a\r\nb", "a\r\nb"},
        {"lf cr", "a\n\rb", "a\r\n\r\nb"},
        {"nul kept", std::string("x\0y", 3), std::string("x\0y", 3)},
    };
    for (const auto& c : cases) {
        writeBytes(dir.path("t.dci"), c.onDisk);
        EXPECT_EQ(readTemplateFile(dir.path("t.dci"), 1 << 20), c.shown) << c.name;
    }
}

TEST(ReadTemplateFile, RefusesWhatIsNoRegularFile) {
    TempFolder dir;
    ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0600), 0);
    for (const std::string& path :
         {dir.path("missing.dci"), dir.path(), dir.path("fifo"), std::string("/dev/null")})
        EXPECT_EQ(messageOf([&] { readTemplateFile(path, 1 << 20); }), "Cannot open file " + path);
}

TEST(ReadTemplateFile, RefusesAFileHeldExclusivelyByAnotherProcess) {
    for (const bool recordLock : {false, true}) {
        TempFolder dir;
        const std::string path = dir.path("held.dci");
        writeBytes(path, "x");
        {
            const HeldLock lock(path, recordLock ? HeldLock::RecordLock : HeldLock::Flock);
            ASSERT_TRUE(lock.held());
            EXPECT_EQ(messageOf([&] { readTemplateFile(path, 1 << 20); }),
                      "Cannot open file " + path);
        }
        EXPECT_EQ(readTemplateFile(path, 1 << 20), "x");
    }
}

TEST(ReadTemplateFile, TextBeyondTheCapacityIsRefused) {
    TempFolder dir;
    writeBytes(dir.path("big.dci"), std::string(100, 'x'));
    writeBytes(dir.path("grows.dci"), std::string(60, '\n'));
    EXPECT_EQ(messageOf([&] { readTemplateFile(dir.path("big.dci"), 99); }), kCapacityMessage);
    EXPECT_EQ(readTemplateFile(dir.path("big.dci"), 100).size(), 100u);
    // 60 bytes on disk, but 120 once every LF is CR LF.
    EXPECT_EQ(messageOf([&] { readTemplateFile(dir.path("grows.dci"), 100); }), kCapacityMessage);
}

// A large file is measured a megabyte at a time in stretches on several threads, and converted
// in pieces on several threads: whatever stands where the pieces and stretches meet, the text is
// the whole file's, and its length in the code page is told exactly (the capacity check rests
// on it).
TEST(ReadTemplateFile, ALargeFileReadInPartsIsTheWhole) {
    TempFolder dir;
    const std::string path = dir.path("large.dci");
    constexpr size_t MiB = size_t(1) << 20;
    // Each ends on the first byte of a piece; in a double-byte code page 0x83 and 0xE9 lead.
    const std::string meetings[] = {"\r\n",       "\r\r",        "\n\n",     "x\n",
                                    "\rx",        "\xE9\x80",    "\x83\r\n", "\x83\x83\x83",
                                    "\x83\x83\r", "\x83\x83\r\n"};
    for (const size_t size : {4 * MiB - 1, 4 * MiB, 5 * MiB + 1, 8 * MiB + MiB / 2 + 7}) {
        std::string bytes;
        for (size_t line = 0; bytes.size() < size; ++line)
            bytes += line % 3 ? "Caption := '\x80';\r\n" : "begin\n";
        bytes.resize(size);
        for (const std::string& meeting : meetings) {
            // Two bytes either side of every piece's meeting (a quarter of a megabyte converted,
            // a megabyte measured), and of where two, three or four stretches meet.
            for (size_t at = kLoadConvertedPiece; at < size; at += kLoadConvertedPiece)
                bytes.replace(at + 1 - meeting.size(), meeting.size(), meeting);
            for (size_t stretches = 2; stretches <= 4; ++stretches)
                for (size_t j = 1; j < stretches; ++j)
                    bytes.replace(size / stretches * j + 1 - meeting.size(), meeting.size(),
                                  meeting);
            writeBytes(path, bytes);
            // The whole converted at once.
            size_t length = 0;
            const std::string expected = editorTextFromFileBytes(bytes, &length);
            bool whole = false;
            const std::string text = readTemplateFileForEditor(path, length, &whole);
            // Their lengths and where they first differ: a diff of megabytes would not end.
            EXPECT_EQ(text.size(), expected.size()) << size << " " << meeting;
            EXPECT_EQ(
                std::mismatch(text.begin(), text.end(), expected.begin(), expected.end()).first -
                    text.begin(),
                std::ptrdiff_t(std::min(text.size(), expected.size())))
                << size << " " << meeting;
            EXPECT_TRUE(whole);
            EXPECT_EQ(messageOf([&] { readTemplateFileForEditor(path, length - 1); }),
                      kCapacityMessage)
                << size << " " << meeting;
        }
    }
}

// A line longer than the editor takes is refused like a text beyond the capacity, wherever it
// stands: across the pieces and stretches the file is measured in, ending in any break.
TEST(ReadTemplateFile, ALineLongerThanTheEditorTakesIsRefused) {
    class Sink : public EditorTextSink {
    public:
        explicit Sink(size_t longest) : longest_(longest) {}
        void reserve(size_t) override {}
        void append(const char*, size_t) override {}
        size_t longestLine() const override { return longest_; }

    private:
        size_t longest_;
    };
    TempFolder dir;
    const std::string path = dir.path("line.dci");
    constexpr size_t MiB = size_t(1) << 20;
    constexpr size_t kLine = 300001;
    const char* const breaks[] = {"\r\n", "\n", "\r"};
    for (const size_t size : {kLine + 100, 5 * MiB + 1, 8 * MiB + MiB / 2 + 7}) {
        // At the start, across the middle and a quarter (where stretches meet), to the end.
        for (const size_t from : {size_t(0), size / 2 - kLine / 2, size / 4 - 7, size - kLine}) {
            if (from + kLine > size)
                continue;
            std::string bytes;
            for (size_t line = 0; bytes.size() < size; ++line)
                bytes += line % 2 ? "Caption := '\xE9';\r\n" : "end\n";
            bytes.replace(from, kLine, std::string(kLine, 'x'));
            if (from > 0)
                bytes[from - 1] = '\n';
            const char* end = breaks[from % 3];
            bytes.replace(from + kLine, std::strlen(end), end);
            bytes.resize(size);
            const size_t at = from;
            writeBytes(path, bytes);
            Sink takes(kLine), shorter(kLine - 1);
            EXPECT_NO_THROW(loadTemplateFile(path, size * 2, takes)) << size << " " << at;
            EXPECT_EQ(messageOf([&] { loadTemplateFile(path, size * 2, shorter); }),
                      kCapacityMessage)
                << size << " " << at;
        }
    }
}

// A file holding more than its size says is not read whole, so that a save cannot put the part
// read in place of the rest: those of /proc say 0 and hold text, one whose size lies larger is
// read short.
TEST(ReadTemplateFile, IsWholeOnlyWhenTheFileHadNoMoreToGive) {
    TempFolder dir;
    writeBytes(dir.path("t.dci"), "a\r\nb");
    struct Case {
        std::string path;
        bool whole;
    } cases[] = {
        {dir.path("t.dci"), true},
        {"/proc/self/status", false},
        {"/proc/sys/kernel/hostname", false},
    };
    for (const auto& c : cases) {
        bool whole = !c.whole;
        readTemplateFileForEditor(c.path, 1 << 20, &whole);
        EXPECT_EQ(whole, c.whole) << c.path;
    }
}

TEST(WriteTemplateFile, WritesTheBytesExactly) {
    TempFolder dir;
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    for (const std::string& bytes : {std::string(), std::string("a\r\nb"), all}) {
        writeTemplateFile(dir.path("t.dci"), bytes);
        EXPECT_EQ(readBytes(dir.path("t.dci")), bytes);
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.dci"});
}

// The editor holds valid UTF-8, but the write path takes any bytes: a run of stray continuation
// bytes where the save's first piece of a megabyte ends stays within the pieces, each byte a
// "?", and a file written in place (a second name keeps it so) ends where the new text does.
TEST(WriteTemplateFile, StrayContinuationBytesAcrossAPieceAreEachAQuestionMark) {
    TempFolder dir;
    constexpr size_t kPiece = kSavePiece;
    const std::string utf8 =
        std::string(kPiece - 1000, 'a') + std::string(2000, '\x80') + std::string(2 * kPiece, 'b');
    const std::string expected =
        std::string(kPiece - 1000, 'a') + std::string(2000, '?') + std::string(2 * kPiece, 'b');
    for (const bool inPlace : {false, true}) {
        const std::string path = dir.path(inPlace ? "linked.dci" : "new.dci");
        if (inPlace) {
            writeBytes(path, std::string(4 * kPiece, 'o'));
            ASSERT_EQ(::link(path.c_str(), dir.path("other.dci").c_str()), 0);
        }
        writeTemplateFileFromEditor(path, utf8, FileIdentity());
        EXPECT_TRUE(readBytes(path) == expected) << "in place: " << inPlace;
    }
}

// The file a save replaced is closed on another thread once the save has returned: every one
// is closed in the end, none is left open unnamed, holding its blocks.
TEST(WriteTemplateFile, LeavesNoReplacedFileOpen) {
    TempFolder dir;
    const std::string path = dir.path("t.dci");
    writeBytes(path, std::string(1 << 16, 'o'));
    const auto replacedStillOpen = [&] {
        std::vector<std::string> open;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code failed;
            const std::string target = std::filesystem::read_symlink(entry.path(), failed);
            if (target.starts_with(dir.path() + "/") && target.ends_with(" (deleted)"))
                open.push_back(target);
        }
        return open;
    };
    FileIdentity identity;
    for (int save = 0; save < 5; ++save)
        identity =
            writeTemplateFileFromEditor(path, std::string(1 << 16, char('a' + save)), identity);
    waitUntilReplacedFilesClosed();
    EXPECT_EQ(replacedStillOpen(), std::vector<std::string>());
    EXPECT_EQ(readBytes(path), std::string(1 << 16, 'e'));
}

TEST(WriteTemplateFile, AnEmptyNameCannotBeCreated) {
    EXPECT_EQ(messageOf([] { writeTemplateFile("", "x"); }), "Cannot create file ");
}
