// The kept threads (HelperThreads.h).
#include "textfile/HelperThreads.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

namespace textfile {

bool startKeptThread(std::function<void()> run) {
    constexpr size_t kStack = size_t(1) << 20;
    auto* given = new (std::nothrow) std::function<void()>(std::move(run));
    if (!given)
        return false;
    pthread_attr_t attributes;
    bool started = false;
    if (::pthread_attr_init(&attributes) == 0) {
        pthread_t thread;
        started = ::pthread_attr_setstacksize(&attributes, kStack) == 0 &&
                  ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                  ::pthread_create(
                      &thread, &attributes,
                      [](void* argument) -> void* {
                          const std::unique_ptr<std::function<void()>> work(
                              static_cast<std::function<void()>*>(argument));
                          (*work)();
                          return nullptr;
                      },
                      given) == 0;
        ::pthread_attr_destroy(&attributes);
    }
    if (!started)
        delete given;
    return started;
}

// A thread that runs one piece of work at a time, as long as the process lives.
class HelperThreads::Worker {
public:
    // False where no thread can be had; the worker is then not to be used.
    bool begin() {
        return startKeptThread([this] { loop(); });
    }

    void start(std::function<void()> work) {
        {
            const std::lock_guard lock(mutex_);
            work_ = std::move(work);
            busy_ = true;
        }
        given_.notify_one();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return !busy_; });
    }

private:
    void loop() {
        std::unique_lock lock(mutex_);
        while (true) {
            given_.wait(lock, [&] { return bool(work_); });
            const std::function<void()> work = std::move(work_);
            work_ = nullptr;
            lock.unlock();
            work();
            lock.lock();
            busy_ = false;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable given_; // the thread waits for work
    std::condition_variable done_;  // the borrower waits for it to have run
    std::function<void()> work_;
    bool busy_ = false;
};

namespace {

// The idle workers. Never destroyed, nor are the workers: their threads wait on them while
// the process ends.
class Pool {
public:
    HelperThreads::Worker* take() {
        const std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            HelperThreads::Worker* worker = idle_.back();
            idle_.pop_back();
            return worker;
        }
        try {
            // Room to keep it made first, so that giving it back never allocates.
            idle_.reserve(made_ + 1);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        std::unique_ptr<HelperThreads::Worker> worker(new (std::nothrow) HelperThreads::Worker);
        if (!worker || !worker->begin())
            return nullptr;
        ++made_;
        return worker.release();
    }
    void give(HelperThreads::Worker* worker) {
        const std::lock_guard lock(mutex_);
        idle_.push_back(worker);
    }

private:
    std::mutex mutex_;
    std::vector<HelperThreads::Worker*> idle_;
    size_t made_ = 0;
};

Pool& pool() {
    static Pool* const kept = new Pool;
    return *kept;
}

} // namespace

size_t HelperThreads::worthHaving(size_t count, size_t most) {
    if (count < 2)
        return 0;
    cpu_set_t allowed;
    const size_t processors = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0
                                  ? size_t(CPU_COUNT(&allowed))
                                  : size_t(std::thread::hardware_concurrency());
    return std::min({most, count - 1, processors > 1 ? processors - 1 : 0});
}

HelperThreads::~HelperThreads() {
    waitAll();
    for (size_t i = 0; i < count_; ++i)
        pool().give(lent_[i]);
}

bool HelperThreads::run(std::function<void()> work) {
    if (count_ == kMost)
        return false;
    Worker* worker = pool().take();
    if (!worker)
        return false;
    lent_[count_++] = worker;
    worker->start(std::move(work));
    return true;
}

void HelperThreads::waitAll() {
    for (size_t i = 0; i < count_; ++i)
        lent_[i]->wait();
}

} // namespace textfile
