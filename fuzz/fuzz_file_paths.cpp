// The load and the save through real files, with the input where the pieces meet: it stands
// across the end of the first piece of each path (a megabyte of the save's editor text, 256 KiB
// of the load's file), its first two bytes choosing how far before the end it starts.
//  - The save of arbitrary bytes as the editor's text: whatever they are (the editor holds
//    valid UTF-8, but the writer is public), under AddressSanitizer no byte is touched outside
//    the pieces; of a valid text the file is the whole text converted at once.
//  - The load of arbitrary file bytes: the editor's text is the file with its line breaks made
//    CR LF, converted, as the whole file converted at once gives it.
// Each at every level of the fast paths, against what the plain one gives. The file lives under
// TMPDIR (tmpfs is fastest).

#include "tests/support/WholeText.h"
#include "textfile/CodePage.h"
#include "textfile/LineBreaks.h"
#include "textfile/Simd.h"
#include "textfile/TemplateFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

using textfile::kSavePiece;
constexpr size_t kLoadPiece = textfile::kLoadConvertedPiece;

// A file of this process's own under TMPDIR, removed after every input: libFuzzer ends its
// process without running exit handlers.
const std::string& testFile() {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp ? tmp : "/tmp") + "/fuzz-file-paths-" + std::to_string(::getpid()) +
               ".dci";
    }();
    return path;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The input across the end of the first piece of `piece` bytes, filler before and after: its
// first two bytes tell how far before the end it starts.
std::string acrossFirstPieceEnd(const std::string& input, size_t piece, char filler) {
    const size_t before =
        input.size() < 2
            ? 0
            : (static_cast<unsigned char>(input[0]) | static_cast<unsigned char>(input[1]) << 8) %
                  std::min<size_t>(input.size(), 4096);
    std::string text(piece - before, filler);
    text += input;
    text.append(piece + piece / 2, filler); // the second piece full, the third in part
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using textfile::simd::Level;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string& path = testFile();
    // What the plain implementation gives, against which every level is held.
    textfile::simd::setLevel(Level::Plain);
    const std::string raw = acrossFirstPieceEnd(input, kSavePiece, 'a');
    const std::string valid = textfile::restrictToCodePage(raw);
    const std::string saved = textfile::utf8ToCodePage(valid);
    // A file of up to a megabyte is converted whole, a larger one in pieces: the input alone,
    // and across the first piece's end of a file of more than a megabyte.
    std::string large = acrossFirstPieceEnd(input, kLoadPiece, 'z');
    large.resize(std::max(large.size(), textfile::kLoadMeasuredPiece + 1), 'z');
    const std::string files[] = {input, large};
    std::string loaded[2];
    for (size_t i = 0; i < 2; ++i)
        loaded[i] = textfile::codePageToUtf8(textfile::normaliseLineBreaks(files[i]));

    for (Level level : {Level::Plain, Level::Sse2, Level::Avx2}) {
        textfile::simd::setLevel(level);
        if (textfile::simd::level() != level)
            continue;
        textfile::writeTemplateFileFromEditor(path, raw, textfile::FileIdentity());
        textfile::writeTemplateFileFromEditor(path, valid, textfile::FileIdentity());
        if (fileBytes(path) != saved)
            std::abort();
        for (size_t i = 0; i < 2; ++i) {
            {
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out.write(files[i].data(), std::streamsize(files[i].size()));
            }
            bool whole = false;
            if (textfile::readTemplateFileForEditor(path, size_t(1) << 30, &whole) != loaded[i] ||
                !whole)
                std::abort();
        }
    }
    ::unlink(path.c_str());
    return 0;
}
