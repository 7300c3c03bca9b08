// Saves a file as the editor does, from the command line, for tests that run a save under
// strace or beside another user: save_file TARGET SOURCE writes SOURCE's bytes (code page) over
// TARGET and prints the message of a failure, or nothing. With --opened, TARGET is first opened
// as the editor opens it, "opened" printed, and the save made once a line is read from the
// standard input, as the editor saves the file it opened. The save starts after the marker call
// getppid(), so that a trace can tell the save's calls from the start-up's.

#include "textfile/CodePage.h"
#include "textfile/Exception.h"
#include "textfile/TemplateFile.h"

#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <unistd.h>

namespace {

class Discarded : public textfile::EditorTextSink {
public:
    void reserve(size_t) override {}
    void append(const char*, size_t) override {}
};

} // namespace

int main(int argc, char* argv[]) {
    const bool opened = argc == 4 && std::strcmp(argv[3], "--opened") == 0;
    if (argc != 3 && !opened) {
        std::cerr << "usage: save_file TARGET SOURCE [--opened]\n";
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    try {
        textfile::FileIdentity file;
        if (opened) {
            Discarded text;
            textfile::loadTemplateFile(argv[1], size_t(1) << 30, text, &file);
            std::cout << "opened" << std::endl;
            std::string line;
            std::getline(std::cin, line);
        }
        (void)::getppid();
        textfile::writeTemplateFileFromEditor(argv[1], textfile::codePageToUtf8(bytes), file);
        // The file replaced is closed on another thread after the save: waited for, so that
        // the close is in every trace of a save, not only where it ran before the exit.
        textfile::waitUntilReplacedFilesClosed();
    } catch (const Exception& e) {
        std::cout << e.what() << std::flush;
        return 1;
    }
    return 0;
}
