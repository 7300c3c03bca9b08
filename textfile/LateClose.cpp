// The closing thread (LateClose.h).
#include "textfile/LateClose.h"
#include "textfile/HelperThreads.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <vector>

namespace textfile::fs {
namespace {

class Closer {
public:
    // False when the thread cannot be had or the descriptor not queued.
    bool take(int fd) {
        {
            const std::lock_guard lock(mutex_);
            // The thread waits for the next descriptor as long as the process lives.
            if (!started_)
                started_ = startKeptThread([this] { run(); });
            if (!started_)
                return false;
            try {
                queued_.push_back(fd);
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
        waiting_.notify_one();
        return true;
    }

    void waitUntilClosed() {
        std::unique_lock lock(mutex_);
        closed_.wait(lock, [&] { return queued_.empty() && !closing_; });
    }

private:
    void run() {
        std::vector<int> closing;
        std::unique_lock lock(mutex_);
        while (true) {
            waiting_.wait(lock, [&] { return !queued_.empty(); });
            closing.swap(queued_);
            closing_ = true;
            lock.unlock();
            for (const int fd : closing)
                ::close(fd);
            closing.clear();
            lock.lock();
            closing_ = false;
            if (queued_.empty())
                closed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable waiting_; // the thread, for a descriptor
    std::condition_variable closed_;  // waitUntilClosed, for the thread to be done
    std::vector<int> queued_;
    bool closing_ = false;
    bool started_ = false;
};

Closer& closer() {
    // Never destroyed: its thread still waits on it while the process ends.
    static Closer* const closer = new Closer;
    return *closer;
}

} // namespace

void closeLater(Fd& fd) {
    if (fd && closer().take(fd.get()))
        fd.release();
}

void waitUntilReplacedFilesClosed() { closer().waitUntilClosed(); }

} // namespace textfile::fs
