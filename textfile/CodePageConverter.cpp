#include "textfile/CodePageConverter.h"

#include <stdexcept>

namespace textfile {
namespace {

constexpr char32_t kPairShown = 0xF0000; // + a pair
constexpr char32_t kPairShownEnd = 0x100000;

// Decodes one code point at utf8[i], advancing i; malformed input is U+FFFD for one byte.
char32_t nextCodePoint(std::string_view utf8, size_t& i) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || i + size_t(length) > utf8.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t ch = lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        const auto cont = static_cast<unsigned char>(utf8[i + size_t(k)]);
        if ((cont & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        ch = (ch << 6) | (cont & 0x3F);
    }
    i += size_t(length);
    // An overlong form, a surrogate or a number beyond Unicode stands for no character.
    const bool overlong = (length == 3 && ch < 0x800) || (length == 4 && ch < 0x10000);
    return overlong || (ch >= 0xD800 && ch < 0xE000) || ch > 0x10FFFF ? 0xFFFD : ch;
}

size_t utf8Length(char32_t ch) { return ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4; }

} // namespace

char* writeUtf8(char32_t ch, char* to) {
    if (ch < 0x80) {
        *to++ = char(ch);
    } else if (ch < 0x800) {
        *to++ = char(0xC0 | (ch >> 6));
        *to++ = char(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        *to++ = char(0xE0 | (ch >> 12));
        *to++ = char(0x80 | ((ch >> 6) & 0x3F));
        *to++ = char(0x80 | (ch & 0x3F));
    } else {
        *to++ = char(0xF0 | (ch >> 18));
        *to++ = char(0x80 | ((ch >> 12) & 0x3F));
        *to++ = char(0x80 | ((ch >> 6) & 0x3F));
        *to++ = char(0x80 | (ch & 0x3F));
    }
    return to;
}

CodePageConverter::CodePageConverter(int number)
    : tables_(codePageTables(number)), fromUnicode_(new uint16_t[0x10000]) {
    if (!tables_)
        throw std::invalid_argument("no such code page");
    for (int i = 0; i < tables_->duplicateCount; ++i)
        duplicates_.set(tables_->duplicates[i]);
    std::fill(fromUnicode_.get(), fromUnicode_.get() + 0x10000, kNone);
    for (unsigned b = 0; b < 256; ++b) {
        const char32_t defined = tables_->bytes[b];
        char32_t shown = defined;
        if (isLead(static_cast<unsigned char>(b)) || defined == kUndefined || isDuplicate(b))
            shown = !doubleByte() && b >= 0x80 && b < 0xA0 ? char32_t(b) : kByteShown + (b & 0x7F);
        Form& form = forms_[b];
        form.length = static_cast<unsigned char>(writeUtf8(shown, form.bytes) - form.bytes);
        if (defined != kUndefined && !isDuplicate(b))
            fromUnicode_[defined] = uint16_t(b);
        else if (shown < 0x10000 && !isLead(static_cast<unsigned char>(b)))
            fromUnicode_[shown] = uint16_t(b);
        if (!isLead(static_cast<unsigned char>(b)))
            continue;
        for (unsigned trail = 0; trail < 256; ++trail) {
            const char16_t pair = tables_->pairs[b][trail];
            const unsigned sequence = b << 8 | trail;
            if (pair != kUndefinedPair && !isDuplicate(sequence))
                fromUnicode_[pair] = uint16_t(sequence);
        }
    }
}

char32_t CodePageConverter::pairCharacter(unsigned char lead, unsigned char trail) const {
    const char16_t pair = tables_->pairs[lead][trail];
    const unsigned sequence = unsigned(lead) << 8 | trail;
    return pair == kUndefinedPair || isDuplicate(sequence) ? kPairShown + sequence : char32_t(pair);
}

size_t CodePageConverter::decodeUnit(const char* p, size_t n, char*& to) const {
    const auto b = static_cast<unsigned char>(p[0]);
    if (!isLead(b) || n < 2) {
        const Form& form = forms_[b];
        for (unsigned k = 0; k < form.length; ++k)
            *to++ = form.bytes[k];
        return 1;
    }
    to = writeUtf8(pairCharacter(b, static_cast<unsigned char>(p[1])), to);
    return 2;
}

size_t CodePageConverter::decodedLength(const char* p, size_t n) const {
    const auto b = static_cast<unsigned char>(p[0]);
    if (!isLead(b) || n < 2)
        return forms_[b].length;
    return utf8Length(pairCharacter(b, static_cast<unsigned char>(p[1])));
}

char* CodePageConverter::encode(char32_t ch, char* to) const {
    if (ch < 0x80) {
        *to++ = char(ch);
        return to;
    }
    if (ch >= kByteShown && ch < kByteShown + 0x80) {
        *to++ = char(0x80 + (ch - kByteShown));
        return to;
    }
    if (ch >= kPairShown && ch < kPairShownEnd) {
        const unsigned sequence = ch - kPairShown;
        // Only a pair that starts with a lead byte: no other byte, a line break least of all,
        // is written for a character.
        if (sequence > 0xFF && isLead(static_cast<unsigned char>(sequence >> 8))) {
            *to++ = char(sequence >> 8);
            *to++ = char(sequence & 0xFF);
            return to;
        }
    } else if (ch < 0x10000 && fromUnicode_[ch] != kNone) {
        const uint16_t sequence = fromUnicode_[ch];
        if (sequence > 0xFF)
            *to++ = char(sequence >> 8);
        *to++ = char(sequence & 0xFF);
        return to;
    }
    *to++ = '?';
    return to;
}

size_t CodePageConverter::encodedLength(char32_t ch) const {
    char bytes[2];
    return size_t(encode(ch, bytes) - bytes);
}

std::string CodePageConverter::toUtf8(std::string_view bytes) const {
    std::string out(bytes.size() * kMostUtf8PerByte, '\0');
    char* to = out.data();
    for (size_t i = 0; i < bytes.size();)
        i += decodeUnit(bytes.data() + i, bytes.size() - i, to);
    out.resize(size_t(to - out.data()));
    return out;
}

size_t CodePageConverter::fromUtf8(std::string_view utf8, char* out) const {
    char* to = out;
    for (size_t i = 0; i < utf8.size();)
        to = encode(nextCodePoint(utf8, i), to);
    return size_t(to - out);
}

std::string CodePageConverter::fromUtf8(std::string_view utf8) const {
    std::string out(utf8.size(), '\0');
    out.resize(fromUtf8(utf8, out.data()));
    return out;
}

size_t CodePageConverter::encodedLength(std::string_view utf8) const {
    size_t length = 0;
    for (size_t i = 0; i < utf8.size();)
        length += encodedLength(nextCodePoint(utf8, i));
    return length;
}

std::string CodePageConverter::restrict(std::string_view utf8) const {
    return toUtf8(fromUtf8(utf8));
}

} // namespace textfile
