// What the program's window keeps through a hostile or broken start, on a display against the
// reference host: saved Macs that show on the first frame from a private settings file, a lost
// device key that keeps every saved Mac, thousands of saved Macs that list at once with the
// reachable one first while the window keeps answering, and a host that refuses every handshake the
// same way, which gets its own line and the reconnect rules' spacing instead of a tight re-dial.

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/stat.h>

#include "AppDisplayFixture.h"

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A loopback relay in front of the host that counts the connections made through it, and when.
struct CountingRelay {
    QTcpServer server;
    std::uint16_t target;
    std::vector<qint64> dials; // ms since the relay started
    QElapsedTimer clock;

    explicit CountingRelay(std::uint16_t target) : target(target) {
        clock.start();
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (auto* in = server.nextPendingConnection()) {
                dials.push_back(clock.elapsed());
                auto* out = new QTcpSocket(in);
                out->connectToHost(QHostAddress::LocalHost, this->target);
                QObject::connect(in, &QTcpSocket::readyRead, out, [in, out] { out->write(in->readAll()); });
                QObject::connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
                QObject::connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
                QObject::connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
            }
        });
    }
    std::uint16_t port() const { return server.serverPort(); }
};

struct AppKeep : AppDisplay {
    // This computer's key, made before the window's launch check looks for it.
    void makeDeviceKey() {
        const auto made = DeviceIdentity(std::make_shared<FileKeyStore>(folder / "device.key")).loadOrCreate();
        ASSERT_TRUE(std::holds_alternative<RemoteIdentity>(made));
    }
    // The reference host saved as "Studio", recognised by `recognition`, reached at `at`.
    SavedMac studioMac(const Bytes& recognition, std::uint16_t at) const {
        SavedMac studio;
        studio.macID = macID;
        studio.fingerprint = Base64URL::encode(hostKey);
        studio.name = "Studio";
        studio.bonjourName = "Studio";
        studio.recognitionKey = Base64URL::encode(recognition);
        studio.remotePort = at;
        studio.pairedAt = 5;
        studio.method = "qr";
        return studio;
    }
    // A saved record of a Mac that is not there (its key derived from `n`).
    static SavedMac absentMac(int n) {
        Bytes key(32, 0);
        for (int i = 0; i < 4; ++i) key[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
        key[31] = 0xA5;
        SavedMac mac;
        mac.macID = MacID::make(key);
        mac.fingerprint = Base64URL::encode(key);
        mac.name = "Mac " + std::to_string(n);
        mac.recognitionKey = Base64URL::encode(Bytes(32, 3));
        mac.remotePort = 7455;
        mac.addresses = {MacAddress{"10.99." + std::to_string(n / 250 % 250) + "." + std::to_string(n % 250 + 1),
                                    std::nullopt, std::string(MacAddress::lan), ""}};
        mac.pairedAt = 1000 + n;
        mac.method = "qr";
        return mac;
    }
};

// The saved Macs' rows come from the store on the connect screen's first frame, before any browsing
// answer; the file that holds them (and the device key) is private from its first write.
TEST_F(AppKeep, SavedRowsShowOnTheFirstFrameFromAPrivateFile) {
    const mode_t before = ::umask(022);
    ASSERT_NO_FATAL_FAILURE(makeDeviceKey());
    store = std::make_unique<SavedMacStore>(QString::fromStdString((folder / "settings.conf").string()));
    auto studio = absentMac(1);
    studio.nickname = "Office";
    store->updateSavedMacs([&](const std::vector<SavedMac>&) { return std::optional(std::vector{studio, absentMac(2)}); });
    const auto settings = (folder / "settings.conf").string();
    ToviAppLockController::prepareShared([settings] { return ToviAppLockController::desktop(settings); });
    windows = testing::programWindows(*store, folder, "Display Computer");
    ASSERT_TRUE(windows->newWindow());
    // Before the event loop turns once more, so before the first frame is drawn and before any
    // browsing answer: the rows are there already.
    EXPECT_TRUE(findItem(window()->contentItem(), "deviceRow:remote:" + QString::fromStdString(studio.macID)) &&
                findItem(window()->contentItem(), "deviceRow:remote:" + QString::fromStdString(absentMac(2).macID)))
        << "the saved rows were not there for the first frame";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    auto* row = findItem(window()->contentItem(), "deviceRow:remote:" + QString::fromStdString(studio.macID));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->property("mac").toMap().value("name").toString(), "Office");
    shot("keep-saved-rows-first-frame.png");
    EXPECT_EQ(modeOf(folder / "settings.conf"), 0600u);
    EXPECT_EQ(modeOf(folder / "device.key"), 0600u);
    ::umask(before);
}

