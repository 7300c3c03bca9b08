#pragma once

#include <cstdint>

namespace textfile {

// A code page as the C library's converters have it, made into tables at build time.
struct CodePageTables {
    int number;
    // Each byte's character, or kUndefined. In a double-byte code page a lead byte has none of
    // its own.
    const char32_t* bytes;
    // Double-byte code pages only (else null): which bytes lead a pair, and each pair's
    // character, [lead][trail], or kUndefinedPair.
    const bool* leads;
    const char16_t (*pairs)[256];
    // The sequences (a byte, or lead << 8 | trail) that stand for a character another sequence
    // stands for too, which the C library writes for it.
    const uint16_t* duplicates;
    int duplicateCount;
};

inline constexpr char32_t kUndefined = 0xFFFFFFFF;
inline constexpr char16_t kUndefinedPair = 0xFFFF;

// The tables of a code page: 874, 1250 to 1258, 932, 936, 949, 950; null for any other.
const CodePageTables* codePageTables(int number);

} // namespace textfile
