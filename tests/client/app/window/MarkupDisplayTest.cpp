// Screenshots and live annotation in the program against the reference host: the Mac's own marks
// drawn over the picture, this computer's strokes reaching the host's record in order and coming
// back drawn, and a marked-up screenshot saved through the editor's file dialog, checked pixel by
// pixel, with a failed save's error line gone after the next save.

#include <QPointingDevice>
#include <QQmlProperty>
#include <qpa/qwindowsysteminterface.h>

#include "SettingsPanelFixture.h"
#include "markup/MarkupModel.h"

namespace tovi {
namespace {

// The Mac opens an annotation session holding one blue rectangle, then draws a green arrow.
const char* const scenario = R"({"actions":[
    {"at":0.5,"annotations":{"session":"6F9619FF-8B86-4011-B42D-00C04FC964FF","marks":[
        {"id":"00000000-0000-4000-8000-000000000001","tool":"rectangle","ink":"blue","points":[[0.1,0.1],[0.45,0.45]],"text":""}]}},
    {"at":1.5,"mark":{"id":"00000000-0000-4000-8000-000000000002","tool":"arrow","ink":"green","points":[[0.6,0.8],[0.9,0.8]],"text":""}}]})";

struct Markup : SettingsPanel {
    MarkupModel& markup() { return session().markup(); }
    void openWithScenario() {
        const auto file = folder / "markup.json";
        std::ofstream(file) << scenario;
        ASSERT_NO_FATAL_FAILURE(openPanel({"--scenario", file.string()}));
    }
    // The scene rectangle of a named item.
    QRectF sceneRect(const QString& name) {
        auto* found = item(name);
        return found ? QRectF(found->mapToScene(QPointF(0, 0)), found->size()) : QRectF();
    }
    // Pixels of the grab inside `rect` (scene coordinates) that `match` accepts.
    static int count(const QImage& grab, QRectF rect, double ratio, const std::function<bool(QColor)>& match) {
        int n = 0;
        const QRect pixels(std::lround(rect.x() * ratio), std::lround(rect.y() * ratio), std::lround(rect.width() * ratio),
                           std::lround(rect.height() * ratio));
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                if (match(grab.pixelColor(x, y))) ++n;
        return n;
    }
    // A pen stroke as the desktop delivers one: unhandled pen events come back as mouse events.
    void penStroke(QPointF from, QPointF to, int steps) {
        static auto* pen = [] {
            auto* device = new QPointingDevice("markup pen", 4401, QInputDevice::DeviceType::Stylus,
                                               QPointingDevice::PointerType::Pen,
                                               QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2);
            QWindowSystemInterface::registerInputDevice(device);
            return device;
        }();
        auto at = [&](int i) { return from + (to - from) * (double(i) / steps); };
        auto send = [&](QPointF p, Qt::MouseButtons buttons, double pressure) {
            QWindowSystemInterface::handleTabletEvent(window(), pen, p, window()->mapToGlobal(p), buttons, pressure, 0, 0, 0, 0, 0);
            QWindowSystemInterface::flushWindowSystemEvents();
            QTest::qWait(16);
        };
        for (int i = 0; i <= steps; ++i) send(at(i), Qt::LeftButton, 0.7);
        send(to, Qt::NoButton, 0);
    }
    std::ptrdiff_t pressesAtTheMac() {
        return std::ranges::count_if(received("input"), [](const nlohmann::json& e) { return e.dump().find("leftDown") != std::string::npos; });
    }
    void drag(QPointF from, QPointF to, int steps) {
        QTest::mousePress(window(), Qt::LeftButton, {}, from.toPoint());
        for (int i = 1; i <= steps; ++i) {
            QTest::qWait(16);
            QTest::mouseMove(window(), (from + (to - from) * (double(i) / steps)).toPoint());
        }
        QTest::mouseRelease(window(), Qt::LeftButton, {}, to.toPoint());
    }
};

bool blue(QColor c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; }
bool green(QColor c) { return c.green() > 200 && c.red() < 60 && c.blue() < 60; }
bool red(QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }

