#include "desktop/blocking_worker.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "desktop/loop_waker.h"

namespace vask {

struct BlockingWorker::Shared {
    std::mutex mutex;
    std::condition_variable wanted;
    std::deque<std::pair<Id, Call>> queue;
    std::vector<std::pair<Id, Continuation>> finished;
    std::set<Id> cancelled;  // calls past the queue whose continuation is dropped
    Id last = 0;       // the last id given
    Id collected = 0;  // the last id whose continuation reached the loop (ids end in order)
    Id running = 0;          // the call on the thread now, 0 for none
    bool stopping = false;
    bool started = false;
    std::thread thread;
    LoopWaker waker;
};

namespace {

void work(std::shared_ptr<BlockingWorker::Shared> shared) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->wanted.wait(lock, [&] { return shared->stopping || !shared->queue.empty(); });
        if (shared->stopping) return;
        auto [id, call] = std::move(shared->queue.front());
        shared->queue.pop_front();
        shared->running = id;
        lock.unlock();
        BlockingWorker::Continuation next;
        try {
            next = call();
        } catch (const std::exception&) {
            next = nullptr;
        }
        call = nullptr;  // its captures go here, on the worker
        lock.lock();
        shared->running = 0;
        if (shared->stopping) return;
        shared->finished.emplace_back(id, std::move(next));
        shared->waker.wake();
    }
}

}  // namespace

BlockingWorker::BlockingWorker(EventLoop& loop) : loop_(loop), shared_(std::make_shared<Shared>()) {
    if (shared_->waker.fd() >= 0)
        watch_ = loop_.watch_fd(shared_->waker.fd(), true, false, [this](FdReady) { collect(); });
}

BlockingWorker::~BlockingWorker() {
    if (watch_) loop_.unwatch(watch_);
    bool busy = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        shared_->queue.clear();
        busy = shared_->running != 0;
    }
    shared_->wanted.notify_all();
    if (!shared_->started) return;
    // An idle thread ends at once; one inside a call ends after it, alone.
    if (busy)
        shared_->thread.detach();
    else
        shared_->thread.join();
}

BlockingWorker::Id BlockingWorker::run(Call call) {
    std::lock_guard lock(shared_->mutex);
    const Id id = ++shared_->last;
    if (!watch_) return id;  // no way to hear back: the call is not made
    if (!shared_->started) {
        try {
            shared_->thread = std::thread(work, shared_);
        } catch (const std::system_error&) {
            return id;
        }
        shared_->started = true;
    }
    shared_->queue.emplace_back(id, std::move(call));
    shared_->wanted.notify_one();
    return id;
}

void BlockingWorker::cancel(Id id) {
    std::lock_guard lock(shared_->mutex);
    for (auto it = shared_->queue.begin(); it != shared_->queue.end(); ++it)
        if (it->first == id) {
            shared_->queue.erase(it);
            return;
        }
    if (id > shared_->collected && id <= shared_->last) shared_->cancelled.insert(id);
}

int BlockingWorker::pending() const {
    std::lock_guard lock(shared_->mutex);
    return int(shared_->queue.size()) + (shared_->running ? 1 : 0);
}

void BlockingWorker::collect() {
    shared_->waker.drain();
    std::vector<std::pair<Id, Continuation>> finished;
    {
        std::lock_guard lock(shared_->mutex);
        finished.swap(shared_->finished);
    }
    // A continuation may cancel a later one, or destroy this worker: each is
    // checked just before it runs, through what outlives the worker.
    std::shared_ptr<Shared> keep = shared_;
    for (auto& [id, next] : finished) {
        {
            std::lock_guard lock(keep->mutex);
            if (keep->stopping) return;
            keep->collected = id;
            if (keep->cancelled.erase(id) || !next) continue;
        }
        next();
    }
}

}  // namespace vask
