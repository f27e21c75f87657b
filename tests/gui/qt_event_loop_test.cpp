// The program's event loop on Qt: the same promises as the headless loop,
// and a blocking wait that keeps the window working.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "desktop/qt/qt_event_loop.h"
#include "support/event_loop_contract.h"
#include "support/socket_loop_contract.h"

namespace vask {

namespace test {
INSTANTIATE_TYPED_TEST_SUITE_P(Qt, EventLoopContract, QtEventLoop);
INSTANTIATE_TYPED_TEST_SUITE_P(Qt, SocketLoopContract, QtEventLoop);
}  // namespace test

namespace {

TEST(QtEventLoop, AWaitKeepsTheWindowClickable) {
    QtEventLoop loop;
    QPushButton button("Press");
    button.resize(80, 30);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    bool clicked = false;
    QObject::connect(&button, &QPushButton::clicked, [&] { clicked = true; });
    // The click arrives as the window system would deliver it: queued input.
    QPoint middle = button.rect().center();
    QPointF global = button.mapToGlobal(QPointF(middle));
    QCoreApplication::postEvent(&button, new QMouseEvent(QEvent::MouseButtonPress, QPointF(middle), global,
                                                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(&button, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(middle), global,
                                                         Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    EXPECT_TRUE(loop.wait_until([&] { return clicked; }, 30000));
}

}  // namespace
}  // namespace vask
