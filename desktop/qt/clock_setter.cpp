/*
 * Decides how the clock may be set and asks the system time service to move it. has_clock_right
 * reads this process's effective capabilities straight from the kernel.
 * shift_clock_through_timedated sends an interactive SetTime call on the given bus and keeps the
 * Qt event loop running until a reply or the timeout, reporting failure text through error.
 */
#include "desktop/qt/clock_setter.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>

namespace vask {

bool has_clock_right() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    // A failed capget counts as not having the right.
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    // Capability n sits in word n/32 at bit n%32; for example, 33 would be bit 1 of word 1.
    return (data[CAP_SYS_TIME / 32].effective & (1u << (CAP_SYS_TIME % 32))) != 0;
}

bool shift_clock_through_timedated(QDBusConnection& bus, std::chrono::microseconds shift, std::string& error,
                                   int timeout_ms) {
    if (!bus.isConnected()) {
        const QString why = bus.lastError().message();
        error =
            "the system bus is not available" + (why.isEmpty() ? std::string() : ": " + why.toStdString());
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.timedate1", "/org/freedesktop/timedate1", "org.freedesktop.timedate1", "SetTime");
    // usec_utc, relative, interactive.
    call << qint64(shift.count()) << true << true;
    call.setInteractiveAuthorizationAllowed(true);
    // The timeout also bounds how long the polkit dialog may stay open.
    QDBusPendingCall pending = bus.asyncCall(call, timeout_ms);
    // The user may take a while with polkit's question: the window goes on meanwhile.
    while (!pending.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!pending.isError()) return true;
    const QDBusError reason = pending.error();
    // Prefers the readable message and falls back to the error's name when the message is empty.
    error = (reason.message().isEmpty() ? reason.name() : reason.message()).toStdString();
    return false;
}

}  // namespace vask
