// The socket's buffering on the headless loop (the Qt loop runs the same
// suite in tests/gui).
#include "desktop/poll_loop.h"
#include "support/socket_loop_contract.h"

namespace vask::test {

INSTANTIATE_TYPED_TEST_SUITE_P(Poll, SocketLoopContract, PollLoop);

}  // namespace vask::test
