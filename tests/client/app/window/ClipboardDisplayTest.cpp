// Clipboard sharing in the program's window against the reference host, through this display's
// real clipboard: the Mac's text and picture land on the desktop clipboard; the desktop's text and
// picture reach the Mac (the bytes in the host's record) by the chip's paste buttons; a send the
// Mac would refuse for its rate says not sent and is never made; a view-only session sends and
// claims nothing; Unicode and the length bounds. Screens of the chip, a note and this device's
// section go to build/screenshots/.

#include <QBuffer>
#include <QClipboard>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlContext>

#include "AppDisplayFixture.h"
#include "clipboard/ClipboardSharing.h"
#include "clipboard/ThisDeviceModel.h"
#include "screens/stream/StreamScreenModel.h"
#include "tovi/core/Base64.h"
#include "tovi/settings/Clipboard.h"
#include "tovi/settings/ClipboardCopy.h"
#include "tovi/settings/ClipboardPolicy.h"

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

namespace Copy = ClipboardPolicy::Copy;
using testing::waitFor;

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

QImage testPicture(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    for (int x = 0; x < width; ++x) image.setPixelColor(x, height / 2, Qt::white);
    return image;
}

struct ClipboardDisplay : AppDisplay {
    void TearDown() override {
        // The chip's fades end before the window goes: an animation left running would outlive
        // this test's application.
        if (windows && windows->count() > 0) {
            sharing().reset();
            QTest::qWait(500);
        }
        AppDisplay::TearDown();
    }
    QClipboard* clipboard() const { return QGuiApplication::clipboard(); }
    ClipboardSharing& sharing() { return *qobject_cast<ClipboardSharing*>(session().clipboardObject()); }

