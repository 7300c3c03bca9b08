// Saves a file as the editor does, from the command line, for tests that run a save under
// strace: save_file TARGET SOURCE writes SOURCE's bytes (code page) over TARGET and prints the
// message of a failure, or nothing. The save starts after the marker call getppid(), so that a
// trace can tell the save's calls from the start-up's.

#include "textfile/Exception.h"
#include "textfile/TemplateFile.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <unistd.h>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::cerr << "usage: save_file TARGET SOURCE\n";
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    (void)::getppid();
    try {
        textfile::writeTemplateFile(argv[1], bytes);
    } catch (const Exception& e) {
        std::cout << e.what() << std::flush;
        return 1;
    }
    return 0;
}
