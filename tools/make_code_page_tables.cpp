// Writes the code pages' tables as C++ source, from the C library's own converters (glibc's
// iconv, which holds Microsoft's tables as data), so that none is typed by hand:
//   make_code_page_tables OUTPUT
// For each code page, each byte's character, and in the double-byte code pages which bytes
// lead a pair and each pair's character. A byte or pair the code page leaves undefined has none.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

struct CodePage {
    int number;
    const char* iconvName;
    bool doubleByte;
};

constexpr CodePage kCodePages[] = {
    {874, "WINDOWS-874", false},   {1250, "WINDOWS-1250", false}, {1251, "WINDOWS-1251", false},
    {1252, "WINDOWS-1252", false}, {1253, "WINDOWS-1253", false}, {1254, "WINDOWS-1254", false},
    {1255, "WINDOWS-1255", false}, {1256, "WINDOWS-1256", false}, {1257, "WINDOWS-1257", false},
    {1258, "WINDOWS-1258", false}, {932, "CP932", true},          {936, "CP936", true},
    {949, "CP949", true},          {950, "CP950", true}};

enum class Outcome { Character, Undefined, Incomplete };

// One sequence converted on its own, from a fresh state: 1255 and 1258 otherwise join a letter
// with the accent after it, and hold a letter back until they know none follows.
Outcome convert(const char* name, const std::string& bytes, char32_t* character) {
    iconv_t cd = iconv_open("UTF-32LE", name);
    if (cd == iconv_t(-1)) {
        std::fprintf(stderr, "make_code_page_tables: the C library has no %s\n", name);
        std::exit(1);
    }
    std::string in = bytes;
    char32_t out[4] = {};
    char* from = in.data();
    size_t fromLeft = in.size();
    char* to = reinterpret_cast<char*>(out);
    size_t toLeft = sizeof out;
    Outcome outcome = Outcome::Character;
    if (iconv(cd, &from, &fromLeft, &to, &toLeft) == size_t(-1))
        outcome = errno == EINVAL ? Outcome::Incomplete : Outcome::Undefined;
    else if (iconv(cd, nullptr, nullptr, &to, &toLeft) == size_t(-1))
        outcome = Outcome::Undefined;
    iconv_close(cd);
    const size_t written = (sizeof out - toLeft) / sizeof(char32_t);
    if (outcome == Outcome::Character && written != 1)
        outcome = Outcome::Undefined; // none of these gives one sequence two characters
    *character = out[0];
    return outcome;
}

// The sequence the C library writes for a character, as a number (a byte, or lead << 8 | trail),
// or -1 where it writes none.
long encode(const char* name, char32_t character) {
    iconv_t cd = iconv_open(name, "UTF-32LE");
    char32_t in = character;
    unsigned char out[8] = {};
    char* from = reinterpret_cast<char*>(&in);
    size_t fromLeft = sizeof in;
    char* to = reinterpret_cast<char*>(out);
    size_t toLeft = sizeof out;
    const bool done = iconv(cd, &from, &fromLeft, &to, &toLeft) != size_t(-1) &&
                      iconv(cd, nullptr, nullptr, &to, &toLeft) != size_t(-1);
    iconv_close(cd);
    const size_t written = sizeof out - toLeft;
    if (!done || written == 0 || written > 2)
        return -1;
    return written == 1 ? long(out[0]) : long(out[0]) << 8 | long(out[1]);
}

std::string hex(char32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", unsigned(value));
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_code_page_tables OUTPUT\n");
        return 2;
    }
    std::string source = "// Made by tools/make_code_page_tables from the C library's converters.\n"
                         "// kUndefined marks what a code page leaves undefined.\n";
    for (const CodePage& page : kCodePages) {
        const std::string prefix = "kCodePage" + std::to_string(page.number);
        // Every sequence with a character (a byte, or lead << 8 | trail), by its character.
        std::map<char32_t, std::vector<long>> sequences;
        std::string bytes = "constexpr char32_t " + prefix + "Bytes[256] = {";
        std::string leads = "constexpr bool " + prefix + "Leads[256] = {";
        bool isLead[256] = {};
        for (int b = 0; b < 256; ++b) {
            char32_t character = 0;
            const Outcome outcome = convert(page.iconvName, std::string(1, char(b)), &character);
            isLead[b] = page.doubleByte && outcome == Outcome::Incomplete;
            bytes += (b % 8 ? " " : "\n    ") +
                     (outcome == Outcome::Character ? hex(character) : std::string("kUndefined")) +
                     ",";
            leads += (b % 16 ? " " : "\n    ") + std::string(isLead[b] ? "1" : "0") + ",";
            if (outcome == Outcome::Character)
                sequences[character].push_back(b);
        }
        source += bytes + "};\n";
        if (page.doubleByte) {
            source += leads + "};\n";
            // Every pair: a lead byte, then any byte; [lead][trail].
            std::string pairs = "constexpr char16_t " + prefix + "Pairs[256][256] = {";
            for (int lead = 0; lead < 256; ++lead) {
                if (!isLead[lead]) {
                    pairs += "\n    {},";
                    continue;
                }
                pairs += "\n    {";
                for (int trail = 0; trail < 256; ++trail) {
                    char32_t character = 0;
                    const Outcome outcome =
                        convert(page.iconvName, std::string{char(lead), char(trail)}, &character);
                    // A pair whose character lies beyond the first plane: none in these tables.
                    const bool defined = outcome == Outcome::Character && character < 0xFFFF;
                    pairs += (trail % 8 ? " " : "\n     ") +
                             (defined ? hex(character) : std::string("kUndefinedPair")) + ",";
                    if (outcome == Outcome::Character)
                        sequences[character].push_back(long(lead) << 8 | trail);
                }
                pairs += "},";
            }
            source += pairs + "};\n";
        }
        // Sequences that stand for the same character as another, which the C library writes
        // for that character: each kept as it is, apart from the one written.
        std::string duplicates = "constexpr uint16_t " + prefix + "Duplicates[] = {";
        int count = 0;
        for (const auto& [character, all] : sequences) {
            if (all.size() < 2)
                continue;
            const long written = encode(page.iconvName, character);
            for (long sequence : all)
                if (sequence != written)
                    duplicates += (count++ % 8 ? " " : "\n    ") + hex(char32_t(sequence)) + ",";
        }
        source += duplicates + (count == 0 ? "0" : "") + "};\n";
        source += "constexpr int " + prefix + "DuplicateCount = " + std::to_string(count) + ";\n";
    }
    FILE* out = std::fopen(argv[1], "w");
    if (!out || std::fputs(source.c_str(), out) < 0 || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