    void open(const std::string& scenario = R"({"actions": []})") {
        const auto file = folder / "scenario.json";
        std::ofstream(file) << scenario;
        startHost({"--open-door", "--scenario", file.string()});
        start();
        ASSERT_NO_FATAL_FAILURE(dialOpenDoor());
        ASSERT_TRUE(waitFor([&] { return sharing().sharing() && sharing().subscribed(); }, 10'000));
    }
    std::vector<nlohmann::json> recorded(const std::string& kind) const {
        std::vector<nlohmann::json> out;
        for (const auto& line : testing::hostRecord((folder / "host.jsonl").string()))
            if (line.is_object() && line.value("kind", "") == kind) out.push_back(line);
        return out;
    }
    std::vector<std::string> recordedTexts() const {
        std::vector<std::string> out;
        for (const auto& line : recorded("clipboard"))
            if (line.contains("payload") && line["payload"].contains("text")) out.push_back(line["payload"]["text"]);
        return out;
    }
    bool hostSaid(const std::string& words) const {
        for (const auto& line : host->lines())
            if (line.find(words) != std::string::npos) return true;
        return false;
    }
    // A person coming back to the window after copying elsewhere.
    void comeBack() {
        QTest::qWait(600); // beyond the activation debounce
        sharing().resignedActive();
        sharing().becameActive();
    }
    std::string note() { return sharing().note() ? sharing().note()->text : std::string(); }
};

TEST_F(ClipboardDisplay, TextAndPicturesBothWaysThroughTheDesktopClipboard) {
    const auto macPicture = testPicture(120, 80, QColor("#3A6EA5"));
    const auto macPng = encoded(macPicture, "PNG");
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "mac.png", std::ios::binary).write(macPng.constData(), macPng.size());
    const std::string macText = "Mac 說：你好 ✓ “quoted” 😀";
    ASSERT_NO_FATAL_FAILURE(open(R"({"actions": [{"at": 1.5, "pasteboard": {"text": ")" + macText +
                                 R"("}}, {"at": 3.5, "pasteboard": {"image": ")" + (folder / "mac.png").string() + R"("}}]})"));

    // The Mac's text, then its picture, on the desktop clipboard (not the primary selection).
    ASSERT_TRUE(waitFor([&] { return clipboard()->text(QClipboard::Clipboard).toStdString() == macText; }, 10'000));
    ASSERT_TRUE(waitFor([&] {
        const auto* data = clipboard()->mimeData(QClipboard::Clipboard);
        return data && data->data("image/png") == macPng;
    }, 10'000));
    EXPECT_EQ(note(), "已同步來自 " + sharing().macWord().toStdString() + " 的圖片");
    EXPECT_EQ(clipboard()->image(QClipboard::Clipboard).size(), macPicture.size());
    shot("clipboard-note-received.png");
    comeBack();
    EXPECT_FALSE(sharing().chip()) << "what came from the Mac is not offered back";

    // The desktop's text to the Mac by the chip's paste button.
    const std::string deskText = "Linux 複製 ✓ 😀 ⌘";
    clipboard()->setText(QString::fromStdString(deskText), QClipboard::Clipboard);
    comeBack();
    ASSERT_TRUE(shows("clipboardOffer"));
    ASSERT_TRUE(waitFor([&] { return sharing().chip(); }));
    shot("clipboard-chip.png");
    click("clipboardPaste");
    ASSERT_TRUE(waitFor([&] { return !recordedTexts().empty() && recordedTexts().back() == deskText; }, 10'000));
    ASSERT_TRUE(waitFor([&] { return note() == Copy::sent(sharing().macWord().toStdString()); }, 5'000));
    shot("clipboard-note-sent.png");

    // The desktop's picture to the Mac: the picture button shows while the clipboard holds one.
    const auto deskPicture = testPicture(50, 30, QColor("#B04A2F"));
    clipboard()->setImage(deskPicture, QClipboard::Clipboard);
    comeBack();
    ASSERT_TRUE(waitFor([&] { return sharing().chip() && sharing().hasImages(); }));
    ASSERT_TRUE(waitFor([&] { return !sharing().hasNote(); }, 4'000)); // the chip back in the note's place
    shot("clipboard-chip-picture.png");
    click("clipboardImagePaste");
    ASSERT_TRUE(waitFor([&] { return !recorded("toviClipboardImage").empty() && recorded("toviClipboardImage").back().contains("image"); }, 10'000));
    const auto image = recorded("toviClipboardImage").back()["image"];
    EXPECT_EQ(image["format"], "public.png");
    const auto bytes = Base64::decode(image["base64"].get<std::string>());
    ASSERT_TRUE(bytes);
    const auto took = QImage::fromData(QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size())));
    EXPECT_EQ(took.size(), deskPicture.size());
    EXPECT_EQ(took.pixelColor(3, 3), deskPicture.pixelColor(3, 3));
    EXPECT_TRUE(waitFor([&] { return note() == Copy::sent(sharing().macWord().toStdString()); }, 5'000));
}

// The offer under the pointer stays past its time; when it goes, a click that lands where it stood
// a moment later reaches nothing on the Mac.
TEST_F(ClipboardDisplay, TheChipStaysWhileThePointerRestsOnItAndAClickJustAfterItWentIsKept) {
    ASSERT_NO_FATAL_FAILURE(open());
    clipboard()->setText("held under the pointer", QClipboard::Clipboard);
    comeBack();
    ASSERT_TRUE(shows("clipboardOffer"));
    ASSERT_TRUE(waitFor([&] { return sharing().chip(); }));
    QTest::qWait(400); // faded in
    auto* offer = findItem(window()->contentItem(), "clipboardOffer");
    ASSERT_TRUE(offer);
    const QPoint over = offer->mapToScene(QPointF(offer->width() / 3, offer->height() / 2)).toPoint();
    QTest::mouseMove(window(), over);
    QTest::qWait(static_cast<int>(ClipboardPolicy::chipLifetime * 1000) + 1500);
    EXPECT_TRUE(sharing().chip()) << "the offer under the pointer outlives its time";

    const auto inputs = [&] { return recorded("input").size(); };
    const auto before = inputs();
    sharing().dismiss();
    QTest::qWait(100);
    QTest::mouseClick(window(), Qt::LeftButton, {}, over);
    QTest::qWait(800);
    EXPECT_EQ(inputs(), before) << "the click meant for the chip stayed on this computer";

    // Away from the chip's place the picture takes clicks as before.
    QTest::mouseMove(window(), window()->contentItem()->mapToScene(QPointF(window()->width() / 2, window()->height() / 2)).toPoint());
    QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(window()->width() / 2, window()->height() / 2));
    EXPECT_TRUE(waitFor([&] { return inputs() > before; }));
}

// A tall window has its own screen: the chip is there too, and its paste button sends.
TEST_F(ClipboardDisplay, TheTallWindowOffersTheClipboardToo) {
    ASSERT_NO_FATAL_FAILURE(open());
    window()->resize(768, 1024);
    ASSERT_TRUE(shows("portraitScreen"));
    const std::string deskText = "縱向視窗 ✓";
    clipboard()->setText(QString::fromStdString(deskText), QClipboard::Clipboard);
    comeBack();
    ASSERT_TRUE(shows("clipboardOffer"));
    ASSERT_TRUE(waitFor([&] { return sharing().chip(); }));
    shot("clipboard-chip-tall.png");
    click("clipboardPaste");
    ASSERT_TRUE(waitFor([&] { return !recordedTexts().empty() && recordedTexts().back() == deskText; }, 10'000));
}

TEST_F(ClipboardDisplay, ASendTheMacWouldRefuseSaysNotSentAndViewOnlySendsNothing) {
    ASSERT_NO_FATAL_FAILURE(open());
    QTest::qWait(1500); // the subscription's count has left the Mac's window
    for (int i = 0; i < 4; ++i) sharing().sendClipboard({"rate " + std::to_string(i)});
    sharing().sendClipboard({"rate 4"});
    EXPECT_EQ(note(), Copy::notSent(sharing().macWord().toStdString()));
    shot("clipboard-note-not-sent.png");
    QTest::qWait(1500);
    EXPECT_EQ(recordedTexts(), (std::vector<std::string>{"rate 0", "rate 1", "rate 2", "rate 3"}));
    EXPECT_FALSE(hostSaid("refused (rate)"));

    // At the text limit in three-byte characters it goes; one byte more, and a mebibyte, do not.
    std::string atLimit;
    while (atLimit.size() + 3 <= Clipboard::maxTextBytes) atLimit += "漢";
    atLimit.append(Clipboard::maxTextBytes - atLimit.size(), 'a');
    sharing().sendClipboard({atLimit});
    ASSERT_TRUE(waitFor([&] { return recordedTexts().size() == 5; }, 10'000));
    EXPECT_EQ(recordedTexts().back(), atLimit);
    EXPECT_TRUE(waitFor([&] { return note() == Copy::sent(sharing().macWord().toStdString()); }, 5'000));
    QTest::qWait(1200);
    for (const auto& tooLong : {atLimit + "a", std::string(1 << 20, 'x')}) {
        sharing().sendClipboard({tooLong});
        EXPECT_EQ(note(), Copy::tooLong(sharing().macWord().toStdString()));
    }

    // View-only: no offer, nothing sent, nothing claimed.
    session().setViewOnly(true);
    ASSERT_TRUE(waitFor([&] { return session().client().viewOnly(); }));
    QTest::qWait(3200); // the last note has gone
    const auto receipts = [&] {
        // Receipt pings are 16 random bytes; the link's own carry its clock.
        const auto pings = recorded("ping");
        return std::count_if(pings.begin(), pings.end(), [](const auto& line) { return line.value("length", 0) == 16; });
    };
    const auto pings = receipts();
    clipboard()->setText("for a viewer only", QClipboard::Clipboard);
    comeBack();
    EXPECT_FALSE(sharing().chip());
    sharing().sendClipboard({"for a viewer only"});
    QTest::qWait(1500);
    EXPECT_EQ(recordedTexts().size(), 5u);
    EXPECT_EQ(receipts(), pings) << "no receipt ping";
    EXPECT_EQ(note(), "");
    session().setViewOnly(false);
    ASSERT_TRUE(waitFor([&] { return !session().client().viewOnly(); }));
    comeBack();
    EXPECT_TRUE(waitFor([&] { return sharing().chip(); })) << "the same contents are still offered";
}

TEST_F(ClipboardDisplay, ThisDevicesSection) {
    ASSERT_NO_FATAL_FAILURE(open());
    clipboard()->setImage(testPicture(20, 20, Qt::darkGreen), QClipboard::Clipboard);
    comeBack();
    ASSERT_TRUE(waitFor([&] { return sharing().hasImages(); }));

    // In the settings panel, after the stream group.
    auto* screen = qobject_cast<StreamScreenModel*>(session().screenModel());
    ASSERT_TRUE(screen);
    screen->setSettings(true, false);
    ASSERT_TRUE(shows("thisDevice"));
    EXPECT_TRUE(shows("clipboardPasteRow"));
    shot("this-device-in-panel.png");
    screen->setSettings(false, false);

    auto* engine = qmlEngine(window());
    ASSERT_TRUE(engine);
    QQmlComponent component(engine);
    component.setData(R"(import QtQuick
import QtQuick.Window
import Tovi.Features
import Tovi.Screens
Window {
    width: 420; height: 900; visible: true; color: StreamPalette.panel
    Flickable {
        anchors.fill: parent; contentHeight: section.implicitHeight + 24
        ThisDeviceSection { id: section; y: 12; x: 12; width: parent.width - 24; device: thisDevice }
    }
})", QUrl("qrc:/ThisDeviceShot.qml"));
    ASSERT_TRUE(waitFor([&] { return !component.isLoading(); }));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    QQmlContext context(engine->rootContext());
    context.setContextProperty("thisDevice", session().thisDeviceObject());
    std::unique_ptr<QObject> made(component.create(&context));
    ASSERT_TRUE(made) << component.errorString().toStdString();
    auto* shown = qobject_cast<QQuickWindow*>(made.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    auto* pasteRow = findItem(shown->contentItem(), "clipboardPasteRow");
    ASSERT_TRUE(pasteRow && pasteRow->isVisible());
    auto* picture = findItem(shown->contentItem(), "clipboardImagePaste");
    EXPECT_TRUE(picture && picture->isVisible());
    QTest::qWait(300);
    shown->grabWindow().save(QString::fromStdString((shots / "this-device.png").string()));

    // Turning sharing off sends the stop, removes the paste row and says so in the footnote.
    auto* toggle = findItem(shown->contentItem(), "clipboardSwitch");
    ASSERT_TRUE(toggle);
    QTest::mouseClick(shown, Qt::LeftButton, {}, toggle->mapToScene(QPointF(toggle->width() - 20, toggle->height() / 2)).toPoint());
    ASSERT_TRUE(waitFor([&] { return !sharing().switchOn(); }));
    EXPECT_FALSE(pasteRow->isVisible());
    EXPECT_TRUE(waitFor([&] {
        const auto lines = recorded("clipboard");
        return !lines.empty() && lines.back().contains("payload") && lines.back()["payload"].value("stop", false);
    }, 5'000));
    QTest::qWait(300);
    shown->grabWindow().save(QString::fromStdString((shots / "this-device-off.png").string()));
    sharing().setSwitchOn(true);

    // The gestures switch: the session sends no three-finger gesture while it is off.
    auto* device = qobject_cast<ThisDeviceModel*>(session().thisDeviceObject());
    ASSERT_TRUE(device && device->gesturesTaken());
    EXPECT_TRUE(device->perform("swipeUp"));
    device->setGesturesOn(false);
    EXPECT_FALSE(device->perform("swipeUp"));
    EXPECT_FALSE(session().client().sendGesture(TrackpadGestures::Gesture::swipeLeft, 3));
    EXPECT_EQ(device->gesturesFooterText().toStdString(), "關閉後，三指手勢不會傳送到 Mac。");
    device->setGesturesOn(true);
    EXPECT_TRUE(session().client().sendGesture(TrackpadGestures::Gesture::swipeLeft, 3));
}

} // namespace
} // namespace tovi
