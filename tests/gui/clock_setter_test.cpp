// Asking the time service to set the clock, against a fake systemd-timedated
// on a private bus: what is asked, each kind of refusal and its words, and a
// window that keeps running while the service takes its time. Nothing here
// can reach this machine's clock: the only service on the bus is the fake.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QTimer>

#include <chrono>
#include <string>

#include "desktop/qt/clock_setter.h"
#include "fake_timedated.h"

namespace vask {
namespace {

using namespace std::chrono;

class ClockSetterTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::FakeTimedated::available())
            GTEST_SKIP() << "needs dbus-run-session, python3-dbus and python3-gi";
    }
    // A connection of its own to the fake's private bus.
    static QDBusConnection bus_of(const test::FakeTimedated& service) {
        static int count = 0;
        return QDBusConnection::connectToBus(QString::fromStdString(service.address()),
                                             QString("fake-timedated-%1").arg(++count));
    }
};

TEST(ClockRight, TheTestProgramHasNone) {
    // main() took it away: nothing in these tests can set this machine's clock.
    EXPECT_FALSE(has_clock_right());
}

TEST_F(ClockSetterTest, AsksForARelativeInteractiveShift) {
    test::FakeTimedated service("accept");
    ASSERT_FALSE(service.address().empty());
    QDBusConnection bus = bus_of(service);
    std::string error;
    EXPECT_TRUE(shift_clock_through_timedated(bus, microseconds(1'500'000), error)) << error;
    EXPECT_EQ(service.calls(), "SetTime 1500000 1 1\n");
}

TEST_F(ClockSetterTest, RefusalsComeBackInTheServicesWords) {
    struct Case {
        const char* mode;
        const char* error;
    };
    const Case cases[] = {
        {"ntp", "Automatic time synchronization is enabled"},
        {"polkit", "Interactive authentication required."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        test::FakeTimedated service(c.mode);
        ASSERT_FALSE(service.address().empty());
        QDBusConnection bus = bus_of(service);
        std::string error;
        EXPECT_FALSE(shift_clock_through_timedated(bus, microseconds(-2'000'000), error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(service.calls(), "SetTime -2000000 1 1\n");
    }
    test::FakeTimedated absent("absent");
    QDBusConnection bus = bus_of(absent);
    std::string error;
    EXPECT_FALSE(shift_clock_through_timedated(bus, microseconds(1), error));
    EXPECT_NE(error.find("org.freedesktop.timedate1"), std::string::npos) << error;

    QDBusConnection nowhere =
        QDBusConnection::connectToBus(QString("unix:path=/nonexistent/vask-bus"), "nowhere");
    EXPECT_FALSE(shift_clock_through_timedated(nowhere, microseconds(1), error));
    EXPECT_EQ(error.rfind("the system bus is not available", 0), 0u) << error;
}

TEST_F(ClockSetterTest, TheWindowRunsWhileTheServiceTakesItsTime) {
    test::FakeTimedated service("slow");
    ASSERT_FALSE(service.address().empty());
    QDBusConnection bus = bus_of(service);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    std::string error;
    EXPECT_TRUE(shift_clock_through_timedated(bus, microseconds(5), error)) << error;
    EXPECT_GE(ticks, 10);
}

}  // namespace
}  // namespace vask
