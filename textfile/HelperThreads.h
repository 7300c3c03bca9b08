#pragma once

#include <functional>
#include <memory>

namespace textfile {

// Work handed to helper threads, which are kept parked between one Open or Save and the next:
// starting a thread and joining it again costs tens of microseconds on a quiet machine, and on
// a busy one the join waits until the new thread has had a processor at all. A task not yet
// begun when its owner is done is dropped, never waited for: the owner has done that work
// itself by then.
class HelperTasks {
public:
    HelperTasks();
    ~HelperTasks();
    HelperTasks(const HelperTasks&) = delete;
    HelperTasks& operator=(const HelperTasks&) = delete;

    // Has `task` run on a helper thread; false where no thread can be had. The task must not
    // throw.
    bool start(std::function<void()> task);
    // Drops the tasks not yet begun and waits for those begun to end.
    void finish();

    struct Group;

private:
    std::shared_ptr<Group> group_;
};

} // namespace textfile
