#pragma once
// What every event loop of the program promises, as one typed suite: the
// headless poll loop and the desktop program's Qt loop each instantiate it
//   INSTANTIATE_TYPED_TEST_SUITE_P(Poll, EventLoopContract, PollLoop);
// so the core runs the same on both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "desktop/blocking_call.h"
#include "desktop/event_loop.h"

namespace vask::test {

template <class Loop>
class EventLoopContract : public ::testing::Test {
protected:
    Loop loop;
};

TYPED_TEST_SUITE_P(EventLoopContract);

TYPED_TEST_P(EventLoopContract, AWaitReturnsOnceAHandlerMakesItsConditionTrue) {
    auto& loop = this->loop;
    int ticks = 0;
    loop.start_timer(2, [&] { ++ticks; });
    // No time limit: if the wait missed the change made inside the tick it
    // would never return (and the test would run into CTest's limit).
    EXPECT_TRUE(loop.wait_until([&] { return ticks >= 3; }, -1));
    EXPECT_EQ(ticks, 3);
    bool posted = false;
    loop.post([&] { posted = true; });
    EXPECT_TRUE(loop.wait_until([&] { return posted; }, -1));
}

TYPED_TEST_P(EventLoopContract, StoppedAndZeroIntervalTimersNeverTick) {
    auto& loop = this->loop;
    int zero = 0, stopped = 0, guard = 0;
    loop.start_timer(0, [&] { ++zero; });
    auto id = loop.start_timer(1, [&] { ++stopped; });
    loop.stop_timer(id);
    loop.start_timer(10, [&] { ++guard; });
    loop.wait_until([&] { return guard >= 3; }, 2000);
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(stopped, 0);
}

TYPED_TEST_P(EventLoopContract, AWaitGivesUpAtItsLimitAndAZeroLimitRunsNothing) {
    auto& loop = this->loop;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(loop.wait_until([] { return false; }, 30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    bool ran = false;
    loop.post([&] { ran = true; });
    EXPECT_FALSE(loop.wait_until([&] { return ran; }, 0));
    loop.do_events();
    EXPECT_TRUE(ran);
}

TYPED_TEST_P(EventLoopContract, PostedCallbacksRunInOrderAfterTheCurrentHandlerAndDoEventsReenters) {
    auto& loop = this->loop;
    std::vector<std::string> order;
    loop.post([&] {
        order.push_back("outer start");
        loop.post([&] { order.push_back("inner"); });
        loop.do_events();  // runs the callbacks ready now, inside this one
        order.push_back("outer end");
    });
    loop.post([&] { order.push_back("second"); });
    loop.wait_until([&] { return order.size() == 4; }, 30000);
    EXPECT_EQ(order, (std::vector<std::string>{"outer start", "second", "inner", "outer end"}));
}

TYPED_TEST_P(EventLoopContract, ATimerStoppedByItsOwnTickDoesNotTickAgain) {
    auto& loop = this->loop;
    int ticks = 0;
    EventLoop::Id id = 0;
    id = loop.start_timer(1, [&] {
        ++ticks;
        loop.stop_timer(id);
    });
    loop.wait_until([] { return false; }, 30);
    EXPECT_EQ(ticks, 1);
}

TYPED_TEST_P(EventLoopContract, ATickThatWaitsIsNotEnteredAgainByItsOwnTimerAndStopsForGood) {
    auto& loop = this->loop;
    int depth = 0, deepest = 0, ticks = 0;
    int other = 0;
    EventLoop::Id id = 0;
    id = loop.start_timer(1, [&] {
        ++depth;
        deepest = std::max(deepest, depth);
        ++ticks;
        loop.wait_until([] { return false; }, 30);  // a long action inside the tick
        if (ticks == 2) loop.stop_timer(id);
        --depth;
    });
    loop.start_timer(1, [&] { ++other; });
    loop.wait_until([&] { return ticks >= 2 && other >= 40; }, 30000);
    int after_stop = ticks;
    loop.wait_until([&] { return other >= 60; }, 30000);
    EXPECT_EQ(deepest, 1);
    EXPECT_GT(other, 20);  // the other timer kept ticking during the long ticks
    EXPECT_EQ(after_stop, 2);
    EXPECT_EQ(ticks, 2);
}

// A readable pipe, a callback that waits before it reads (the descriptor does
// not fire again meanwhile), the hang-up, and nothing after unwatch.
TYPED_TEST_P(EventLoopContract, ADescriptorWatchReportsReadableThenHangUpAndNothingOnceUnwatched) {
    auto& loop = this->loop;
    std::vector<std::string> story;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int calls = 0;
    auto describe = [&](FdReady r) {
        return std::string(r.readable ? "r" : "-") + (r.writable ? "w" : "-") + (r.error ? "e" : "-");
    };
    auto watch = loop.watch_fd(fds[0], true, false, [&](FdReady ready) {
        ++calls;
        story.push_back(describe(ready));
        loop.wait_until([] { return false; }, 20);
        char c;
        if (ready.readable && read(fds[0], &c, 1) == 1) story.push_back(std::string("read ") + c);
        if (ready.error) story.push_back("end");
    });
    loop.do_events();
    story.push_back("calls " + std::to_string(calls));
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    loop.wait_until([&] { return calls == 1 && story.size() == 3; }, 30000);
    close(fds[1]);  // hang-up
    loop.wait_until([&] { return calls == 2 && story.back() == "end"; }, 30000);
    loop.unwatch(watch);
    loop.wait_until([] { return false; }, 20);
    story.push_back("calls " + std::to_string(calls));
    close(fds[0]);
    EXPECT_EQ(story, (std::vector<std::string>{"calls 0", "r--", "read x", "r-e", "end", "calls 2"}));
}

TYPED_TEST_P(EventLoopContract, AWriteWatchCanBeTurnedOffAndOnAgain) {
    auto& loop = this->loop;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int writable = 0;
    EventLoop::Id watch = 0;
    watch = loop.watch_fd(fds[1], false, true, [&](FdReady ready) {
        if (ready.writable) ++writable;
        loop.update_watch(watch, false, false);
    });
    EXPECT_TRUE(loop.wait_until([&] { return writable == 1; }, 30000));
    loop.wait_until([] { return false; }, 20);
    EXPECT_EQ(writable, 1);
    loop.update_watch(watch, false, true);
    EXPECT_TRUE(loop.wait_until([&] { return writable == 2; }, 30000));
    loop.unwatch(watch);
    close(fds[0]);
    close(fds[1]);
}

// A transfer loop calls do_events after every small chunk. Posted callbacks
// (socket notifications) run at every call; descriptors and timers are looked
// at often enough that none waits long, however fast the calls come.
TYPED_TEST_P(EventLoopContract, DoEventsCalledInATightLoopRunsEverythingThatComes) {
    auto& loop = this->loop;
    using Clock = std::chrono::steady_clock;
    std::vector<std::string> order;
    loop.do_events();  // a look just now: the next calls fall within the interval
    for (int i = 0; i < 3; ++i) {
        loop.post([&order, i] { order.push_back("posted " + std::to_string(i)); });
        loop.do_events();
        EXPECT_EQ(order.size(), std::size_t(i + 1)) << "a posted callback waits for no look";
    }

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int ticks = 0;
    bool readable = false;
    auto timer = loop.start_timer(5, [&] { ++ticks; });
    auto watch = loop.watch_fd(fds[0], true, false, [&](FdReady ready) {
        if (!ready.readable) return;
        char c;
        if (read(fds[0], &c, 1) == 1) readable = true;
        // Posted from inside a pass: runs at a later call, not lost.
        loop.post([&order] { order.push_back("from the watch"); });
    });
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    // Until everything came, with a wide bound: a busy machine may hold the
    // process back, but a loop that never looks would spin the whole bound.
    const auto start = Clock::now();
    const auto all_came = [&] { return readable && ticks >= 5 && order.back() == "from the watch"; };
    while (!all_came() && Clock::now() - start < std::chrono::seconds(10)) loop.do_events();
    loop.stop_timer(timer);
    loop.unwatch(watch);
    close(fds[0]);
    close(fds[1]);
    EXPECT_TRUE(readable);
    EXPECT_EQ(order.back(), "from the watch");
    EXPECT_GE(ticks, 5) << "a 5 ms timer while do_events is called in a loop";
}

// Slow file operations run on a worker while the loop keeps running.
TYPED_TEST_P(EventLoopContract, ABlockingCallRunsWhileTheLoopKeepsTicking) {
    auto& loop = this->loop;
    int ticks = 0;
    auto timer = loop.start_timer(5, [&] { ++ticks; });
    const std::thread::id loop_thread = std::this_thread::get_id();
    bool elsewhere = false;
    const int result = run_blocking_call(loop, [&elsewhere, loop_thread] {
        elsewhere = std::this_thread::get_id() != loop_thread;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return 42;
    });
    loop.stop_timer(timer);
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(elsewhere);
    EXPECT_GE(ticks, 5) << "a 5 ms timer during a call of 150 ms";
}

TYPED_TEST_P(EventLoopContract, RunEndsAtQuit) {
    auto& loop = this->loop;
    int ticks = 0;
    loop.start_timer(1, [&] {
        if (++ticks == 3) loop.quit();
    });
    loop.run();
    EXPECT_EQ(ticks, 3);
}

REGISTER_TYPED_TEST_SUITE_P(EventLoopContract, AWaitReturnsOnceAHandlerMakesItsConditionTrue,
                            StoppedAndZeroIntervalTimersNeverTick,
                            AWaitGivesUpAtItsLimitAndAZeroLimitRunsNothing,
                            PostedCallbacksRunInOrderAfterTheCurrentHandlerAndDoEventsReenters,
                            ATimerStoppedByItsOwnTickDoesNotTickAgain,
                            ATickThatWaitsIsNotEnteredAgainByItsOwnTimerAndStopsForGood,
                            ADescriptorWatchReportsReadableThenHangUpAndNothingOnceUnwatched,
                            AWriteWatchCanBeTurnedOffAndOnAgain,
                            DoEventsCalledInATightLoopRunsEverythingThatComes,
                            ABlockingCallRunsWhileTheLoopKeepsTicking, RunEndsAtQuit);

}  // namespace vask::test