// A lost device key keeps every saved Mac with its nickname; each is marked as no longer knowing
// this computer, and its row stays to be paired again.
TEST_F(AppKeep, ALostDeviceKeyKeepsEverySavedMac) {
    ASSERT_NO_FATAL_FAILURE(makeDeviceKey());
    store = std::make_unique<SavedMacStore>(QString::fromStdString((folder / "settings.conf").string()));
    auto studio = absentMac(1);
    studio.nickname = "Office";
    store->updateSavedMacs([&](const std::vector<SavedMac>&) { return std::optional(std::vector{studio, absentMac(2)}); });
    std::filesystem::remove(folder / "device.key");
    start();
    ASSERT_TRUE(shows("deviceRow:remote:" + QString::fromStdString(studio.macID)));
    ASSERT_TRUE(shows("deviceRow:remote:" + QString::fromStdString(absentMac(2).macID)));
    ASSERT_EQ(store->savedMacs().size(), 2u);
    for (const auto& mac : store->savedMacs()) EXPECT_EQ(mac.revoked, true) << mac.name;
    EXPECT_EQ(store->savedMacs().front().nickname, "Office");
    const auto rows = session().visibleMacs("all");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows.front().toMap().value("needsPairing").toBool());
    shot("keep-lost-key-rows.png");
    // Read again after a restart: still there.
    windows.reset();
    store = std::make_unique<SavedMacStore>(QString::fromStdString((folder / "settings.conf").string()));
    EXPECT_EQ(store->savedMacs().size(), 2u);
}

