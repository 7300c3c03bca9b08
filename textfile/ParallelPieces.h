#pragma once

#include "textfile/HelperThreads.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace textfile {

// A text's pieces made by several threads at once and handed out in order: the load converts a
// file's bytes while the editor finds the lines of those before, and the save converts the
// editor's text while the pieces before go to disk. Helper threads make pieces ahead, and the
// caller makes the next one itself rather than wait for it. At most a few are held at a time.
class ParallelPieces {
public:
    // Makes piece `index` in `slot` (kSlotSize bytes) and sets `piece` to it, which
    // may lie anywhere in the slot; returns false when it came up short, which ends the text
    // with it. Called by several threads at once, for different pieces; never throws.
    using Maker = std::function<bool(size_t index, char* slot, std::string_view& piece)>;

    // Each slot holds this much: a megabyte and a little room. A few are held at a time.
    static constexpr size_t kSlotSize = (size_t(1) << 20) + 64;
    // More make pieces faster than the caller can take them.
    static constexpr size_t kMostHelpers = 3;
    static_assert(kMostHelpers <= HelperThreads::kMost);
    // A slot for each helper's piece, the caller's, the one handed out, and one ready.
    static constexpr size_t kSlots = kMostHelpers + 3;

    // The helpers worth starting for `count` pieces (HelperThreads::worthHaving), at most
    // kMostHelpers.
    static size_t helpersFor(size_t count) {
        return HelperThreads::worthHaving(count, kMostHelpers);
    }

    // `count` pieces, made with `helpers` threads besides the caller (at most kMostHelpers);
    // with none, or when no thread can be had, the caller makes each.
    ParallelPieces(size_t count, size_t helpers, Maker make);
    ~ParallelPieces();
    ParallelPieces(const ParallelPieces&) = delete;
    ParallelPieces& operator=(const ParallelPieces&) = delete;

    // The next piece, valid until the next call; false after the last.
    bool next(std::string_view& piece);
    // Whether a piece came up short, so that the pieces handed out are not all of the text.
    bool cutShort() const { return cutShort_; }
    // Stops the helpers, also halfway, when the caller gives up on the rest.
    void stop();

private:
    struct Slot {
        std::unique_ptr<char[]> room;
        std::string_view piece;
        bool made = false;
        bool whole = true;
    };

    // Under the lock: whether a piece may be started, its slot being free.
    bool canStart() const { return started_ < count_ && started_ < released_ + slotCount_; }
    // Makes the next piece to start; called with the lock held, and returns with it held.
    void makeOne(std::unique_lock<std::mutex>& lock);
    void makeAhead();

    Maker make_;
    size_t count_;
    size_t slotCount_; // one when the caller makes every piece
    Slot slots_[kSlots];
    std::mutex mutex_;
    std::condition_variable slotFreed_; // the helpers wait for a slot to make a piece in
    std::condition_variable pieceMade_; // the caller waits for the next piece
    size_t started_ = 0;                // pieces begun by any thread
    size_t handedOut_ = 0;              // pieces given to the caller by next()
    size_t released_ = 0;               // all handed out but the last, which is still in use
    bool cutShort_ = false;
    bool stopping_ = false;
    HelperThreads helpers_;
};

} // namespace textfile
