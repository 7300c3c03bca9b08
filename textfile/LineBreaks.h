#pragma once

#include "textfile/CodePage.h"

#include <string>

namespace textfile {

// Makes every line break CR LF: a CR LF pair stays, a lone CR or a lone LF becomes CR LF (so
// LF CR is two breaks). A lead byte of a double-byte character takes the byte after it along,
// so a trail byte of 10 or 13 is not a break. Returns the string unchanged, without copying,
// when it holds no break to change.
std::string normaliseLineBreaks(std::string bytes, const LeadBytes& leadBytes = LeadBytes::none());

} // namespace textfile
