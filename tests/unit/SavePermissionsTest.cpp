// Saving never changes who may use a file: its mode bits (set-id bits included), its ACL and
// its extended attributes are the same afterwards, saved by root or by an ordinary user (the
// kernel clears set-id bits on an ordinary user's writes), and a new file gets what `touch`
// would give it in its folder.

#include "support/FileFixtures.h"
#include "support/WholeText.h"
#include "textfile/TemplateFile.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sys/xattr.h>

namespace {

const std::string kNew = "new\r\n\xe9t\xe9\r\n";

// What getfacl prints of a file, without its header: the ACL as it stands, or the mode bits
// as one.
std::string aclOf(const std::string& path) {
    std::string out;
    if (FILE* pipe = ::popen(("getfacl -cpn '" + path + "' 2>/dev/null").c_str(), "r")) {
        std::array<char, 256> buffer;
        for (size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
            out.append(buffer.data(), n);
        ::pclose(pipe);
    }
    return out;
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string attributeOf(const std::string& path, const char* name) {
    char value[256];
    const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string() : std::string(value, size_t(n));
}

// Saves in a child that is, when asked, an ordinary user, whose state folder (XDG_STATE_HOME)
// is `state`. Returns the message, or "" on success.
std::string saveAs(bool ordinaryUser, const std::string& path, const std::string& bytes,
                   const std::string& state) {
    return reportFromChild([&] {
        ::setenv("XDG_STATE_HOME", state.c_str(), 1);
        if (ordinaryUser && !becomeNobody())
            return std::string("cannot become an ordinary user");
        return messageOf([&] { textfile::writeTemplateFile(path, bytes); });
    });
}

struct Row {
    const char* name;
    mode_t mode;
    const char* acl; // for setfacl -m, or null
    bool attribute;  // a user.* extended attribute
    bool ordinaryUser;
};

class SavePermissions : public testing::TestWithParam<Row> {};

TEST_P(SavePermissions, AreExactlyAsBefore) {
    const Row row = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to set the scene for another user";
    TempFolder outer;
    ::chmod(outer.path().c_str(), 0755);
    const std::string folder = outer.path("d");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string file = folder + "/t.dci";
    const std::string state = outer.path("state");
    ASSERT_EQ(::mkdir(state.c_str(), 0700), 0);
    writeBytes(file, "old");
    if (row.ordinaryUser) {
        ASSERT_EQ(::chown(state.c_str(), kNobody, kNoGroup), 0);
        ASSERT_EQ(::chown(folder.c_str(), kNobody, kNoGroup), 0);
        ASSERT_EQ(::chown(file.c_str(), kNobody, kNoGroup), 0);
    }
    ASSERT_EQ(::chmod(file.c_str(), row.mode), 0);
    if (row.acl) {
        ASSERT_TRUE(run("setfacl -m '" + std::string(row.acl) + "' '" + file + "'"));
    }
    if (row.attribute) {
        ASSERT_EQ(::setxattr(file.c_str(), "user.note", "kept", 4, 0), 0);
    }
    const std::string aclBefore = aclOf(file);
    const mode_t modeBefore = modeOf(file);
    ASSERT_FALSE(aclBefore.empty());
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    EXPECT_EQ(saveAs(row.ordinaryUser, file, kNew, state), "");
    EXPECT_EQ(readBytes(file), kNew);
    EXPECT_EQ(modeOf(file), modeBefore);
    EXPECT_EQ(aclOf(file), aclBefore);
    if (row.attribute) {
        EXPECT_EQ(attributeOf(file, "user.note"), "kept");
    }
    EXPECT_EQ(TempFolder::entriesOf(folder), std::vector<std::string>{"t.dci"});
    // Kept by the atomic replace, not by falling back to writing in place: a new inode.
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "the file was written in place";
}

const Row kRows[] = {
    {"setuid_by_root", 04755, nullptr, false, false},
    {"setuid_by_its_owner", 04755, nullptr, false, true},
    {"setgid_with_group_execute_by_its_owner", 02775, nullptr, false, true},
    {"both_set_id_bits_by_root", 06750, nullptr, false, false},
    // The group bits stand for the mask: they must not become real group permissions.
    {"ACL_named_user_by_root", 0640, "u:daemon:rw,m::rw", false, false},
    {"ACL_named_user_by_its_owner", 0640, "u:daemon:rw,m::rw", false, true},
    {"ACL_mask_narrower_than_a_named_group", 0660, "g:daemon:rw,m::r", false, true},
    {"extended_attribute_by_root", 0644, nullptr, true, false},
    {"extended_attribute_and_ACL_by_its_owner", 0600, "u:daemon:r", true, true},
};

INSTANTIATE_TEST_SUITE_P(Rows, SavePermissions, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

TEST(SaveNewFile, GetsWhatTouchGivesItInItsFolder) {
    TempFolder dir;
    const std::string folder = dir.path("d");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_TRUE(run("setfacl -m d:u:daemon:rw,d:g::r,d:o::- '" + folder + "'"));
    ASSERT_TRUE(run("touch '" + folder + "/touched.dci'"));
    textfile::writeTemplateFile(folder + "/saved.dci", kNew);
    EXPECT_EQ(aclOf(folder + "/saved.dci"), aclOf(folder + "/touched.dci"));
    EXPECT_EQ(modeOf(folder + "/saved.dci"), modeOf(folder + "/touched.dci"));
}

TEST(SaveNewFile, NamesUpToTheLongestAFolderTakes) {
    TempFolder dir;
    for (size_t length : {size_t(240), size_t(248), size_t(255)}) {
        const std::string name = std::string(length - 4, 'n') + ".dci";
        textfile::writeTemplateFile(dir.path(name), kNew);
        textfile::writeTemplateFile(dir.path(name), "again"); // and replaced
        EXPECT_EQ(readBytes(dir.path(name)), "again") << length;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{name}) << length;
        std::filesystem::remove(dir.path(name));
    }
}

} // namespace
