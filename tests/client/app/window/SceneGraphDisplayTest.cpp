// The program's chrome drawn alike by both scene graphs: this program is built once for each
// (TOVI_SOFTWARE_SCENE_GRAPH says which). The software scene graph, which the program picks where
// OpenGL would be a software rasteriser, once lost the help button's mark, cut the link
// confirmation's heading to a scrap and drew the picture over the stream screen's bar; window
// grabs go to build/screenshots/ for a side-by-side look.
#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQml/QQmlExtensionPlugin>

#include <regex>

#include "AppUnderTest.h"
#include "session/StreamClient.h"
#include "support/Program.h"

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

using testing::waitFor;

const std::string sceneGraph = TOVI_SOFTWARE_SCENE_GRAPH ? "software" : "opengl";

bool near(QRgb pixel, const QColor& colour, int tolerance = 40) {
    return std::abs(qRed(pixel) - colour.red()) + std::abs(qGreen(pixel) - colour.green()) +
               std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// The item's rectangle in the window's pixels.
QRect placeOf(const QQuickItem* item) { return item->mapRectToScene(item->boundingRect()).toAlignedRect(); }

// The smallest rectangle holding every pixel of `area` that is about `ink`.
QRect inkBox(const QImage& image, const QRect& area, const QColor& ink) {
    QRect box;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (near(image.pixel(x, y), ink)) box |= QRect(x, y, 1, 1);
    return box;
}

QQuickItem* withText(QQuickItem* root, const QString& text) {
    if (root->property("text").toString() == text && root->isVisible()) return root;
    for (auto* child : root->childItems())
        if (auto* found = withText(child, text)) return found;
    return nullptr;
}

struct SceneGraphDisplay : ::testing::Test {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tovi-scene-graph-" + std::to_string(::getpid()));
    std::unique_ptr<testing::Program> host;
    std::unique_ptr<testing::AppUnderTest> app;

    void SetUp() override { ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (label display)"; }
    void TearDown() override {
        app.reset();
        host.reset();
        std::filesystem::remove_all(folder);
    }
    std::string shot(const std::string& what) {
        const auto image = app->shot("scene-graph-" + what + "-" + sceneGraph + ".png");
        return image.isNull() ? "" : "see build/screenshots/scene-graph-" + what + "-" + sceneGraph + ".png";
    }
};

// Text in a bitmap face, enlarged (the mark and the heading): its ink covers most of its place.
void expectInked(const QImage& image, QQuickItem* text, const std::string& what, const std::string& seen) {
    ASSERT_TRUE(text) << what;
    const QRect place = placeOf(text);
    const QRect ink = inkBox(image, place, text->property("color").value<QColor>());
    EXPECT_GE(ink.height(), place.height() / 2) << what << ": ink " << ink.height() << " of " << place.height() << " rows; " << seen;
    EXPECT_GE(ink.width(), place.width() / 2) << what << ": ink " << ink.width() << " of " << place.width() << " columns; " << seen;
}

// The cases are named by the scene graph they ran on.
#if TOVI_SOFTWARE_SCENE_GRAPH
using SoftwareSceneGraph = SceneGraphDisplay;
#define SCENE_GRAPH_FIXTURE SoftwareSceneGraph
#else
using OpenGLSceneGraph = SceneGraphDisplay;
#define SCENE_GRAPH_FIXTURE OpenGLSceneGraph
#endif

TEST_F(SCENE_GRAPH_FIXTURE, TheHelpMarkTheLinkHeadingAndTheStreamBarAreDrawn) {
    host = std::make_unique<testing::Program>(std::vector<std::string>{
        "--listen", "127.0.0.1:0", "--size", "640x400", "--fps", "15", "--state", (folder / "host").string()});
    const auto found = host->await(std::regex(R"(pairing link: (\S+))"));
    ASSERT_TRUE(found);
    app = std::make_unique<testing::AppUnderTest>(folder);
    app->makeApplication();
    QQuickWindow::setGraphicsApi(TOVI_SOFTWARE_SCENE_GRAPH ? QSGRendererInterface::Software : QSGRendererInterface::OpenGL);
    app->start();
    ASSERT_EQ(app->window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software, TOVI_SOFTWARE_SCENE_GRAPH);

    app->windows->open(QUrl(QString::fromStdString((*found)[1].str())));
    ASSERT_TRUE(app->shows("linkConfirmation"));
    ASSERT_TRUE(app->shows("addTitle"));
    auto* help = app->item("tovi.help");
    ASSERT_TRUE(help);
    const QImage link = app->window()->grabWindow();
    const std::string seen = shot("link");
    expectInked(link, withText(help, "?"), "the help button's mark", seen);
    expectInked(link, app->item("addTitle"), "the link confirmation's heading", seen);

    ASSERT_TRUE(app->click("linkPair"));
    ASSERT_TRUE(waitFor([&] { return app->session().client().videoSize().width() > 0; }, 20'000));
    ASSERT_TRUE(app->shows("settingsButton"));
    QTest::qWait(700); // a few pictures
    const QImage stream = app->window()->grabWindow();
    const std::string streamSeen = shot("stream");

    // The bar's top edge, above its buttons and cards, is the bar's own colour from end to end.
    auto* bar = app->item("topBar");
    ASSERT_TRUE(bar && !bar->childItems().isEmpty());
    const QColor barColour = bar->childItems().first()->property("color").value<QColor>();
    const QRect barPlace = placeOf(bar);
    int barPixels = 0;
    for (int x = barPlace.left(); x <= barPlace.right(); ++x) barPixels += near(stream.pixel(x, barPlace.top() + 1), barColour, 12);
    EXPECT_GE(barPixels, barPlace.width() * 9 / 10) << "the bar's top edge is its colour; " << streamSeen;

    // The picture fills its place top to bottom: its bottom edge shows the Mac, not the panel under it.
    auto* picture = app->item("picture");
    ASSERT_TRUE(picture && !picture->childItems().isEmpty());
    const QColor panel = picture->childItems().first()->property("color").value<QColor>();
    const QRect picturePlace = placeOf(picture);
    const QPoint bottom(picturePlace.center().x(), picturePlace.bottom() - 4);
    EXPECT_FALSE(near(stream.pixel(bottom), panel, 12)) << "the picture reaches its bottom edge; " << streamSeen;
    const QPoint top(picturePlace.center().x(), picturePlace.top() + 4);
    EXPECT_FALSE(near(stream.pixel(top), panel, 12)) << "the picture starts at its top edge; " << streamSeen;
}

} // namespace
} // namespace tovi
