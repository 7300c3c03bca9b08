#pragma once

#include <cstddef>

namespace textfile {

// The code page's punctuation and symbols (0x80..0x9F: quotes, dashes, the euro sign...) are
// two- and three-byte characters mixed. One at a time, each waits to learn where the next
// begins, and the processor guesses wrong whenever their order is not a pattern it has learnt.

// Whether this processor converts such text 32 bytes at a time.
bool canConvertMixedBlocks();

// The bytes a block reads from its start: 32, and two more where its last character may end.
constexpr size_t kMixedBlockReach = 34;

// How far a conversion went: the bytes taken, and those written.
struct Converted {
    size_t taken = 0, written = 0;
};

// Converts the characters of one to three bytes at the start of [p, p + n), 32 bytes at a time
// (sixteen of the upper half's letters at once), writing one code-page byte a character at
// `to`, and nothing beyond `to` + n. Stops at anything else (a character of four bytes,
// malformed UTF-8) and at mostly ASCII, which goes faster a run at a time. Only where
// canConvertMixedBlocks().
Converted convertMixedBlocks(const char* p, size_t n, char* to);

} // namespace textfile
