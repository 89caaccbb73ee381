// The session services in process against the reference host: the file browser over a served
// folder (downloads of 0 and 196,609 bytes, a total above the limit, an upload, and every
// hostile mode refused with nothing written outside the private folder), and the commands'
// JSON as the host recorded it, the display, resolution, virtual-screen, host-action and
// annotation commands included.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include <QSettings>

#include "support/HostRecord.h"
#include "support/ServicesSession.h"

namespace tovi {
namespace {

namespace fs = std::filesystem;
using Copy = RemoteFileBrowser::Copy;
using testing::spinUntil;

// Makes repeatable test content: each index times 131, shifted right by three and cut to its low
// byte. Indexes 0 to 3 give 0, 16, 32 and 49, and index 16 gives 262, cut to 6. Neighbouring bytes
// differ, so a lost or shifted byte shows when the copy is compared.
Bytes pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 131) >> 3);
    return bytes;
}

// The stream is a temporary, closed at the end of the statement, so the file is complete when this
// returns.
void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as empty, so comparing it with a non-empty pattern fails
// instead of throwing.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Serves a folder from a reference host and drives the session services against it. SetUp fills
// the served folder, start() opens the session and loads the first listing, and the tests then
// compare the client's state, the files on disk and the JSON lines the host recorded. Everything
// lives under root, named after the process so that parallel runs stay apart.
struct ServicesAgainstHostTest : ::testing::Test {
    int argc = 1;
    char name[9] = "services";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
    fs::path root = fs::temp_directory_path() / ("tovi-services-host-" + std::to_string(::getpid()));
    fs::path served = root / "served";
    // SetUp does not create this folder, so its presence shows that a download made it.
    fs::path downloads = root / "device" / "browse";
    std::string record = (root / "record.jsonl").string();

    testing::ServicesSession session;
    // These three are references to the session's own pointers, so they follow whatever the
    // session puts there. They need session to be declared before them.
    std::unique_ptr<testing::Program>& host = session.host;
    std::shared_ptr<SessionServices>& services = session.services;
    std::unique_ptr<StreamClient>& client = session.client;

