#include "textfile/LineBreaks.h"

#include <cstring>

namespace textfile {
namespace {

// The first position at or after `from` where a break needs changing, or npos.
size_t firstLoneBreak(const std::string& s, size_t from, const LeadBytes& lead) {
    const size_t n = s.size();
    for (size_t i = from; i < n; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (lead.any && lead(c)) {
            ++i;
        } else if (c == '\r') {
            if (i + 1 >= n || s[i + 1] != '\n')
                return i;
            ++i;
        } else if (c == '\n') {
            return i;
        }
    }
    return std::string::npos;
}

} // namespace

std::string normaliseLineBreaks(std::string bytes, const LeadBytes& lead) {
    const size_t first = firstLoneBreak(bytes, 0, lead);
    if (first == std::string::npos)
        return bytes;

    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8 + 16);
    out.append(bytes, 0, first);
    const size_t n = bytes.size();
    for (size_t i = first; i < n; ++i) {
        const char c = bytes[i];
        if (lead.any && lead(static_cast<unsigned char>(c))) {
            out += c;
            if (i + 1 < n)
                out += bytes[++i];
        } else if (c == '\r') {
            out += "\r\n";
            if (i + 1 < n && bytes[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace textfile
