// The time query of the "Alive" page: asking the server, showing its answer
// as local time and GMT, and setting this computer's clock from it.
#include "alive/time_keeper.h"
#include "desktop/user_time_format.h"

namespace vask {

namespace {

constexpr char kWorking[] = "Working...";
constexpr char kNoData[] = "No Data Available...";

}  // namespace

void TimeKeeper::QueryTimeServer() {
    c_.alivelblLocalTime->set_caption(kWorking);
    c_.alivelblGMTTime->set_caption(kWorking);
    set_counter(0);
    aliveTime1.server = c_.alivetxtTimeServerAddress->text();
    aliveTime1.blocking = c_.alivechkBlocking->checked();
    c_.alivecmdGetTime->set_enabled(false);

    std::shared_ptr<bool> alive = alive_;
    SntpClient::Status status = aliveTime1.RequestTime();  // blocking: the loop runs meanwhile
    if (!*alive) return;
    switch (status) {
        case SntpClient::Status::failed:
            query_failed(aliveTime1.error_text());
            return;
        case SntpClient::Status::answered:
            // The answer is here already; "Get Time" comes back with the
            // request-finished report, which follows from the loop.
            show_answer(aliveTime1.answer());
            c_.aliveTimer1->set_enabled(true);
            if (c_.alivechkSetSysTime->checked()) set_clock(aliveTime1.answer());
            return;
        case SntpClient::Status::under_way:
            return;  // the reports tell how it ends
    }
}

void TimeKeeper::time_request_finished(const TimeAnswer& answer) {
    c_.alivecmdGetTime->set_enabled(true);
    show_answer(answer);
    c_.aliveTimer1->set_enabled(true);
    if (c_.alivechkSetSysTime->checked()) set_clock(answer);
}

void TimeKeeper::time_request_failed(const std::string& message) { query_failed(message); }

// A failed query: the error in a message box when "Notify On Error" is
// checked, the labels say so, and the button and the keep-alive timer come
// back (the timer ticks again only while keep-alive gave it its interval).
void TimeKeeper::query_failed(const std::string& message) {
    if (c_.alivechkNotify->checked()) {
        std::shared_ptr<bool> alive = alive_;
        desktop_.message_box({message, "Vask", MessageButtons::Ok, MessageIcon::None, 0});
        if (!*alive) return;
    }
    c_.alivelblLocalTime->set_caption(kNoData);
    c_.alivelblGMTTime->set_caption(kNoData);
    c_.alivecmdGetTime->set_enabled(true);
    c_.aliveTimer1->set_enabled(true);
}

void TimeKeeper::show_answer(const TimeAnswer& answer) {
    c_.alivelblLocalTime->set_caption(user_date_time_text(answer.time, false));
    c_.alivelblGMTTime->set_caption(user_date_time_text(answer.time, true));
}

// The clock is set from the numeric answer, the offset added to our clock
// now, never from the text shown: a date read back in the user's format can
// swap day and month. Setting it may be refused (no right to, or the time
// service said no): that is said, never passed over.
void TimeKeeper::set_clock(const TimeAnswer& answer) {
    if (answer.request == clock_set_for_) return;
    clock_set_for_ = answer.request;
    std::string why;
    const SystemTime time =
        aliveTime1.clock() + std::chrono::duration_cast<SystemTime::duration>(answer.offset);
    std::shared_ptr<bool> alive = alive_;
    bool set = desktop_.set_system_clock(time, why);  // may ask the user for rights, running the loop
    if (!*alive || set) return;
    const std::string message = "Clock not set: " + (why.empty() ? std::string("refused") : why);
    if (c_.alivechkNotify->checked())
        desktop_.message_box({message, "Vask", MessageButtons::Ok, MessageIcon::None, 0});
    else
        shell_.set_status_panel(3, message);
}

}  // namespace vask
