// The tests run with one QApplication, on the offscreen platform unless the
// environment names another.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>

#include <cstdlib>

namespace {

// The Qt desktop sets the clock itself when it has the right to: take the
// right away from this process and everything it starts, before any thread
// exists, so that no test here can ever touch this machine's clock.
void drop_the_right_to_set_the_clock() {
    ::prctl(PR_CAPBSET_DROP, CAP_SYS_TIME, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return;
    const unsigned bit = 1u << (CAP_SYS_TIME % 32);
    auto& word = data[CAP_SYS_TIME / 32];
    word.effective &= ~bit;
    word.permitted &= ~bit;
    word.inheritable &= ~bit;
    ::syscall(SYS_capset, &header, data);
}

}  // namespace

int main(int argc, char** argv) {
    drop_the_right_to_set_the_clock();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests start the test program again instead of forking a process
    // that has Qt's threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
