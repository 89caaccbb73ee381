// The window strip over a long window list: the model's cards are built once per change however
// often the strip reads them, and the strip's cards follow the list's order and contents.

#include "support/ClientFixture.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QJSValue>
#include <QQuickItem>
#include <QtQml/QQmlExtensionPlugin>

#include "WindowSamples.h"
#include "screens/stream/ScreenEngine.h"
#include "screens/stream/StreamScreenModel.h"
#include "testing/QuickItems.h"
#include "tovi/session/WindowList.h"

// Loads the real strip QML on an offscreen platform, over a model fed by a fake connection on
// virtual time. A window list goes in as an encoded host message, the clock moves on by one cards
// interval so the model can refresh its cards, and the ids read back from the QML item are
// compared with the client's order. Counters on the model and its card list show how much work
// each change cost. The plugin imports sit at global scope because the macro declares symbols that
// must not land in a namespace.
Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)

namespace tovi {
namespace {

using K = StreamMessageKind;

struct WindowStripTest : testing::ClientFixture {
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<StreamScreenModel> model;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> strip;
    std::shared_ptr<testing::FakeConnection> connection;

    void SetUp() override {
        // Qt picks its platform plugin while the application object is constructed, so this has to
        // be set before that.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, which
        // is longer than this function runs, hence the statics.
        static int argc = 1;
        static char name[] = "screens_WindowStripTest";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
        ClientFixture::SetUp();
        connection = dial();
        ready(*connection);
        model = std::make_unique<StreamScreenModel>(*client, StreamScreenModel::Seams{main, [] { return 60; }, {}, nullptr, nullptr});
        engine = std::make_unique<QQmlEngine>();
        prepareScreenEngine(*engine, *model);
        QQmlComponent component(engine.get(), QUrl("qrc:/Tovi/Screens/stream/WindowStrip.qml"));
        // The model goes in as an initial property so it is set before the component completes,
        // not after its bindings have first run without it.
        strip.reset(component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(model.get())}}));
        ASSERT_TRUE(strip) << component.errorString().toStdString();
    }
    void TearDown() override {
        // Reverse of the order of creation: the strip points at the model and belongs to the
        // engine's world, and the application must outlive every Qt Quick object.
        strip.reset();
        engine.reset();
        model.reset();
        ClientFixture::TearDown();
        app.reset();
    }
    void list(const std::vector<std::uint32_t>& ids) {
        WindowList list;
        list.macName = "Studio";
        for (const auto id : ids) list.windows.push_back(testing::sampleWindow(id, "App " + std::to_string(id), "b"));
        host(*connection, K::windowList, Wire::encode(list));
        // Cards are refreshed on a timer, so without this step the strip would still show the
        // previous list.
        advance(StreamScreenModel::cardsInterval);
    }
    // The person's order of the listed windows.
    std::vector<std::uint32_t> ordered() const {
        std::vector<std::uint32_t> ids;
        for (const auto& window : client->orderedWindows()) ids.push_back(window.id);
        return ids;
    }
    // Reads the ids from the list behind the view, not from its delegates, because the view makes
    // delegates only for the cards near its visible part.
    std::vector<std::uint32_t> shown() const {
        auto* row = testing::findItem(qobject_cast<QQuickItem*>(strip.get()), "windowStrip");
        auto* cards = row ? row->property("model").value<QObject*>() : nullptr;
        std::vector<std::uint32_t> ids;
        if (!cards) return ids;
        const int count = cards->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QVariantMap card;
            // Called by name through the meta-object, so the card list's get must stay invokable
            // and keep returning a map with an id.
            QMetaObject::invokeMethod(cards, "get", Q_RETURN_ARG(QVariantMap, card), Q_ARG(int, i));
            ids.push_back(card.value("id").toUInt());
        }
        return ids;
    }
};

std::vector<std::uint32_t> range(std::uint32_t from, std::uint32_t to) {
    std::vector<std::uint32_t> ids;
    // Both ends are included. The upper end must stay below the largest 32-bit value, or the
    // condition could never turn false.
    for (auto id = from; id <= to; ++id) ids.push_back(id);
    return ids;
}