TEST_F(Markup, TheMacsMarksAreDrawnAndThisComputersStrokesReachTheHostInOrderAndComeBack) {
    ASSERT_NO_FATAL_FAILURE(openWithScenario());
    ASSERT_TRUE(waitFor([&] { return markup().marks().size() == 2; }, 10'000));
    click("settingsDone");
    QTest::qWait(500);
    const double ratio = window()->devicePixelRatio();
    auto canvas = sceneRect("annotationCanvas");
    ASSERT_FALSE(canvas.isEmpty());
    // The blue rectangle's outline fills the top-left part; the green arrow the bottom right.
    QImage grab = shot("markup-host-marks.png");
    const QRectF topLeft(canvas.x(), canvas.y(), canvas.width() / 2, canvas.height() / 2);
    const QRectF bottomRight(canvas.x() + canvas.width() / 2, canvas.y() + canvas.height() * 0.7, canvas.width() / 2,
                             canvas.height() * 0.2);
    EXPECT_GT(count(grab, topLeft, ratio, blue), 200);
    EXPECT_GT(count(grab, bottomRight, ratio, green), 100);
    EXPECT_EQ(count(grab, bottomRight, ratio, blue), 0);
    EXPECT_EQ(item("annotationToolbar"), nullptr) << "not annotating yet";

    // Live annotation from the settings panel: the panel closes and the toolbar shows.
    click("settingsButton");
    ASSERT_TRUE(shows("hostSettingsPanel"));
    ASSERT_NO_FATAL_FAILURE(clickIn("annotateButton"));
    ASSERT_TRUE(waitFor([&] { return markup().annotating(); }));
    ASSERT_TRUE(shows("annotationToolbar"));
    ASSERT_TRUE(waitFor([&] { return item("hostSettingsPanel") == nullptr; }));
    canvas = sceneRect("annotationCanvas");

    const auto pressesBefore = pressesAtTheMac();
    // A red pen stroke across the middle, drawn over 40 moves.
    const QPointF from(canvas.x() + canvas.width() * 0.2, canvas.y() + canvas.height() * 0.6);
    const QPointF to(canvas.x() + canvas.width() * 0.8, canvas.y() + canvas.height() * 0.6);
    drag(from, to, 40);
    ASSERT_TRUE(waitFor([&] { return markup().marks().size() == 3; }, 5'000)) << "the host's echo";
    // The final form, sent at the lift, is the last the host records.
    ASSERT_TRUE(waitFor([&] {
        const auto all = received("toviAnnotations");
        if (all.empty() || !all.back().contains("draw")) return false;
        const auto& last = all.back()["draw"]["_1"]["points"].back();
        return std::abs(last[0].get<double>() - 0.8) < 0.01;
    }, 5'000));

    // What the host received: draws of one mark, growing in order, the last one whole; no presses.
    const auto packets = received("toviAnnotations");
    ASSERT_GE(packets.size(), 2u);
    std::string id;
    std::size_t points = 0;
    for (const auto& packet : packets) {
        ASSERT_TRUE(packet.contains("draw")) << packet.dump();
        const auto& mark = packet["draw"]["_1"];
        if (id.empty()) id = mark["id"];
        EXPECT_EQ(mark["id"], id);
        EXPECT_EQ(packet["draw"]["_0"], "6F9619FF-8B86-4011-B42D-00C04FC964FF");
        EXPECT_GE(mark["points"].size(), points);
        points = mark["points"].size();
    }
    EXPECT_LT(packets.size(), 40u) << "held back to one update every 0.04 s";
    const auto& last = packets.back()["draw"]["_1"];
    EXPECT_EQ(last["tool"], "pen");
    EXPECT_EQ(last["ink"], "red");
    EXPECT_NEAR(last["points"].back()[0].get<double>(), 0.8, 0.01);
    EXPECT_NEAR(last["points"].back()[1].get<double>(), 0.6, 0.01);
    EXPECT_EQ(pressesAtTheMac(), pressesBefore) << "the press that drew went to the canvas, not the Mac";
    grab = shot("markup-annotating.png");
    const QRectF strokeBand(canvas.x() + canvas.width() * 0.3, canvas.y() + canvas.height() * 0.58, canvas.width() * 0.4,
                            canvas.height() * 0.04);
    EXPECT_GT(count(grab, strokeBand, ratio, red), 50);

    // "清除" goes to the Mac; its echo takes every mark away. "完成" ends the mode.
    click("annotationClear");
    ASSERT_TRUE(waitFor([&] { return markup().marks().isEmpty(); }, 5'000));
    EXPECT_TRUE(received("toviAnnotations").back().contains("clear"));
    click("annotationDone");
    ASSERT_TRUE(waitFor([&] { return !markup().annotating(); }));
    EXPECT_TRUE(waitFor([&] { return item("annotationToolbar") == nullptr; }));
}

// The marks shown leave the pen to the Mac; while annotating the pen draws, and nothing of it but
// lifts reaches the Mac.
TEST_F(Markup, APenReachesTheMacBesideShownMarksAndDrawsWhileAnnotating) {
    ASSERT_NO_FATAL_FAILURE(openWithScenario());
    ASSERT_TRUE(waitFor([&] { return markup().marks().size() == 2; }, 10'000));
    click("settingsDone");
    QTest::qWait(500);
    const auto canvas = sceneRect("annotationCanvas");
    const QPointF from(canvas.x() + canvas.width() * 0.3, canvas.y() + canvas.height() * 0.7);
    const QPointF to(canvas.x() + canvas.width() * 0.5, canvas.y() + canvas.height() * 0.75);
    const auto before = pressesAtTheMac();
    penStroke(from, to, 10);
    ASSERT_TRUE(waitFor([&] { return pressesAtTheMac() == before + 1; })) << "the pen went to the Mac";
    EXPECT_TRUE(received("toviAnnotations").empty());

    click("settingsButton");
    ASSERT_TRUE(shows("hostSettingsPanel"));
    ASSERT_NO_FATAL_FAILURE(clickIn("annotateButton"));
    ASSERT_TRUE(waitFor([&] { return markup().drawing(); }));
    QTest::qWait(300);
    penStroke(from, to, 10);
    ASSERT_TRUE(waitFor([&] { return markup().marks().size() == 3; }, 5'000)) << "the pen's mark, echoed";
    EXPECT_EQ(pressesAtTheMac(), before + 1);
    // The stroke's final form, from where the pen landed to where it lifted.
    EXPECT_TRUE(waitFor([&] {
        const auto all = received("toviAnnotations");
        if (all.empty() || !all.back().contains("draw")) return false;
        const auto& last = all.back()["draw"]["_1"]["points"];
        return std::abs(last.front()[0].get<double>() - 0.3) < 0.01 && std::abs(last.back()[1].get<double>() - 0.75) < 0.01;
    }, 5'000));
    shot("markup-pen.png");
}

TEST_F(Markup, AMarkedUpScreenshotIsSavedExactlyAndAFailedSavesLineGoesWithTheNext) {
    ASSERT_NO_FATAL_FAILURE(openPanel());
    ASSERT_TRUE(livePicture());
    ASSERT_NO_FATAL_FAILURE(clickIn("screenshotButton"));
    ASSERT_TRUE(shows("snapshotEditor"));
    auto* editor = markup().snapshotEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->imageSize(), QSizeF(640, 400));
    QTest::qWait(300);

    // One stroke across the picture as shown, at a quarter of its height.
    auto* picture = item("snapshotPicture");
    ASSERT_TRUE(picture);
    const QRectF shown = picture->property("pictureRect").toRectF().translated(picture->mapToScene(QPointF(0, 0)));
    drag(shown.topLeft() + QPointF(shown.width() * 0.1, shown.height() * 0.25),
         shown.topLeft() + QPointF(shown.width() * 0.9, shown.height() * 0.25), 20);
    ASSERT_EQ(editor->strokes(), 1);
    shot("markup-snapshot-editor.png");

    // "儲存 PNG…" opens the file dialog; its answer (a file the person picked) is given to the sheet.
    auto save = [&](const QString& path) {
        click("snapshotSave");
        QObject* dialog = nullptr;
        ASSERT_TRUE(waitFor([&] {
            dialog = window()->findChild<QObject*>("snapshotSaveDialog");
            return dialog && dialog->property("visible").toBool();
        }));
        QTest::qWait(300);
        QMetaObject::invokeMethod(dialog, "reject");
        auto* sheet = item("snapshotEditor");
        ASSERT_TRUE(sheet);
        QMetaObject::invokeMethod(sheet, "saveTo", Q_ARG(QVariant, QUrl::fromLocalFile(path)));
        QTest::qWait(300);
    };
    const auto target = QString::fromStdString((folder / "Tovi.png").string());
    ASSERT_NO_FATAL_FAILURE(save(QString::fromStdString((folder / "missing" / "Tovi.png").string())));
    ASSERT_TRUE(shows("snapshotMessage"));
    EXPECT_FALSE(editor->message().isEmpty());
    ASSERT_NO_FATAL_FAILURE(save(target));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(target); }));
    EXPECT_TRUE(editor->message().isEmpty());
    EXPECT_TRUE(waitFor([&] { return item("snapshotMessage") == nullptr; }));
    shot("markup-snapshot-saved.png");

    // The file is the captured picture at its own size: its pixels unmoved, red only along the line.
    const QImage saved = QImage(target).convertToFormat(QImage::Format_RGB32);
    const QImage captured = editor->image().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(saved.size(), QSize(640, 400));
    int moved = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x)
            if (std::abs(y - 100) > 4 && saved.pixel(x, y) != captured.pixel(x, y)) ++moved;
    EXPECT_EQ(moved, 0);
    int line = 0;
    for (int x = 70; x < 570; ++x) line += red(saved.pixelColor(x, 100)) ? 1 : 0;
    EXPECT_GT(line, 490);

    click("snapshotClose");
    EXPECT_TRUE(waitFor([&] { return markup().snapshot() == nullptr && item("snapshotEditor") == nullptr; }));
}

} // namespace
} // namespace tovi
