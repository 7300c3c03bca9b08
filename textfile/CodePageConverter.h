#pragma once

#include "textfile/CodePageTables.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace textfile {

// Converts between the bytes of one code page and the UTF-8 the editor holds, for any of the
// code pages of codePageTables(), single- or double-byte, so that every byte sequence comes
// back as it was:
// - a byte or pair the code page has becomes its character;
// - an undefined byte 0x80..0x9F of a single-byte code page becomes the C1 control of the same
//   value, and any other byte the code page cannot show, U+F880 plus its low seven bits;
// - in a double-byte code page a lead byte always takes the byte after it: a pair with no
//   character of its own, or with the character of another pair that is written for it,
//   becomes U+F0000 plus the pair (lead << 8 | trail), and a lead byte at the end stands alone.
//   So a 10 or 13 after a lead byte is no line break.
// Written back, each of these is its bytes again; a character the code page lacks is "?".
class CodePageConverter {
public:
    // One of the numbers codePageTables() knows.
    explicit CodePageConverter(int number);

    int number() const { return tables_->number; }
    bool doubleByte() const { return tables_->leads != nullptr; }
    bool isLead(unsigned char byte) const { return leads_[byte]; }

    // What a byte the code page cannot show stands as: this plus its low seven bits.
    static constexpr char32_t kByteShown = 0xF880;
    // The most bytes of UTF-8 a byte of the code page takes: three for a single byte, four for
    // a pair.
    static constexpr size_t kMostUtf8PerByte = 3;

    // A single byte's UTF-8, or a pair's, written at `to` as one word of four bytes whatever
    // its length, so that a run of them goes out without a branch; returns the end of the form.
    // `to` has room for four bytes.
    char* putByte(unsigned char byte, char* to) const {
        std::memcpy(to, &byteForms_[byte], 4);
        return to + byteLengths_[byte];
    }
    char* putPair(unsigned char lead, unsigned char trail, char* to) const {
        const uint32_t& form = pairForms_[unsigned(lead) << 8 | trail];
        std::memcpy(to, &form, 4);
        return to + formLength(form);
    }
    // Eight pairs at once, from 16 bytes at `in` whose even ones are all lead bytes (pairsAt
    // tells), in a double-byte code page: their UTF-8 length, looked up one by one in line (an
    // AVX2 gather was no faster, and the calls cost a third of the measuring); and, where
    // the processor has AVX2, their UTF-8 at `to` (28 bytes writable) when each is three bytes,
    // the form of most, else false and nothing written.
    bool pairsAt(const char* in) const {
        const auto* u = reinterpret_cast<const unsigned char*>(in);
        return leads_[u[0]] & leads_[u[2]] & leads_[u[4]] & leads_[u[6]] & leads_[u[8]] &
               leads_[u[10]] & leads_[u[12]] & leads_[u[14]];
    }
    size_t eightPairsLength(const char* in) const {
        const auto* u = reinterpret_cast<const unsigned char*>(in);
        size_t length = 0;
        for (int k = 0; k < 16; k += 2)
            length += pairLength(u[k], u[k + 1]);
        return length;
    }
    bool putEightPairs(const char* in, char*& to) const;

    // Their lengths.
    size_t byteLength(unsigned char byte) const { return byteLengths_[byte]; }
    // In a single-byte code page, where each byte above ASCII takes two bytes of UTF-8 or
    // three: by each byte's low four bits, a bit for each of its high four bits from 8 to 15
    // where that byte takes three; for looking up sixteen or more bytes at once. Null where
    // the lengths are otherwise.
    const uint8_t* threeByteColumns() const { return columnsHold_ ? threeByteColumns_ : nullptr; }
    size_t pairLength(unsigned char lead, unsigned char trail) const {
        return pairLengths_[unsigned(lead) << 8 | trail];
    }

    // Writes the bytes of one character (1 or 2), or "?"; returns the end.
    char* encode(char32_t character, char* to) const;
    // How many bytes that writes.
    size_t encodedLength(char32_t character) const;

    // Whole texts, without any care for line breaks.
    std::string toUtf8(std::string_view bytes) const;
    std::string fromUtf8(std::string_view utf8) const;
    // Into a buffer of at least utf8.size() bytes (no character takes more bytes in the code
    // page than in UTF-8); returns the length written.
    size_t fromUtf8(std::string_view utf8, char* out) const;
    // The length of UTF-8 text in the code page.
    size_t encodedLength(std::string_view utf8) const;
    // UTF-8 text as it will be written: each character the code page lacks replaced by "?".
    std::string restrict(std::string_view utf8) const;

private:
    static constexpr uint16_t kNone = 0xFFFF;
    bool isDuplicate(unsigned sequence) const { return duplicates_.test(sequence); }
    char32_t pairCharacter(unsigned char lead, unsigned char trail) const;
    // The length of a form from its first byte, which lies first in memory.
    static size_t formLength(const uint32_t& form) {
        const auto first = static_cast<unsigned char>(*reinterpret_cast<const char*>(&form));
        // By its top four bits, without a branch to guess wrong where lengths mix.
        static constexpr unsigned char kLengths[16] = {1, 1, 1, 1, 1, 1, 1, 1,
                                                       1, 1, 1, 1, 2, 2, 3, 4};
        return kLengths[first >> 4];
    }

    const CodePageTables* tables_;
    bool leads_[256] = {};
    uint32_t byteForms_[256] = {};
    unsigned char byteLengths_[256] = {};
    // Each pair's form, [lead << 8 | trail]; double-byte code pages only.
    std::unique_ptr<uint32_t[]> pairForms_;
    // And their lengths, a quarter the size for the measuring, which needs no more.
    std::unique_ptr<unsigned char[]> pairLengths_;
    // Each character of the first plane: the sequence written for it, or kNone.
    std::unique_ptr<uint16_t[]> fromUnicode_;
    // Single-byte code pages only: the byte written for each character below U+0800, looked
    // up sixteen at a time by the vector path, with room for the four bytes each look-up reads.
    std::unique_ptr<uint8_t[]> belowU800_;
    std::bitset<0x10000> duplicates_;
    uint8_t threeByteColumns_[16] = {};
    bool columnsHold_ = false;
};

// UTF-8 of one code point (up to four bytes) at `to`; returns the end.
char* writeUtf8(char32_t character, char* to);

} // namespace textfile
