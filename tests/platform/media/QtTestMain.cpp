// The media tests run with an application object, as the program does.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>

int main(int argc, char** argv) {
    int status = 0;
    {
        QCoreApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    // Qt 6.4's PulseAudio engine is a process-wide static that at times aborts in its exit-time
    // destructor once streams have been used; everything of ours is gone by now, so skip the
    // static destructors rather than let that turn a passing run into a crash.
    std::fflush(nullptr);
    std::_Exit(status);
}