TEST_F(WindowStripTest, ALongListIsBuiltOncePerChangeAndTheCardsFollowIt) {
    const auto thousand = range(1, 1000);
    auto built = model->cardsBuilt();
    list(thousand);
    EXPECT_EQ(shown(), thousand);
    // One host message is told as a few changes, shown together.
    const auto perList = model->cardsBuilt() - built;
    // The measured cost also becomes the limit for the second, more mixed change below.
    EXPECT_LE(perList, 2u);

    // A changed list: some gone, some new, one moved to the end; then one card dragged along.
    auto next = range(2, 500);
    // The new list holds 2 to 500, then 1, then 2001 to 2100: 600 windows, with 501 to 1000 gone.
    next.push_back(1);
    for (std::uint32_t id = 2001; id <= 2100; ++id) next.push_back(id);
    built = model->cardsBuilt();
    list(next);
    EXPECT_LE(model->cardsBuilt() - built, perList);
    EXPECT_EQ(ordered().size(), next.size());
    // Compared with the client's order and not with the sent one, since the client keeps an order
    // of its own for the listed windows.
    EXPECT_EQ(shown(), ordered());
    client->moveWindow(ordered().front(), 300);
    advance(StreamScreenModel::cardsInterval);
    EXPECT_EQ(shown(), ordered());

    list({});
    EXPECT_TRUE(shown().empty());
}

// The same list again, or one window renamed in 5,000, writes nothing but that card; the strip
// makes delegates only for the cards in its view.
TEST_F(WindowStripTest, CardsChangeInPlaceByIdAndOnlyShownOnesAreBuilt) {
    const auto ids = range(1, 5000);
    list(ids);
    auto& cards = model->windowCards();
    // Counted after the first list has settled, so an identical second list must add nothing.
    auto written = cards.cardsWritten();
    list(ids);
    EXPECT_EQ(cards.cardsWritten(), written);
    WindowList renamed;
    renamed.macName = "Studio";
    for (const auto id : ids) renamed.windows.push_back(testing::sampleWindow(id, id == 77 ? "Renamed" : "App " + std::to_string(id), "b"));
    host(*connection, K::windowList, Wire::encode(renamed));
    advance(StreamScreenModel::cardsInterval);
    EXPECT_EQ(cards.cardsWritten(), written + 1);
    EXPECT_EQ(cards.resets(), 0u);

    auto* root = qobject_cast<QQuickItem*>(strip.get());
    // A view fills only its visible area, so the strip needs a size before delegates can be
    // counted, and forceLayout builds them now instead of at the next frame.
    root->setSize({600, 90});
    auto* row = testing::findItem(root, "windowStrip");
    ASSERT_TRUE(row);
    QMetaObject::invokeMethod(row, "forceLayout");
    const int delegates = row->property("contentItem").value<QQuickItem*>()->childItems().size();
    EXPECT_GT(delegates, 0);
    EXPECT_LT(delegates, 50) << "delegates for 5,000 cards in a 600-point strip";
}

// Many lists in a burst are shown as the newest, once.
TEST_F(WindowStripTest, ABurstOfListsShowsTheNewest) {
    const auto built = model->cardsBuilt();
    for (std::uint32_t round = 0; round < 20; ++round) {
        WindowList burst;
        burst.macName = "Studio";
        for (std::uint32_t id = 1; id <= 300; ++id) burst.windows.push_back(testing::sampleWindow(id + round * 10, "W", "b"));
        host(*connection, K::windowList, Wire::encode(burst));
    }
    // The clock stood still during the loop, so all twenty lists fall into a single interval.
    advance(StreamScreenModel::cardsInterval);
    EXPECT_LE(model->cardsBuilt() - built, 2u);
    // The last round is 19, which shifts the ids by 190: 1 to 300 becomes 191 to 490.
    EXPECT_EQ(shown(), range(191, 490));
}

} // namespace
} // namespace tovi
