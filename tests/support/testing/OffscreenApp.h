#pragma once

// The application object of a test program of Qt Quick items without a display: made on the
// offscreen platform before the first test, gone after the last.

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace tovi::testing {

class OffscreenApp : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "tovi-offscreen-test";
        static char* argv[] = {name, nullptr};
        app_ = new QGuiApplication(argc, argv);
    }
    void TearDown() override { delete app_; }

private:
    QGuiApplication* app_ = nullptr;
};

inline const ::testing::Environment* const offscreen = ::testing::AddGlobalTestEnvironment(new OffscreenApp);

} // namespace tovi::testing
