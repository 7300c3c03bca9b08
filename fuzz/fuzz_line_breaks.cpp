// Properties of the line-break normaliser: every break in the output is a CR LF pair, the
// output holds every non-break byte of the input in order, normalising again changes nothing,
// and the editor's one-pass load agrees with normalising and then converting.

#include "textfile/CodePage.h"
#include "textfile/EditorText.h"
#include "textfile/LineBreaks.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string once = textfile::normaliseLineBreaks(input);
    for (size_t i = 0; i < once.size(); ++i) {
        if (once[i] == '\r' && (i + 1 >= once.size() || once[i + 1] != '\n'))
            std::abort();
        if (once[i] == '\n' && (i == 0 || once[i - 1] != '\r'))
            std::abort();
    }
    std::string kept, keptOnce;
    for (char c : input)
        if (c != '\r' && c != '\n')
            kept += c;
    for (char c : once)
        if (c != '\r' && c != '\n')
            keptOnce += c;
    if (kept != keptOnce)
        std::abort();
    if (textfile::normaliseLineBreaks(once) != once)
        std::abort();
    // The one-pass form the editor loads with agrees with the two steps.
    size_t codePageLength = 0;
    if (textfile::editorTextFromFileBytes(input, &codePageLength) !=
            textfile::codePageToUtf8(once) ||
        codePageLength != once.size())
        std::abort();
    return 0;
}
