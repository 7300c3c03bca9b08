#include "textfile/LineBreaks.h"

#include <cstring>

namespace textfile {
namespace {

// The first position at or after `from` where a break needs changing, or npos.
size_t firstLoneBreak(const std::string& s, size_t from) {
    const size_t n = s.size();
    for (size_t i = from; i < n; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '\r') {
            if (i + 1 >= n || s[i + 1] != '\n')
                return i;
            ++i;
        } else if (c == '\n') {
            return i;
        }
    }
    return std::string::npos;
}

size_t nextBreak(const char* data, size_t from, size_t size) {
    for (size_t i = from; i < size; ++i)
        if (data[i] == '\r' || data[i] == '\n')
            return i;
    return size;
}

} // namespace

std::string normaliseLineBreaks(std::string bytes) {
    if (firstLoneBreak(bytes, 0) == std::string::npos)
        return bytes;

    // Copies the runs between breaks whole; only the breaks are looked at one by one.
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8 + 16);
    const char* data = bytes.data();
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const size_t br = nextBreak(data, i, n);
        out.append(data + i, br - i);
        if (br == n)
            break;
        out += "\r\n";
        i = br + (data[br] == '\r' && br + 1 < n && data[br + 1] == '\n' ? 2 : 1);
    }
    return out;
}

} // namespace textfile
