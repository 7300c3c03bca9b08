/*
 * Each TempFolder makes a directory of its own and removes it with its contents on destruction,
 * while the free functions write, read and stat files by the full paths that path() builds.
 */
#pragma once

// Real files in a fresh temporary folder, for the reading and writing tests.

#include <algorithm>
#include <vector>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class TempFolder {
public:
    TempFolder() {
        // mkdtemp writes the unique name over the X's, so this must be a writable array.
        char name[] = "/tmp/dciedit-test-XXXXXX";
        path_ = ::mkdtemp(name);
    }
    ~TempFolder() {
        std::error_code ignored;
        // A test may have taken the owner's rights away, and without them the folder could not be
        // emptied.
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
        // Directory iteration has no set order; sorting lets a test compare with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

inline void writeBytes(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the caller goes on.
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Drops the file type but keeps the set-ID and sticky bits: 0100644 gives 0644.
    return st.st_mode & 07777;
}
