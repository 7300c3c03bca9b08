#pragma once

// Threads kept from one load or save to the next and lent to each in turn: starting a thread
// costs some 40 microseconds of the caller's time on a virtual machine, and as much again
// before it runs, at every Open and Save of a large file; a kept one waits, woken in a few.
#include <cstddef>
#include <functional>

namespace textfile {

// Starts `run` (which must not throw) on a detached thread with a stack of a megabyte: the text
// layer's threads need little, and a kept thread's stack holds its address space for as long
// as the process lives, which a process short of memory needs for telling the user so. False,
// and nothing run, where no thread can be had.
bool startKeptThread(std::function<void()> run);

class HelperThreads {
public:
    // The most one borrower is lent: the load's measuring takes that many on a machine with
    // the processors for them; kept, they cost only their stacks' address space.
    static constexpr size_t kMost = 7;

    // The helpers worth having for `count` pieces of work on this machine: none for one or
    // two, where a thread costs more than it saves; else one fewer than the processors the
    // process may run on, at most `most`.
    static size_t worthHaving(size_t count, size_t most = kMost);

    HelperThreads() = default;
    // Waits for the work given and gives the threads back.
    ~HelperThreads();
    HelperThreads(const HelperThreads&) = delete;
    HelperThreads& operator=(const HelperThreads&) = delete;

    // Runs `work` (which must not throw) on a thread of its own; false, and nothing run, where
    // no thread can be had or kMost are lent already: the caller then does the work itself.
    bool run(std::function<void()> work);
    // Returns once all the work given has run.
    void waitAll();

    class Worker;

private:
    Worker* lent_[kMost] = {};
    size_t count_ = 0;
};

} // namespace textfile
