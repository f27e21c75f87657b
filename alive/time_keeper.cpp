#include "alive/time_keeper.h"

namespace vask {

TimeKeeper::TimeKeeper(const SubsystemServices&, AlivePageControls& controls) : c_(controls) {}

// The minute timer and the server list arrive with the time client; until
// then nothing runs.
void TimeKeeper::ApplyKeepAlive() {}
void TimeKeeper::LoadTimeServerList() {}

}  // namespace vask
