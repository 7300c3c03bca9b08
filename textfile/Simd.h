#pragma once

// Which of the text layer's fast paths run. The best this processor and this build have is
// chosen at the first conversion; a lower one can be set, so that one build runs every
// implementation of the code page's and the line breaks' converters: the tests and the
// fuzzers hold each against the plain one, which no processor would otherwise choose.
namespace textfile::simd {

enum class Level {
    Plain, // a byte, or eight, at a time in plain C++
    Sse2,  // sixteen bytes at a time (every x86-64 processor)
    Avx2,  // thirty-two: the save's two-byte characters of a single-byte code page, the
           // load's measuring of one
};

// The best level here.
Level best();

// The level in use: best() unless set lower. Inline, since every run of text asks.
inline Level& levelInUse() {
    static Level chosen = best();
    return chosen;
}
inline Level level() { return levelInUse(); }

// Sets the level, at most best(); for tests and fuzzers. Not to be called while another thread
// converts.
void setLevel(Level wanted);

inline bool useSse2() {
#if defined(__SSE2__)
    return level() >= Level::Sse2;
#else
    return false;
#endif
}

} // namespace textfile::simd
