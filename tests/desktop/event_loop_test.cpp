// The headless loop keeps every promise of the event loop.
#include "desktop/poll_loop.h"
#include "support/event_loop_contract.h"

namespace vask::test {

INSTANTIATE_TYPED_TEST_SUITE_P(Poll, EventLoopContract, PollLoop);

}  // namespace vask::test
