#pragma once
// Setting this computer's clock on Linux. A process with CAP_SYS_TIME sets
// it itself (clock_settime). Any other asks systemd-timedated over D-Bus
// (org.freedesktop.timedate1 SetTime), interactively, so that polkit may ask
// the user for the right; the wait keeps the window's events running.
#include <chrono>
#include <string>

class QDBusConnection;

namespace vask {

// Whether this process has CAP_SYS_TIME in its effective set.
bool has_clock_right();

// Asks the time service on `bus` to move the clock by `shift` (relative, so
// the time the user takes to answer polkit does not count). True when done;
// false with the service's or the bus's reason.
bool shift_clock_through_timedated(QDBusConnection& bus, std::chrono::microseconds shift, std::string& error,
                                   int timeout_ms = 120'000);

}  // namespace vask
