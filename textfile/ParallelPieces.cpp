#include "textfile/ParallelPieces.h"

#include <algorithm>

namespace textfile {
namespace {

// Slots are kept for the next Open or Save once their memory has been touched: fresh memory
// costs a page fault every 4 KiB, and on some virtual machines a fault while a helper thread
// runs costs as much as converting the page.
class SlotPool {
public:
    std::unique_ptr<char[]> take() {
        {
            const std::lock_guard lock(mutex_);
            if (kept_ > 0)
                return std::move(free_[--kept_]);
        }
        return std::unique_ptr<char[]>(new char[ParallelPieces::kSlotSize]);
    }
    // Never allocates, since it is called on the way out: a slot beyond the few kept is freed.
    void give(std::unique_ptr<char[]> room) {
        const std::lock_guard lock(mutex_);
        if (kept_ < ParallelPieces::kSlots)
            free_[kept_++] = std::move(room);
    }

private:
    std::mutex mutex_;
    std::unique_ptr<char[]> free_[ParallelPieces::kSlots];
    size_t kept_ = 0;
};

SlotPool& slotPool() {
    static SlotPool pool;
    return pool;
}

} // namespace

ParallelPieces::ParallelPieces(size_t count, size_t helpers, Maker make)
    : make_(std::move(make)), count_(count), slotCount_(helpers > 0 ? kSlots : 1) {
    for (size_t i = 0; i < slotCount_; ++i)
        slots_[i].room = slotPool().take();
    // Where no more threads can be had, those started and the caller make every piece.
    for (size_t i = 0; i < std::min(helpers, kMostHelpers); ++i)
        if (!helpers_.run([this] { makeAhead(); }))
            break;
}

ParallelPieces::~ParallelPieces() {
    stop();
    for (size_t i = 0; i < slotCount_; ++i)
        if (slots_[i].room)
            slotPool().give(std::move(slots_[i].room));
}

void ParallelPieces::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    slotFreed_.notify_all();
    helpers_.waitAll();
}

void ParallelPieces::makeOne(std::unique_lock<std::mutex>& lock) {
    const size_t index = started_++;
    // With the last piece begun, the helpers waiting for a slot have nothing left to make.
    if (started_ == count_)
        slotFreed_.notify_all();
    Slot& slot = slots_[index % slotCount_];
    lock.unlock();
    const bool whole = make_(index, slot.room.get(), slot.piece);
    lock.lock();
    slot.made = true;
    slot.whole = whole;
    if (!whole) {
        count_ = std::min(count_, index + 1); // nothing after it belongs to the text
        slotFreed_.notify_all();
    }
    // Only the caller waits for a piece.
    pieceMade_.notify_one();
}

void ParallelPieces::makeAhead() {
    std::unique_lock lock(mutex_);
    while (true) {
        slotFreed_.wait(lock, [&] { return stopping_ || started_ >= count_ || canStart(); });
        if (stopping_ || started_ >= count_)
            return;
        makeOne(lock);
    }
}

bool ParallelPieces::next(std::string_view& piece) {
    std::unique_lock lock(mutex_);
    if (released_ < handedOut_) {
        // The piece handed out before is done with: its slot takes another.
        slots_[released_ % slotCount_].made = false;
        released_ = handedOut_;
        // A helper is woken once half the slots are free, and then makes a piece in each:
        // a waking is a system call the caller makes while the editor waits (some ten
        // microseconds on a virtual machine), so not one for every slot while pieces are
        // ready. Where the next is not, the helpers are behind and one is woken at once.
        const bool behind = handedOut_ < count_ && !slots_[handedOut_ % slotCount_].made;
        if (behind || released_ + slotCount_ - started_ >= slotCount_ / 2)
            slotFreed_.notify_one();
    }
    if (handedOut_ >= count_)
        return false;
    Slot& slot = slots_[handedOut_ % slotCount_];
    while (!slot.made) {
        if (canStart())
            makeOne(lock);
        else
            pieceMade_.wait(lock);
    }
    ++handedOut_;
    cutShort_ = cutShort_ || !slot.whole;
    piece = slot.piece;
    return true;
}

} // namespace textfile
