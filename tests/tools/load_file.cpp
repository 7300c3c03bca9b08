// Loads a file as the editor does, from the command line, for tests that run a load under
// strace: load_file PATH OUT [CAPACITY] writes the text the editor would hold (UTF-8, CR LF
// breaks) to OUT and prints "whole" or "part" (whether all of the file was read), then a line
// "kept PATH" for each copy of the file's old contents that a save left, or the message of a
// failure. The capacity, in bytes of the code page, is a gibibyte unless given.

#include "tests/support/WholeText.h"
#include "textfile/Exception.h"
#include "textfile/TemplateFile.h"

#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char* argv[]) {
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: load_file PATH OUT [CAPACITY]\n";
        return 2;
    }
    const size_t capacity = argc == 4 ? std::stoull(argv[3]) : size_t(1) << 30;
    try {
        textfile::StringSink text;
        textfile::FileIdentity file;
        const bool whole = textfile::loadTemplateFile(argv[1], capacity, text, &file);
        std::ofstream(argv[2], std::ios::binary) << text.text;
        std::cout << (whole ? "whole" : "part");
        for (const std::string& copy : textfile::keptCopiesOf(file))
            std::cout << "\nkept " << copy;
        std::cout << std::flush;
    } catch (const Exception& e) {
        std::cout << e.what() << std::flush;
        return 1;
    }
    return 0;
}
