/*
 * Gives the video tests their common ground: fixture streams read from the source tree and split,
 * payloads built by hand, and pixels compared within a tolerance. The event pump and the
 * application object belong together, since a test that waits for main-thread work needs the
 * application which the environment creates before the tests and deletes after them. Apart from
 * that object the helpers share no state.
 */
#pragma once

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <gtest/gtest.h>

#include "testing/HevcStream.h"
#include "tovi/core/BigEndian.h"

namespace tovi::testing {

inline std::string fixturePath(const std::string& name) {
    return std::string(TOVI_SOURCE_DIR) + "/tests/client/video/fixtures/" + name;
}

inline HevcStream fixtureStream(const std::string& name) {
    const Bytes bytes = readFile(fixturePath(name));
    return splitHevc(bytes);
}

// The colour payload: 16-bit width and height, then the ProRes frame.
inline Bytes colorPayload(int width, int height, const Bytes& frame) {
    Bytes out;
    // Width and height must lie in 0 to 65535, because the cast keeps just the low 16 bits: 65536
    // would be written as 0.
    appendBigEndian(out, static_cast<std::uint16_t>(width));
    appendBigEndian(out, static_cast<std::uint16_t>(height));
    out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

// Processes main-thread events until `done` holds or the time runs out.
template <typename Done>
bool waitFor(Done done, int milliseconds = 5000) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds without
    // processing an event, and one met during the last pass still counts.
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

struct Rgb {
    int r, g, b;
};

inline ::testing::AssertionResult near(QRgb pixel, Rgb want, int tolerance) {
    const int dr = std::abs(qRed(pixel) - want.r), dg = std::abs(qGreen(pixel) - want.g),
              db = std::abs(qBlue(pixel) - want.b);
    if (dr <= tolerance && dg <= tolerance && db <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << qRed(pixel) << ", " << qGreen(pixel) << ", " << qBlue(pixel)
                                         << ") instead of (" << want.r << ", " << want.g << ", " << want.b << ")";
}

// One application for the whole test program, on the platform the program asks for.
class QtEnvironment : public ::testing::Environment {
public:
    explicit QtEnvironment(const char* platform) : platform_(platform) {}
    void SetUp() override {
        // The platform plugin is chosen while QGuiApplication is constructed, so the variable has
        // to be set first; a null platform leaves the environment as it is.
        if (platform_)
            qputenv("QT_QPA_PLATFORM", platform_);
        if (platform_ && std::string(platform_) == "xcb" && qEnvironmentVariableIsEmpty("DISPLAY"))
            return; // the tests skip themselves
        // QGuiApplication keeps referring to argc and argv for its whole life, hence static
        // storage.
        static int argc = 1;
        static char name[] = "tovi-video-test";
        static char* argv[] = {name, nullptr};
        app_ = new QGuiApplication(argc, argv);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    const char* platform_;
    QGuiApplication* app_ = nullptr;
};

// A test-name suffix from a fixture file name: "main444-10.hevc" gives "main444_10".
inline std::string caseName(const std::string& fixture) {
    // Cuts at the first dot; without one, find gives npos and the whole name stays.
    std::string name = fixture.substr(0, fixture.find('.'));
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

} // namespace tovi::testing
