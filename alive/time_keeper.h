#pragma once
// The time client and the keep-alive: the "Alive" page and the window's
// keep-alive minute timer (aliveTimer1).
#include "app/pages/alive_controls.h"
#include "app/subsystem.h"

namespace vask {

class TimeKeeper : public Subsystem {
public:
    TimeKeeper(const SubsystemServices& services, AlivePageControls& controls);
    TimeKeeper(const TimeKeeper&) = delete;
    TimeKeeper& operator=(const TimeKeeper&) = delete;

    // Start-up: the minute timer runs exactly while "Keep Alive" is checked.
    void ApplyKeepAlive();
    // Start-up: the servers of "TimeServer.txt" in the two lists.
    void LoadTimeServerList();

    int KeepAliveCounter = 0;

private:
    AlivePageControls& c_;
};

}  // namespace vask
