// The worker thread for blocking library calls: calls in order on one thread
// of their own, continuations on the loop, cancelling, and going away while
// a call still blocks.
#include "desktop/blocking_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktop/poll_loop.h"

namespace vask {
namespace {

using namespace std::chrono;

// seen is written only by continuations, which run on the loop's thread, so it needs no lock.
class BlockingWorkerTest : public ::testing::Test {
protected:
    PollLoop loop;
    std::vector<std::string> seen;  // touched on the loop's thread only
};

TEST_F(BlockingWorkerTest, CallsRunInOrderOnOneOtherThreadAndContinueOnTheLoop) {
    BlockingWorker worker(loop);
    const auto loop_thread = std::this_thread::get_id();
    std::vector<std::thread::id> threads(3);
    for (int i = 0; i < 3; ++i) {
        // The call runs on the worker thread and returns a continuation; that continuation must
        // then run on the loop's thread, which the inner EXPECT checks.
        worker.run([i, &threads, this, loop_thread]() -> BlockingWorker::Continuation {
            threads[std::size_t(i)] = std::this_thread::get_id();
            std::this_thread::sleep_for(milliseconds(20));
            return [this, i, loop_thread] {
                EXPECT_EQ(std::this_thread::get_id(), loop_thread);
                seen.push_back("done " + std::to_string(i));
            };
        });
    }
    // Continuations run only while the loop is driven, here by wait_until, never during run()
    // itself.
    EXPECT_TRUE(seen.empty()) << "never inside run()";
    ASSERT_TRUE(loop.wait_until([&] { return seen.size() == 3; }, 5000));
    EXPECT_EQ(seen, (std::vector<std::string>{"done 0", "done 1", "done 2"}));
    EXPECT_NE(threads[0], loop_thread);
    // All three calls ran on one thread, in the order they were given.
    EXPECT_EQ(threads[1], threads[0]);
    EXPECT_EQ(threads[2], threads[0]);
    EXPECT_EQ(worker.pending(), 0);
}

TEST_F(BlockingWorkerTest, TheLoopKeepsTickingWhileACallBlocks) {
    BlockingWorker worker(loop);
    bool done = false;
    worker.run([&done]() -> BlockingWorker::Continuation {
        std::this_thread::sleep_for(milliseconds(500));
        return [&done] { done = true; };
    });
    auto last = steady_clock::now();
    steady_clock::duration largest{};
    int ticks = 0;
    EventLoop::Id timer = loop.start_timer(10, [&] {
        auto now = steady_clock::now();
        largest = std::max(largest, now - last);
        last = now;
        ++ticks;
    });
    ASSERT_TRUE(loop.wait_until([&] { return done; }, 5000));
    loop.stop_timer(timer);
    // At 10 ms a tick, a 500 ms block allows about 50 ticks; more than 20 with no gap of 250 ms
    // shows the loop was not held up.
    EXPECT_GT(ticks, 20);
    EXPECT_LT(largest, milliseconds(250));  // a wide margin on a busy machine
}

TEST_F(BlockingWorkerTest, CancelledCallsAndContinuationsDoNotRun) {
    BlockingWorker worker(loop);
    std::atomic<int> calls{0};
    auto call = [&calls, this](std::string name) {
        return [&calls, this, name]() -> BlockingWorker::Continuation {
            ++calls;
            std::this_thread::sleep_for(milliseconds(100));
            return [this, name] { seen.push_back(name); };
        };
    };
    auto running = worker.run(call("running"));
    auto queued = worker.run(call("queued"));
    worker.run(call("kept"));
    while (calls == 0) std::this_thread::sleep_for(milliseconds(1));  // the first has started
    worker.cancel(running);
    worker.cancel(queued);
    ASSERT_TRUE(loop.wait_until([&] { return worker.pending() == 0 && !seen.empty(); }, 5000));
    // Runs the loop 50 ms more, so a late continuation from a cancelled call would show up in
    // seen.
    loop.wait_until([] { return false; }, 50);
    EXPECT_EQ(seen, (std::vector<std::string>{"kept"}));
    // Two calls ran, "running" and "kept"; the running call's continuation was dropped.
    EXPECT_EQ(calls.load(), 2) << "the queued call never started";
}

TEST_F(BlockingWorkerTest, GoingAwayDoesNotWaitForABlockedCall) {
    // The flags are shared so the blocked call can still read them after the worker is destroyed.
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto released = std::make_shared<std::atomic<bool>>(false);
    auto worker = std::make_unique<BlockingWorker>(loop);
    worker->run([started, released]() -> BlockingWorker::Continuation {
        *started = true;
        while (!*released) std::this_thread::sleep_for(milliseconds(5));
        return [] { ADD_FAILURE() << "a continuation after the worker went"; };
    });
    while (!*started) std::this_thread::sleep_for(milliseconds(1));
    const auto going = steady_clock::now();
    // Destroying the worker returns within 100 ms although its call is still blocked; the
    // continuation it later returns must not run.
    worker.reset();
    EXPECT_LT(steady_clock::now() - going, milliseconds(100));
    *released = true;
    loop.wait_until([] { return false; }, 100);
}

TEST_F(BlockingWorkerTest, AContinuationMayDestroyTheWorker) {
    auto worker = std::make_unique<BlockingWorker>(loop);
    for (int i = 0; i < 2; ++i)
        worker->run([&worker, this, i]() -> BlockingWorker::Continuation {
            return [&worker, this, i] {
                seen.push_back("done " + std::to_string(i));
                // The first continuation destroys the worker, so the second call's continuation
                // must never run, and seen keeps only "done 0".
                worker.reset();
            };
        });
    ASSERT_TRUE(loop.wait_until([&] { return !worker; }, 5000));
    loop.wait_until([] { return false; }, 50);
    EXPECT_EQ(seen, (std::vector<std::string>{"done 0"}));
}

}  // namespace
}  // namespace vask
