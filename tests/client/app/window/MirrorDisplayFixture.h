#pragma once

// The program's screen-mirror viewer against tovi-mirror-sender, in a network namespace this test
// makes whose loopback carries a VPN address (the viewer and the listener take only those). The
// program runs in the namespace (the display is reached by its socket file); the sender runs
// there too and takes commands on its standard input. Skipped without root (label netns).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <QUrl>
#include <QtQml/QQmlExtensionPlugin>

#include <functional>
#include <regex>

#include "AppUnderTest.h"
#include "MirrorLink.h"
#include "MirrorReceiverModel.h"
#include "support/Program.h"

namespace tovi {

struct MirrorDisplay : ::testing::Test {
    static constexpr const char* vpnAddress = "100.64.0.9";
    const std::string tag = std::to_string(::getpid() % 100000);
    const std::string space = "tvmirror" + tag;
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tovi-mirror-display-" + tag);
    bool made = false;
    int original = -1;
    std::unique_ptr<testing::Program> sender;
    std::unique_ptr<testing::AppUnderTest> app;
    std::string code;

    static std::string ipTool() {
        for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
            if (::access(path, X_OK) == 0) return path;
        return {};
    }

    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (label display)";
        if (::getuid() != 0) GTEST_SKIP() << "network namespaces need root";
        const auto ip = ipTool();
        if (ip.empty()) GTEST_SKIP() << "the ip tool is not installed";
        ::signal(SIGPIPE, SIG_IGN); // a sender that is gone must not end the test
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "movies");
        const std::string make = ip + " netns add " + space + " && " + ip + " -n " + space + " link set lo up && " + ip +
                                 " -n " + space + " addr add " + vpnAddress + "/32 dev lo";
        made = std::system((make + " 2>/dev/null").c_str()) == 0;
        if (!made) GTEST_SKIP() << "cannot make a network namespace";
        original = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        const int target = ::open(("/run/netns/" + space).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(target, 0);
        ASSERT_EQ(::setns(target, CLONE_NEWNET), 0);
        ::close(target);
        app = std::make_unique<testing::AppUnderTest>(folder / "app");
        app->makeApplication();
        app->start();
    }
    void TearDown() override {
        app.reset();
        sender.reset();
        if (original >= 0) {
            ::setns(original, CLONE_NEWNET);
            ::close(original);
        }
        if (made) [[maybe_unused]] const int status = std::system((ipTool() + " netns del " + space + " 2>/dev/null").c_str());
        std::filesystem::remove_all(folder);
    }

    // The sender, in the namespace, with these arguments after its own.
    void runSender(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"netns", "exec", space, std::string(TOVI_BINARY_DIR) + "/testhost/mirror/tovi-mirror-sender",
                                             "--size", "640x360", "--fps", "10"});
        sender = std::make_unique<testing::Program>(arguments, ipTool(), true);
    }
    // A sender waiting for a viewer, and its viewing code.
    void share(std::vector<std::string> extra = {}) {
        extra.insert(extra.begin(), {"--share", vpnAddress});
        runSender(extra);
        const auto shown = sender->await(std::regex(R"(viewing code: (\S+))"));
        ASSERT_TRUE(shown) << "the sender waits";
        code = (*shown)[1].str();
    }
    // The viewing link opened from the desktop, as a second start of the program hands it over.
    void openLink() { app->windows->open(QUrl(QString::fromStdString(MirrorLink::make(code)))); }

    // Clicks the visible button (a menu's row, a menu-bar title) that shows `text`.
    bool clickText(const QString& text) {
        const std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* item) -> QQuickItem* {
            if (!item || !item->isVisible()) return nullptr;
            if (item->property("text").toString() == text && item->inherits("QQuickAbstractButton")) return item;
            for (auto* child : item->childItems())
                if (auto* found = find(child)) return found;
            return nullptr;
        };
        QQuickItem* item = nullptr;
        if (!testing::waitFor([&] { return (item = find(app->window()->contentItem())) != nullptr; })) return false;
        QTest::mouseClick(app->window(), Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        return true;
    }

    MirrorReceiverModel& mirror() const { return app->session().mirror(); }
    bool statusIs(std::string_view status, int milliseconds = 10'000) {
        return testing::waitFor([&] { return mirror().status().toStdString() == status; }, milliseconds);
    }
    bool heard(const std::string& line) { return sender->await(std::regex("viewer sent: " + line)).has_value(); }

    // The share of the picture item's middle third that is the sender's orange.
    double orangeShare(const QImage& shot) {
        auto* picture = app->item("mirrorPicture");
        if (!picture) return 0;
        const auto scale = shot.width() / app->window()->width();
        const QRectF area = picture->mapRectToScene(QRectF(picture->width() / 3, picture->height() / 3,
                                                           picture->width() / 3, picture->height() / 3));
        int orange = 0, all = 0;
        for (int y = int(area.top() * scale); y < int(area.bottom() * scale); y += 3)
            for (int x = int(area.left() * scale); x < int(area.right() * scale); x += 3) {
                const QColor c = shot.pixelColor(x, y);
                ++all;
                if (c.red() > 200 && c.green() > 90 && c.green() < 170 && c.blue() < 60) ++orange;
            }
        return all ? double(orange) / all : 0;
    }
};

} // namespace tovi
