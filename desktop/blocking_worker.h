#pragma once
// One thread for library calls that can only block (UPnP's discovery and
// its SOAP requests), so that the window never waits for them. Calls run on
// it one after another, in the order given; each returns what is to run on
// the loop afterwards, its continuation, which the loop runs once the
// worker wakes it (desktop/loop_waker.h, as the name lookups do).
//
// A call shares nothing with the loop's thread: it works on what it captured
// by value and hands its results over in the continuation it returns. A call
// cannot be stopped once it runs: a cancelled one runs to its end and its
// continuation is dropped, and so is every continuation after the worker is
// destroyed (a call still running then ends on its own thread).
#include <cstdint>
#include <functional>
#include <memory>

#include "desktop/event_loop.h"

namespace vask {

class BlockingWorker {
public:
    using Continuation = std::function<void()>;
    using Call = std::function<Continuation()>;
    using Id = std::uint64_t;

    explicit BlockingWorker(EventLoop& loop);
    ~BlockingWorker();
    BlockingWorker(const BlockingWorker&) = delete;
    BlockingWorker& operator=(const BlockingWorker&) = delete;

    // Queues the call (the thread starts with the first one). Its
    // continuation runs from the loop, never inside run(); a call that
    // throws, or a worker that cannot start, gives none.
    Id run(Call call);
    // A call not started yet never starts; a running one's continuation is dropped.
    void cancel(Id id);
    // Calls queued or running, cancelled ones included until they end.
    int pending() const;

    struct Shared;  // between the loop and the thread; defined in the source

private:
    void collect();

    EventLoop& loop_;
    std::shared_ptr<Shared> shared_;
    EventLoop::Id watch_ = 0;
};

}  // namespace vask
