// The stream screen's side of the tour on virtual time over a real session object: the wait for
// the picture and for a second of idleness, activity and a busy screen declining the layout for the
// session, the keys card alone after a later change to a tall window, skip and replay, and the
// keyboard given back when a run ends.
#include "support/ClientFixture.h"

#include "WindowSamples.h"
#include "screens/stream/StreamScreenModel.h"
#include "screens/tour/StreamScreenTour.h"
#include "tovi/session/WindowList.h"

namespace tovi {
namespace {

using K = StreamMessageKind;
using T = TourTopic;

struct StreamScreenTourTest : testing::ClientFixture {
    std::shared_ptr<testing::FakeConnection> connection;
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    std::unique_ptr<StreamScreenModel> model;

    void SetUp() override {
        ClientFixture::SetUp();
        connection = dial();
        ready(*connection);
        WindowList list;
        list.macName = "Studio";
        list.windows = {testing::sampleWindow(1, "Safari", "s")};
        list.active = StreamSource::window(1);
        host(*connection, K::windowList, Wire::encode(list));
        model = std::make_unique<StreamScreenModel>(*client, StreamScreenModel::Seams{main, [] { return 60; }, {}, nullptr, preferences});
        model->shown();
        model->layout(1280, 800);
    }
    void TearDown() override {
        model.reset();
        ClientFixture::TearDown();
    }
    StreamScreenTour& tour() { return model->tour(); }
    std::vector<T> steps() { return tour().run() ? tour().run()->steps : std::vector<T>{}; }
};

TEST_F(StreamScreenTourTest, ItWaitsForThePictureAndASecondOfIdlenessThenStarts) {
    advance(5);
    EXPECT_FALSE(tour().running()) << "no picture yet";
    tour().pictureShown();
    advance(0.9);
    EXPECT_FALSE(tour().running());
    EXPECT_FALSE(client->inputPaused());
    advance(0.2);
    ASSERT_TRUE(tour().running());
    EXPECT_TRUE(client->inputPaused()) << "the session's input waits while a card shows";
    EXPECT_EQ(steps(), (std::vector{T::touch, T::bar, T::settings}));
    EXPECT_TRUE(tour().session().decided);
    EXPECT_TRUE(model->showsSessionBar()) << "the bar the tour points at shows";
    tour().next();
    tour().next();
    EXPECT_TRUE(client->inputPaused());
    tour().next();
    EXPECT_FALSE(tour().running());
    EXPECT_FALSE(client->inputPaused()) << "released when the tour ends";
    EXPECT_EQ(preferences->values[TourStore::seenKey], "touch,bar,settings");
    // Made tall: only the keys card is still owed, and it comes a second after the change.
    model->layout(700, 1000);
    advance(1.1);
    ASSERT_TRUE(tour().running());
    EXPECT_EQ(steps(), std::vector{T::laptop});
    EXPECT_TRUE(client->inputPaused());
    model.reset(); // the screen goes with a card on it
    EXPECT_FALSE(client->inputPaused());
}

TEST_F(StreamScreenTourTest, AnActionOrABusyScreenDeclinesTheLayoutForTheSession) {
    tour().pictureShown();
    advance(0.5);
    client->noteAction();
    advance(1);
    EXPECT_FALSE(tour().running());
    EXPECT_TRUE(tour().session().decided);
    EXPECT_EQ(tour().session().offered.count(TourLayout::landscape), 1u);
    advance(10);
    EXPECT_FALSE(tour().running()) << "not offered again in this layout";
    // Once decided, a tall window can still bring the keys card alone; the keyboard up declines it.
    model->setKeyboardShown(true);
    model->layout(700, 1000);
    advance(1.1);
    EXPECT_FALSE(tour().running());
    EXPECT_EQ(tour().session().offered.count(TourLayout::portrait), 1u);
}

TEST_F(StreamScreenTourTest, ASkippedFirstRunIsRememberedAndTheReplayStillRuns) {
    tour().pictureShown();
    advance(1.1);
    ASSERT_TRUE(tour().running());
    tour().skip();
    EXPECT_EQ(preferences->values[TourStore::skippedKey], "true");
    // The replay waits for the panel to close and brings back the keyboard it had put away.
    model->setKeyboardShown(true);
    model->setSettings(true, true);
    EXPECT_FALSE(model->keyboardShown());
    tour().takeTour();
    EXPECT_FALSE(model->settingsOpen());
    EXPECT_FALSE(tour().running());
    advance(0.2);
    ASSERT_TRUE(tour().running());
    EXPECT_TRUE(tour().run()->replay);
    EXPECT_EQ(steps(), (std::vector{T::touch, T::bar, T::settings}));
    tour().next();
    tour().skip();
    EXPECT_FALSE(tour().running());
    EXPECT_EQ(preferences->values[TourStore::skippedKey], "true") << "a skipped replay leaves it as it was";
    EXPECT_TRUE(tour().memory().skipped);
    EXPECT_EQ(preferences->values[TourStore::seenKey], "touch");
    EXPECT_TRUE(model->keyboardShown()) << "the keyboard comes back after the replay";
}

} // namespace
} // namespace tovi
