#pragma once
// The time client and the keep-alive: the "Alive" page and the window's
// keep-alive minute timer (aliveTimer1).
//
// The page offers the servers of "TimeServer.txt"; "Get Time" asks the
// chosen one (QueryTimeServer) and shows its time as local time and as GMT,
// and sets this computer's clock from the answer when "Sync  System Time"
// is checked. With "Keep Alive" checked the minute timer makes the same query
// every N minutes (N from the "Minute Interval" box, 1 to 240), counting the
// minutes in between. "Save" stores the page's six settings.
//
// The sources are split by job: time_keeper.cpp (the page's handlers and
// the server list), time_query.cpp (the query, its answer and the clock),
// keep_alive.cpp (the timer, its counter, the delay box and "Save").
#include <cstdint>
#include <memory>
#include <string>

#include "alive/sntp_client.h"
#include "app/pages/alive_controls.h"
#include "app/subsystem.h"

namespace vask {

class TimeKeeper : public Subsystem, private TimeReports {
public:
    TimeKeeper(const SubsystemServices& services, AlivePageControls& controls);
    ~TimeKeeper() override;
    TimeKeeper(const TimeKeeper&) = delete;
    TimeKeeper& operator=(const TimeKeeper&) = delete;

    // The "Keep Alive" box's click, start-up step 7 and part of the delay
    // box's rules: the minute timer runs exactly while the box is checked,
    // and the count starts at 0.
    void ApplyKeepAlive();
    // Start-up step 14 and the hidden "List" button: the pairs of
    // "TimeServer.txt" appended to the two lists (again on every run).
    void LoadTimeServerList();
    // "Get Time", and the keep-alive timer's query.
    void QueryTimeServer();

    // The minutes counted since the last query (shown in alivetxtCounter).
    int keep_alive_counter() const { return KeepAliveCounter; }
    // The keep-alive timer's interval: a minute. Tests shorten it.
    int minute_interval_ms = 60'000;
    // The time-server client (aliveTime1); tests set its limits and clock.
    SntpClient& time_client() { return aliveTime1; }

private:
    // time_keeper.cpp
    void select_server();
    bool window_shown() const;
    // time_query.cpp
    void time_request_finished(const TimeAnswer& answer) override;
    void time_request_failed(const std::string& message) override;
    void query_failed(const std::string& message);
    void show_answer(const TimeAnswer& answer);
    void set_clock(const TimeAnswer& answer);
    // keep_alive.cpp
    void keep_alive_tick();
    void delay_changed();
    void delay_clicked();
    void switch_keep_alive_off();
    void set_counter(int value);
    void save();

    EventLoop& loop_;
    Desktop& desktop_;
    Settings& settings_;
    Shell& shell_;
    AlivePageControls& c_;
    SntpClient aliveTime1;
    // A 16-bit signed count, kept from 0 to 32767.
    int KeepAliveCounter = 0;
    // The request whose answer last set the clock: an answer shown twice (on
    // return and by the request-finished report) sets it once.
    std::uint64_t clock_set_for_ = 0;
    std::shared_ptr<bool> alive_;  // false once destroyed; a wait checks it
};

}  // namespace vask
