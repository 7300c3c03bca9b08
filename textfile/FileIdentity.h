#pragma once

#include <string>

// Which file a name stood for when the editor read or wrote it, and who could use it then: a
// save compares it with what it finds under the name, so that the text never goes into a file
// another user put there meanwhile.
namespace textfile {

struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    unsigned owner = 0;
    unsigned group = 0;
    unsigned mode = 0; // the permission bits
    bool known = false;
    std::string path; // where the kernel found it, without links; empty where not known
};

} // namespace textfile