    void SetUp() override {
        fs::create_directories(served / "sub");
        writeFile(served / "empty.txt", {});
        writeFile(served / "two.bin", pattern(196'609));
        // resize_file needs an existing file, so an empty one is made first.
        std::ofstream(served / "huge.bin").close();
        // 524,288,001 is 500 × 1,048,576 plus one byte.
        fs::resize_file(served / "huge.bin", 524'288'001); // sparse: announced, never sent
    }
    // The session is closed before its files, the host's record included, are deleted.
    void TearDown() override {
        session.close();
        fs::remove_all(root);
    }

    // Opens a session in the given browser mode and returns once the root listing has loaded, so
    // entry() can look names up straight away. Extra arguments go to the host after the standard
    // ones.
    void start(const std::string& mode = "normal", const std::vector<std::string>& more = {}) {
        ServiceOptions options;
        options.downloads = downloads;
        std::vector<std::string> arguments{"--record", record, "--serve", served.string(), "--browser-mode", mode};
        arguments.insert(arguments.end(), more.begin(), more.end());
        ASSERT_TRUE(session.open(arguments, std::move(options), root / "tovi.conf"));
        // A listing needs both the host's support and the file channel, so both are awaited before
        // asking.
        ASSERT_TRUE(spinUntil([&] { return browser().supportsFileBrowser && services->files->channel(); }, 10));
        services->browser->browseRemoteFiles(std::nullopt);
        ASSERT_TRUE(spinUntil([&] { return !services->browser->state().loading; }, 5));
    }
    const BrowserState& browser() const { return services->browser->state(); }
    // Returns a copy. A missing name records a failure and gives an empty entry, because a fatal
    // assertion cannot be used in a function that returns a value.
    ToviRemoteFileEntry entry(const std::string& name) const {
        for (const auto& item : browser().entries)
            if (item.name == name) return item;
        ADD_FAILURE() << "no entry " << name;
        return {};
    }
    // Downloads one entry; true when a file arrived.
    bool download(const std::string& name, double seconds = 10) {
        services->browser->downloadRemoteFile(entry(name));
        // Either outcome ends the wait, so a refused download does not use up the whole time.
        // False covers both an error and a timeout; callers read the error to tell them apart.
        return spinUntil([&] { return browser().downloadedFile || browser().error; }, seconds) &&
               browser().downloadedFile.has_value();
    }
    // Reads the record file again on each call and keeps its order, so callers must first give the
    // host time to write. Lines that are not objects are skipped.
    std::vector<nlohmann::json> recorded(const std::string& kind) {
        std::vector<nlohmann::json> out;
        for (const auto& line : testing::hostRecord(record))
            if (line.is_object() && line["kind"] == kind) out.push_back(line);
        return out;
    }
    // Nothing but the private folder was made under the device's side.
    void expectNothingOutsideTheFolder() {
        // From downloads, a name that climbs two folders would land here, in root.
        EXPECT_FALSE(fs::exists(served.parent_path() / "two.bin"));
        if (!fs::exists(root / "device")) return;
        for (const auto& item : fs::recursive_directory_iterator(root / "device")) {
            SCOPED_TRACE(item.path().string());
            // Only the folder itself and its direct children pass: device/browse and
            // device/browse/two.bin do, while device/two.bin does not.
            EXPECT_TRUE(item.path() == downloads || item.path().parent_path() == downloads);
        }
    }
};

// Runs two good downloads, a refused one and an upload in one session, then checks the whole
// exchange in the host's record.
TEST_F(ServicesAgainstHostTest, DownloadsUploadsAndTheLimit) {
    start();
    // The sub folder and the three files made in SetUp.
    EXPECT_EQ(browser().entries.size(), 4u);
    ASSERT_TRUE(download("two.bin"));
    EXPECT_EQ(readFile(*browser().downloadedFile), pattern(196'609));
    ASSERT_TRUE(download("empty.txt"));
    EXPECT_EQ(fs::file_size(*browser().downloadedFile), 0u);

    EXPECT_FALSE(download("huge.bin"));
    EXPECT_EQ(browser().error, std::string(Copy::tooLarge));
    EXPECT_TRUE(fs::is_empty(downloads)); // the waiting download was cleared, nothing of huge.bin written

    const auto upload = root / "device-upload.bin";
    writeFile(upload, pattern(196'609));
    services->browser->uploadRemoteFile(upload, "/sub");
    // After the upload the browser lists the target folder, so the path changes to "/sub"; waiting
    // for it as well brings the closing list request into the record.
    ASSERT_TRUE(spinUntil([&] { return !services->browser->transferRunning() && browser().path == "/sub"; }, 10));
    EXPECT_EQ(readFile(served / "sub" / "device-upload.bin"), pattern(196'609));

    spinUntil([] { return false; }, 0.3);
    std::vector<std::string> ops;
    for (const auto& line : recorded("toviFileBrowser")) ops.push_back(line["payload"]["op"]);
    // The first list comes from start(), the three downloads follow, and the one cancel belongs to
    // huge.bin. The 196,609 bytes go up in two chunks, and the last list is that of "/sub".
    const std::vector<std::string> expected{"list",     "download", "download",    "download",     "cancel",
                                            "uploadStart", "uploadChunk", "uploadChunk", "uploadFinish", "list"};
    EXPECT_EQ(ops, expected);
    expectNothingOutsideTheFolder();
}

TEST_F(ServicesAgainstHostTest, HostileBrowsersAreRefused) {
    // What one host mode must lead to: whether a file arrives, which error is shown, and whether
    // the client's last request is a cancel.
    struct Row {
        const char* mode;
        bool arrives;
        std::optional<std::string_view> error;
        bool cancels;
    };
    const Row rows[] = {
        {"unrequested-start", false, std::nullopt, false},
        {"climbing-name", true, std::nullopt, false},
        {"chunk-gap", false, Copy::badChunk, true},
        {"oversize-total", false, Copy::tooLarge, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        // Each row gets a new session, with its own host process and browser state.
        start(row.mode);
        // A host that never starts the asked download leaves nothing to wait for but time.
        const bool arrived = download("two.bin", 2);
        EXPECT_EQ(arrived, row.arrives);
        if (row.arrives) {
            // Whatever name the host sent, the file must sit directly in the private folder with
            // its content intact.
            EXPECT_EQ(browser().downloadedFile->parent_path(), downloads);
            EXPECT_EQ(readFile(*browser().downloadedFile), pattern(196'609));
        }
        // A row without an error requires the browser's error to be empty too, so a silent case
        // cannot pass with an unexpected message.
        EXPECT_EQ(browser().error, row.error ? std::optional<std::string>(std::string(*row.error)) : std::nullopt);
        if (fs::exists(downloads) && !row.arrives) {
            EXPECT_TRUE(fs::is_empty(downloads));
        }
        spinUntil([] { return false; }, 0.2);
        const auto sent = recorded("toviFileBrowser");
        // An empty record counts as no cancel; testing that first keeps back() from being called
        // on an empty list.
        EXPECT_EQ(!sent.empty() && sent.back()["payload"]["op"] == "cancel", row.cancels);
        expectNothingOutsideTheFolder();
        // The client goes before its host, and the device folder last, so the next row starts
        // without earlier downloads.
        client.reset();
        host->stop();
        host.reset();
        fs::remove_all(root / "device");
    }
}

TEST_F(ServicesAgainstHostTest, CommandsReachTheHostAsJSON) {
    // Must be written before start(), since the client reads it while the session opens. The
    // temporary QSettings saves to disk when it is destroyed at the end of the statement. The
    // order 5, 3 is unsorted, so sorting it on load would show.
    QSettings((root / "tovi.conf").c_str(), QSettings::IniFormat).setValue("VelnorTovi.windowOrder.Test Mac", QVariantList{5, 3});
    start("normal", {"--no-sound"});
    EXPECT_EQ(client->windowOrder(), (std::vector<std::uint32_t>{5, 3})); // loaded with the first list
    ASSERT_TRUE(spinUntil([&] { return services->settings->settings().host.has_value(); }, 5));
    const auto fps = services->settings->settings().host->settings.maxFPS;
    // Asks for a rate other than the current one, so the request is a real change: 24 becomes 25,
    // and anything else becomes 24.
    services->settings->changeSettings({.maxFPS = fps == 24 ? 25 : 24});
    ASSERT_TRUE(spinUntil([&] { return services->settings->settings().pending.empty(); }, 5));
    EXPECT_EQ(services->settings->settings().displayed()->maxFPS, fps == 24 ? 25 : 24);
    EXPECT_EQ(services->settings->refusals(), 0);

    ASSERT_TRUE(spinUntil([&] { return services->menus->menus().version.has_value(); }, 5));
    std::optional<MacMenuState::Content> answer;
    const auto& bar = services->menus->menus();
    ASSERT_FALSE(bar.menus.empty());
    services->menus->fetchMenu(*bar.menus[0].id, bar.version, bar.menus[0].title,
                               [&](const MacMenuState::Content& content) { answer = content; });
    // The answer comes through the callback during this wait, so answer is declared outside it.
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }, 5));
    EXPECT_FALSE(answer->message);

    services->sound->listenToHost(true); // the host offers no sound: "off" goes out
    // Set before the microphone is turned off, so that the message has to pass in view-only mode.
    client->setViewOnly(true);
    services->sound->setRemoteMic(false);
    client->send(StreamMessageKind::ping, Bytes(8, 0x42));
    // Gives the host half a second to receive and write everything before its record is read.
    spinUntil([] { return false; }, 0.5);

    const auto change = recorded("changeSettings");
    ASSERT_EQ(change.size(), 1u);
    // The comparison is exact, so the request may carry only its token and the one changed
    // setting.
    EXPECT_EQ(change[0]["payload"], (nlohmann::json{{"token", 1}, {"maxFPS", fps == 24 ? 25 : 24}}));
    const auto fetch = recorded("fetchMenu");
    // The number of fetches is left open; the last one is compared with the menu asked for above.
    ASSERT_FALSE(fetch.empty());
    EXPECT_EQ(fetch.back()["payload"]["id"], *bar.menus[0].id);
    EXPECT_EQ(fetch.back()["payload"]["title"], bar.menus[0].title);
    const auto audio = recorded("toviAudioState");
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(audio[0]["value"], 0);
    const auto mic = recorded("toviMicState");
    ASSERT_EQ(mic.size(), 1u); // off goes out in view-only mode too
    EXPECT_EQ(mic[0]["value"], 0);
}

// The host announces displays, resolutions, virtual screens, host actions and an annotation
// session through a scenario; each command then reaches the host's record as the JSON sent.
TEST_F(ServicesAgainstHostTest, HostCommandsReachTheHostAsJSON) {
    ToviResolutionOptions options;
    options.display = 1; // the reference host's main display, its desktop display
    options.current = 1;
    options.choices.resize(2);
    options.choices[0].id = 1;
    options.choices[1].id = 2;
    // Hides the fixture's session within this test: here the name is the id of the annotation
    // session, shared by the announced snapshot and the later Clear packet.
    const auto session = Uuid::random();
    // Turns the client's own wire encoding into JSON, so the scenario and the expected values
    // follow the real message format.
    const auto json = [](const Bytes& payload) { return nlohmann::json::parse(payload.begin(), payload.end()); };
    // All five announcements are due at time 0. The virtual screen list has three slots, and only
    // slot 1 holds a screen, with id 9: slot 0 is free for a creation, and removing 9 is valid for
    // slot 1 alone.
    const nlohmann::json scenario{
        {"actions",
         {{{"at", 0}, {"send", "toviDisplayOverview"}},
          {{"at", 0}, {"send", "toviResolution"}, {"json", json(Wire::encode(options))}},
          {{"at", 0}, {"send", "toviVirtualScreens"}, {"json", json(Wire::encode(ToviVirtualScreens{{std::nullopt, 9, std::nullopt}, {}}))}},
          {{"at", 0}, {"send", "toviHostAction"}, {"json", json(Wire::encode(ToviHostActionResponse{"status", true, {}, false, {}}))}},
          {{"at", 0}, {"send", "toviAnnotations"}, {"json", json(Wire::encode(ToviAnnotationPacket{ToviAnnotationPacket::Snapshot{session, {}}}))}}}}};
    fs::create_directories(root);
    // The temporary stream closes here, so the file is complete before the host is started with
    // it.
    std::ofstream(root / "scenario.json") << scenario.dump();
    start("normal", {"--scenario", (root / "scenario.json").string()});
    const auto& values = services->host->values();
    // The commands below depend on what the host announced, so all five values must have arrived.
    // The reference is read again on each pass of the wait.
    ASSERT_TRUE(spinUntil([&] {
        return values.supportsDisplayOverview && values.resolutionOptions && values.virtualScreens &&
               values.supportsHostActions && values.annotations;
    }, 5));

    auto& commands = *services->commands;
    commands.watchDisplays(true);
    // Id 2 is offered and is not the current resolution, so this one is sent.
    commands.chooseResolution(2);
    commands.chooseResolution(3); // not offered: nothing
    commands.changeVirtualScreen(ToviVirtualScreenChange::creation(0, 1280, 800));
    commands.changeVirtualScreen(ToviVirtualScreenChange::removal(1, 9));
    commands.changeVirtualScreen(ToviVirtualScreenChange::removal(2, 9)); // another slot's screen: nothing
    commands.sendHostAction(std::string(ToviHostActionRequest::setKeepAwake), true);
    commands.setAnnotating(true);
    commands.sendAnnotation(ToviAnnotationPacket{ToviAnnotationPacket::Clear{session}});
    commands.requestResolutions();
    spinUntil([] { return false; }, 0.5);

    // at(0) throws when nothing was recorded, which fails the test instead of reading past the
    // end.
    EXPECT_EQ(recorded("toviDisplayOverview").at(0)["value"], 1);
    std::vector<nlohmann::json> resolutions;
    for (const auto& line : recorded("toviResolution")) resolutions.push_back(line["payload"]);
    // Exactly two lines in the order sent: the choice of 2, with display and current resolution,
    // then the list request. A line for id 3 would break the match.
    EXPECT_EQ(resolutions, (std::vector<nlohmann::json>{{{"set", {{"display", 1}, {"current", 1}, {"wanted", 2}}}},
                                                        {{"list", {{"display", 1}}}}}));
    std::vector<nlohmann::json> screens;
    for (const auto& line : recorded("toviVirtualScreens")) screens.push_back(line["payload"]);
    // The creation was given only a slot and a size; scale 2 and autoSelect are filled in by
    // creation(). The removal for slot 2 must leave no line.
    EXPECT_EQ(screens, (std::vector<nlohmann::json>{
                           {{"slot", 0}, {"widthPt", 1280}, {"heightPt", 800}, {"scale", 2}, {"autoSelect", true}},
                           {{"slot", 1}, {"removeID", 9}}}));
    const auto actions = recorded("toviHostAction");
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0]["payload"], (nlohmann::json{{"action", "setKeepAwake"}, {"enabled", true}}));
    const auto marks = recorded("toviAnnotations");
    // Turning annotating on adds no line of this kind; only the Clear packet is recorded.
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0]["payload"], json(Wire::encode(ToviAnnotationPacket{ToviAnnotationPacket::Clear{session}})));
}

} // namespace
} // namespace tovi
