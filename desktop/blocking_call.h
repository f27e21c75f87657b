#pragma once
// A call that can only block (a rename or unlink that frees a large file can
// take a few hundred milliseconds) run on a thread of its own while the
// caller waits for it through the loop, so timers, clicks and sockets keep
// running meanwhile. The call must share nothing with the loop's thread; the
// caller gets back what it returned.
#include <functional>

#include "desktop/event_loop.h"

namespace vask {

int run_blocking_call(EventLoop& loop, const std::function<int()>& call);

}  // namespace vask
