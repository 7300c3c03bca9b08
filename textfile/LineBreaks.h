#pragma once

#include <string>

namespace textfile {

// Makes every line break CR LF: a CR LF pair stays, a lone CR or a lone LF becomes CR LF (so
// LF CR is two breaks). The code page has one byte a character, so every byte 10 or 13 is a
// break's. Returns the string unchanged, without copying, when it holds no break to change.
std::string normaliseLineBreaks(std::string bytes);

} // namespace textfile
