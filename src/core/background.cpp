// SPDX-License-Identifier: GPL-3.0-or-later
// background.cpp -- the background job thread and its two queues
#include "core/background.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// Callers queue a pair of functions; the worker takes it from `waiting`, runs `work` and moves a
// non-empty `done` to `finished`, which the caller's thread later empties. One mutex guards both
// queues and both flags, and is released while the callers' functions run.
struct Job {
    std::function<void()> work, done;
};

// Never destroyed: the detached thread may still wait on them while the process exits.
struct Background {
    std::mutex lock;
    std::condition_variable wake, idle;
    std::deque<Job> waiting;
    std::deque<std::function<void()>> finished;
    bool started = false;
    bool busy = false;
};
Background& background = *new Background();

void background_thread() {
    Background& b = background;
    std::unique_lock guard(b.lock);
    for (;;) {
        b.wake.wait(guard, [&] { return !b.waiting.empty(); });
        Job job = std::move(b.waiting.front());
        b.waiting.pop_front();
        // Set before unlocking: `waiting` may now be empty while this job still runs, and
        // background_drain must not take that for idle.
        b.busy = true;
        guard.unlock();
        job.work();
        guard.lock();
        b.busy = false;
        // Queued under the same lock that clears `busy`, so a woken background_drain finds this
        // `done` in `finished`.
        if (job.done) b.finished.push_back(std::move(job.done));
        if (b.waiting.empty()) b.idle.notify_all();
    }
}

} // namespace

void background_run(std::function<void()> work, std::function<void()> done) {
    Background& b = background;
    std::lock_guard guard(b.lock);
    if (!b.started) {
        std::thread(background_thread).detach();
        b.started = true;
    }
    b.waiting.push_back(Job{std::move(work), std::move(done)});
    b.wake.notify_one();
}

void background_finish() {
    std::deque<std::function<void()>> finished;
    {
        std::lock_guard guard(background.lock);
        if (background.finished.empty()) return;
        // Swapping lets the callbacks run unlocked, so a `done` may itself call background_run.
        finished.swap(background.finished);
    }
    for (auto& done : finished) done();
}

void background_drain() {
    {
        std::unique_lock guard(background.lock);
        background.idle.wait(guard, [] { return background.waiting.empty() && !background.busy; });
    }
    background_finish();
}
