// Prints the code pages' tables as the program has them, a line a byte or pair with a
// character: "CODE-PAGE HEX-BYTES HEX-CHARACTER", for a test to hold against another source.
#include "textfile/CodePageTables.h"

#include <cstdio>
#include <initializer_list>

int main() {
    using namespace textfile;
    for (int number :
         {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 932, 936, 949, 950}) {
        const CodePageTables* tables = codePageTables(number);
        for (int b = 0; b < 256; ++b) {
            if (tables->bytes[b] != kUndefined)
                std::printf("%d %02X %X\n", number, b, unsigned(tables->bytes[b]));
            if (!tables->leads || !tables->leads[b])
                continue;
            for (int trail = 0; trail < 256; ++trail)
                if (tables->pairs[b][trail] != kUndefinedPair)
                    std::printf("%d %02X%02X %X\n", number, b, trail,
                                unsigned(tables->pairs[b][trail]));
        }
    }
    return 0;
}
