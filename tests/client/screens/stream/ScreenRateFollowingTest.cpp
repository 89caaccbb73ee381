// The viewport follows the screen that shows the window: a move to a screen of another refresh
// rate, or a new rate of the same screen, sends it again with the frame rate now allowed.
#include "support/ClientFixture.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "WindowSamples.h"
#include "screens/stream/ScreenRateFollowing.h"
#include "screens/stream/StreamScreenModel.h"
#include "tovi/session/WindowList.h"

namespace tovi {
namespace {

using K = StreamMessageKind;

// A window needs the application object; it goes before the process ends.
std::unique_ptr<QGuiApplication> guiApp() {
    static int argc = 1;
    static char name[] = "screens_ScreenRateFollowingTest";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

struct ScreenRateFollowingTest : testing::ClientFixture {
    std::shared_ptr<testing::FakeConnection> connection;
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<StreamScreenModel> model;
    int rate = 60;

    void SetUp() override {
        app = guiApp();
        ClientFixture::SetUp();
        connection = dial();
        ready(*connection);
        WindowList list;
        list.macName = "Studio";
        list.windows = {testing::sampleWindow(1, "Safari", "s")};
        list.active = StreamSource::window(1);
        host(*connection, K::windowList, Wire::encode(list));
        model = std::make_unique<StreamScreenModel>(*client, StreamScreenModel::Seams{main, [this] { return rate; }, {}, nullptr, nullptr});
        model->shown();
        model->setPanelSize(800, 600);
        advance(0.3);
        connection->written.clear();
    }
    void TearDown() override {
        model.reset();
        ClientFixture::TearDown();
        app.reset();
    }
    std::vector<int> sentRates() const {
        std::vector<int> out;
        for (const auto& bytes : connection->written) {
            if (StreamMessage::parseHeader(bytes)->kind != K::viewport) continue;
            const auto viewport = Wire::decode<Viewport>(Bytes(bytes.begin() + StreamMessage::headerLength, bytes.end()));
            if (viewport && viewport->fps) out.push_back(int(*viewport->fps));
        }
        return out;
    }
};

TEST_F(ScreenRateFollowingTest, AMoveToAnotherScreenOrANewRateSendsTheViewportAgain) {
    QWindow window;
    followScreenRate(window, *model);
    ASSERT_TRUE(window.screen());

    rate = 120;
    ASSERT_TRUE(QMetaObject::invokeMethod(&window, "screenChanged", Q_ARG(QScreen*, window.screen())));
    advance(0.3);
    EXPECT_EQ(sentRates(), std::vector<int>{120}) << "the move to a 120 Hz screen";

    rate = 90;
    ASSERT_TRUE(QMetaObject::invokeMethod(window.screen(), "refreshRateChanged", Q_ARG(qreal, 90.0)));
    advance(0.3);
    EXPECT_EQ(sentRates(), (std::vector<int>{120, 90})) << "the screen's own new rate";

    // Nothing more without a change.
    advance(5);
    EXPECT_EQ(sentRates().size(), 2u);
}

} // namespace
} // namespace tovi
