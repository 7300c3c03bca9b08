/*
 * Runs tasks on one shared pool of threads, made at first use and joined at exit. Starting a task
 * queues it with its owner's group; a thread takes it from the front, counts it in that group and
 * runs it with the mutex released. The same mutex guards the queue, the counts and the thread
 * list, so finishing can drop a group's queued tasks and then wait for its begun ones.
 */
#include "textfile/HelperThreads.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace textfile {

struct HelperTasks::Group {
    size_t running = 0; // tasks begun and not yet ended
};

namespace {

struct Task {
    std::shared_ptr<HelperTasks::Group> group;
    std::function<void()> run;
};

// The threads, started as tasks come that no parked thread can take, and ended at exit.
class Threads {
public:
    ~Threads() {
        {
            const std::lock_guard lock(mutex_);
            // Set under the mutex, so that a thread about to wait cannot miss the wake-up. Tasks
            // still queued are dropped.
            quitting_ = true;
        }
        arrived_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }

    bool start(const std::shared_ptr<HelperTasks::Group>& group, std::function<void()> run) {
        std::unique_lock lock(mutex_);
        // Each queued task already claims a parked thread, which counts as parked until it wakes:
        // with one parked and one queued, 1 <= 1 asks for another thread.
        if (parked_ <= queued_.size()) {
            if (threads_.size() >= kMostThreads)
                return false;
            try {
                threads_.reserve(kMostThreads);
                threads_.emplace_back([this] { serve(); });
            } catch (const std::system_error&) {
                return false;
            }
        }
        queued_.push_back(Task{group, std::move(run)});
        lock.unlock();
        arrived_.notify_one();
        return true;
    }

    void finish(const std::shared_ptr<HelperTasks::Group>& group) {
        std::unique_lock lock(mutex_);
        std::erase_if(queued_, [&](const Task& task) { return task.group == group; });
        ended_.wait(lock, [&] { return group->running == 0; });
    }

private:
    // More than the load or the save ever asks for at once.
    static constexpr size_t kMostThreads = 8;

    void serve() {
        std::unique_lock lock(mutex_);
        while (true) {
            ++parked_;
            arrived_.wait(lock, [&] { return quitting_ || !queued_.empty(); });
            --parked_;
            if (quitting_)
                return;
            Task task = std::move(queued_.front());
            queued_.pop_front();
            // Counted under the same lock that takes it off the queue, so finish() finds a task
            // either queued or running, never in between.
            ++task.group->running;
            lock.unlock();
            task.run();
            lock.lock();
            --task.group->running;
            // Owners of different groups wait on this one condition, so all are woken to check
            // their own count.
            ended_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable arrived_, ended_;
    std::deque<Task> queued_;
    std::vector<std::thread> threads_;
    size_t parked_ = 0;
    bool quitting_ = false;
};

Threads& threads() {
    static Threads shared;
    return shared;
}

} // namespace

HelperTasks::HelperTasks() : group_(std::make_shared<Group>()) {}

HelperTasks::~HelperTasks() { finish(); }

bool HelperTasks::start(std::function<void()> task) {
    return threads().start(group_, std::move(task));
}

void HelperTasks::finish() { threads().finish(group_); }

} // namespace textfile