// Thousands of saved Macs: the one listed on the network shows at once, first, and the window
// keeps answering while the rest are built; a tap on it connects.
TEST_F(AppKeep, ThousandsOfSavedMacsListPromptlyWithTheReachableOneFirst) {
    startHost({"--open-door"});
    ASSERT_NO_FATAL_FAILURE(makeDeviceKey());
    store = std::make_unique<SavedMacStore>(QString::fromStdString((folder / "settings.conf").string()));
    const Bytes recognition(32, 7);
    std::vector<SavedMac> many;
    for (int n = 0; n < 5000; ++n) many.push_back(absentMac(n));
    many.push_back(studioMac(recognition, port));
    ASSERT_TRUE(store->updateSavedMacs([&](const std::vector<SavedMac>&) { return std::optional(many); }));
    const auto seams = listingStudio(port, recognition);
    const auto settings = (folder / "settings.conf").string();
    ToviAppLockController::prepareShared([settings] { return ToviAppLockController::desktop(settings); });

    // A 10 ms heartbeat on the main loop: its worst gap is how long the window did not answer.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, worst = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        worst = std::max(worst, clock.elapsed() - last);
        last = clock.elapsed();
    });
    beat.start(10);
    windows = testing::programWindows(*store, folder, "Display Computer", seams);
    ASSERT_TRUE(windows->newWindow());
    ASSERT_TRUE(waitFor([&] { return findItem(window()->contentItem(), "deviceRow:network:Studio") != nullptr; }, 20'000))
        << "the reachable Mac never showed";
    const auto shown = clock.elapsed();
    std::printf("5,000 saved Macs: the reachable row after %lld ms\n", static_cast<long long>(shown));
    // With no saved Mac besides it, the row comes after about 1.1 s here (the browser's settling).
    EXPECT_LT(shown, 5000) << "the reachable Mac's row came late";
    EXPECT_EQ(session().visibleMacs("all").front().toMap().value("id").toString(), "network:Studio");
    last = clock.elapsed();
    worst = 0;
    QTest::qWait(3000);
    std::printf("5,000 saved Macs: the main loop's worst gap in the 3 s after %lld ms\n", static_cast<long long>(worst));
    EXPECT_LT(worst, 1000) << "the window stopped answering while the rows were built";
    // Only the rows the view can show soon are built (all 5,001 took 1.3 GB and a whole core).
    auto* model = window()->findChild<QAbstractItemModel*>("deviceRows");
    ASSERT_TRUE(model);
    EXPECT_EQ(model->property("total").toInt(), 5001);
    EXPECT_LT(model->rowCount(), 200);
    shot("keep-thousands-of-rows.png");
    click("deviceRow:network:Studio");
    ASSERT_TRUE(waitFor([&] { return session().connected(); }, 20'000)) << session().statusText().toStdString();
}

// A host that offers only TLS 1.2, or serves another protocol name, refuses every handshake the
// same way: the line says the Mac's Velnor Tovi is another version, and the re-dials keep the
// reconnect rules' spacing (5, 10, 20 s …) instead of coming every 2 s.
TEST_F(AppKeep, ARefusalTheHostRepeatsHasItsLineAndTheReconnectSpacing) {
    for (const auto& [what, option] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"TLS 1.2 only", {"--tls12-only"}}, {"another protocol name", {"--protocol-name", "orrel/9"}}}) {
        windows.reset();
        store.reset();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        startHost(option);
        CountingRelay relay(port);
        ASSERT_TRUE(relay.server.isListening());
        ASSERT_NO_FATAL_FAILURE(makeDeviceKey());
        store = std::make_unique<SavedMacStore>(QString::fromStdString((folder / "settings.conf").string()));
        const Bytes recognition(32, 7);
        store->updateSavedMacs([&](const std::vector<SavedMac>&) {
            return std::optional(std::vector{studioMac(recognition, relay.port())});
        });
        const auto seams = listingStudio(relay.port(), recognition);
        const auto settings = (folder / "settings.conf").string();
        ToviAppLockController::prepareShared([settings] { return ToviAppLockController::desktop(settings); });
        windows = testing::programWindows(*store, folder, "Display Computer", seams);
        ASSERT_TRUE(windows->newWindow());
        ASSERT_TRUE(shows("deviceRow:network:Studio")) << what;
        click("deviceRow:network:Studio");
        const QString line = "Studio runs an older Velnor Tovi. Update Velnor Tovi on the Mac to connect.";
        ASSERT_TRUE(waitFor([&] { return session().statusText() == line; }, 10'000))
            << what << ": " << session().statusText().toStdString();
        // The window shows the line in Chinese, as every other status line.
        auto* status = findItem(window()->contentItem(), "statusLine");
        ASSERT_TRUE(status) << what;
        EXPECT_EQ(status->property("text").toString().toStdString(),
                  "Studio 使用較舊版本的 Velnor Tovi。請更新 Mac 上的 Velnor Tovi 才能連線。")
            << what;
        QTest::qWait(16'000);
        std::string spacing;
        for (std::size_t i = 1; i < relay.dials.size(); ++i) spacing += std::to_string(relay.dials[i] - relay.dials[i - 1]) + " ";
        std::printf("%s: %zu dials in 16 s after the tap, ms apart: %s\n", what.c_str(), relay.dials.size(), spacing.c_str());
        // The tap, then re-dials at +5 s and +15 s: three in all (every ~2 s would be nine).
        EXPECT_LE(relay.dials.size(), 3u) << what << ": " << spacing;
        for (std::size_t i = 1; i < relay.dials.size(); ++i)
            EXPECT_GE(relay.dials[i] - relay.dials[i - 1], 4500) << what << ": " << spacing;
        EXPECT_GE(relay.dials.size(), 2u) << what << ": the Mac is still tried again";
        EXPECT_EQ(session().statusText(), line) << what;
        EXPECT_FALSE(session().connected());
        shot("keep-refusal.png");
    }
}

} // namespace
} // namespace tovi
