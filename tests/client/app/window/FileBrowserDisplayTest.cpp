// The Mac's file browser on a display against the reference host serving a folder: reached from
// the settings panel's "瀏覽 Mac 檔案…", it lists the folder with names as plain text, searches
// it, downloads a file byte-exact to the place the save sheet chose, keeps a download in the
// downloads folder when the save sheet is dismissed (no error), cancels a download mid-way
// without leaving a partial file, and uploads a file byte-exact into the folder shown.

#include "SettingsPanelFixture.h"

#include <random>

Q_IMPORT_QML_PLUGIN(Tovi_InterfacePlugin)
Q_IMPORT_QML_PLUGIN(Tovi_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tovi_AppPlugin)

namespace tovi {
namespace {

namespace fs = std::filesystem;

void writeRandom(const fs::path& file, std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& c : bytes) c = static_cast<char>(random());
    std::ofstream(file, std::ios::binary) << bytes;
}

// One random MiB over and over: quick to write, and enough for a download that is cancelled.
void writeRepeated(const fs::path& file, std::size_t mebibytes, unsigned seed) {
    std::mt19937 random(seed);
    std::string block(1 << 20, '\0');
    for (auto& c : block) c = static_cast<char>(random());
    std::ofstream out(file, std::ios::binary);
    for (std::size_t i = 0; i < mebibytes; ++i) out << block;
}

struct FileBrowser : SettingsPanel {
    fs::path served = folder / "served";
    fs::path downloads = folder / "Downloads";
    fs::path cache = folder / "cache";

    void SetUp() override {
        SettingsPanel::SetUp();
        fs::create_directories(served / "Projects");
        fs::create_directories(downloads);
        writeRandom(served / "report.bin", 3 * 1024 * 1024 + 17, 1);
        // Large enough that a cancel lands mid-way at the browser's full speed (~160 MB/s here).
        writeRepeated(served / "large.bin", 480, 2);
        std::ofstream(served / "Notes.txt") << "notes\n";
        // A name with a line break and an invisible format character, as a Mac might send it.
        std::ofstream(served / "two\nlines\u200B.txt") << "x";
        // The person's downloads folder and the cache the browser's private folder lives in.
        const auto config = folder / "config";
        fs::create_directories(config);
        std::ofstream(config / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << downloads.string() << "\"\n";
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    }

    QObject* browser() { return panel()->property("browser").value<QObject*>(); }
    QVariantList shownEntries() { return browser()->property("shown").toList(); }
    int indexOf(const QString& name) {
        for (const auto& entry : shownEntries())
            if (entry.toMap().value("name").toString() == name) return entry.toMap().value("index").toInt();
        return -1;
    }
    void openBrowser() {
        ASSERT_NO_FATAL_FAILURE(openPanel({"--serve", served.string()}));
        ASSERT_TRUE(waitFor([&] { return browser()->property("offered").toBool(); })) << "the host serves its files";
        ASSERT_NO_FATAL_FAILURE(scrollTo("fileBrowserButton"));
        if (::testing::UnitTest::GetInstance()->current_test_info()->name() == std::string("ListsSearchesAndShowsTheMacsNamesAsPlainText"))
            shot("file-browser-entry.png");
        ASSERT_NO_FATAL_FAILURE(click("fileBrowserButton"));
        ASSERT_TRUE(shows("fileBrowserSheet"));
        ASSERT_TRUE(waitFor([&] { return indexOf("report.bin") >= 0; })) << "the Mac lists its folder";
        QTest::qWait(300);
    }
    // The sheet's dialog object by name (a dialog is no item of the scene).
    QObject* dialog(const char* name) {
        QObject* found = nullptr;
        waitFor([&] {
            for (auto* object : window()->findChildren<QObject*>(name)) found = object;
            if (!found)
                for (auto* object : window()->contentItem()->findChildren<QObject*>(name)) found = object;
            return found != nullptr;
        });
        return found;
    }
    bool dialogOpen(const char* name) {
        return waitFor([&] {
            auto* d = dialog(name);
            return d && d->property("visible").toBool();
        });
    }
    void download(const QString& name) {
        const int index = indexOf(name);
        ASSERT_GE(index, 0) << name.toStdString();
        ASSERT_NO_FATAL_FAILURE(click("fileBrowserEntry" + QString::number(index)));
    }
    std::vector<fs::path> partialFiles() {
        std::vector<fs::path> out;
        std::error_code ignored;
        if (fs::exists(cache, ignored))
            for (const auto& entry : fs::recursive_directory_iterator(cache, ignored))
                if (entry.is_regular_file() && entry.path().filename().string().starts_with("ToviBrowse-"))
                    out.push_back(entry.path());
        return out;
    }
};

TEST_F(FileBrowser, ListsSearchesAndShowsTheMacsNamesAsPlainText) {
    ASSERT_NO_FATAL_FAILURE(openBrowser());
    EXPECT_EQ(item("fileBrowserTitle")->property("text").toString(), "Served");
    EXPECT_GE(indexOf("two lines.txt"), 0) << "the line break is one space and the invisible character is gone";
    EXPECT_GE(indexOf("Projects"), 0);
    shot("file-browser.png");

    // The search only filters what is listed: capitals find any case, spaces alone find everything.
    browser()->setProperty("searchText", "NOTES");
    ASSERT_EQ(shownEntries().size(), 1);
    EXPECT_EQ(shownEntries()[0].toMap().value("name").toString(), "Notes.txt");
    browser()->setProperty("searchText", "  ");
    EXPECT_EQ(shownEntries().size(), 5);
    browser()->setProperty("searchText", "zzz");
    EXPECT_TRUE(shownEntries().isEmpty());
    EXPECT_EQ(item("fileBrowserEmpty")->property("text").toString(), "找不到符合「zzz」的項目");
    shot("file-browser-search.png");
    browser()->setProperty("searchText", "");
    QTest::qWait(300);

    // Into a folder and back up.
    ASSERT_NO_FATAL_FAILURE(click("fileBrowserEntry" + QString::number(indexOf("Projects"))));
    ASSERT_TRUE(waitFor([&] { return item("fileBrowserTitle")->property("text").toString() == "Projects"; }))
        << browser()->property("error").toString().toStdString();
    EXPECT_EQ(item("fileBrowserEmpty")->property("text").toString(), "此資料夾沒有項目");
    ASSERT_NO_FATAL_FAILURE(click("fileBrowserParent"));
    ASSERT_TRUE(waitFor([&] { return item("fileBrowserTitle")->property("text").toString() == "Served"; }));
    EXPECT_EQ(item("fileBrowserParent"), nullptr) << "no row above the place itself";
}

TEST_F(FileBrowser, ADownloadGoesWhereTheSaveSheetSaysAndADismissedSheetKeepsItInDownloads) {
    ASSERT_NO_FATAL_FAILURE(openBrowser());
    const auto chosen = downloads / "kept report.bin";

    ASSERT_NO_FATAL_FAILURE(download("report.bin"));
    ASSERT_TRUE(dialogOpen("fileBrowserSavePicker")) << "the finished download asks where it goes";
    auto* save = dialog("fileBrowserSavePicker");
    EXPECT_EQ(save->property("currentFolder").toUrl().toLocalFile().toStdString(), downloads.string());
    ASSERT_TRUE(shows("fileNameTextField"));
    auto* name = item("fileNameTextField");
    EXPECT_EQ(name->property("text").toString(), "report.bin");
    shot("file-browser-save-sheet.png");
    // The person types another name and saves.
    name->forceActiveFocus();
    QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
    for (const char c : std::string("kept report.bin")) QTest::keyClick(window(), c);
    EXPECT_EQ(name->property("text").toString(), "kept report.bin");
    ASSERT_NO_FATAL_FAILURE(clickText("儲存"));
    ASSERT_TRUE(waitFor([&] { return fs::exists(chosen); })) << browser()->property("error").toString().toStdString();
    EXPECT_TRUE(contents(chosen) == contents(served / "report.bin")) << "byte-exact";
    EXPECT_TRUE(browser()->property("error").toString().isEmpty());
    EXPECT_TRUE(partialFiles().empty());
    QTest::qWait(300);

    // The same again, the save sheet dismissed: a cancel, not an error, and the file is kept.
    ASSERT_NO_FATAL_FAILURE(download("report.bin"));
    ASSERT_TRUE(dialogOpen("fileBrowserSavePicker"));
    ASSERT_NO_FATAL_FAILURE(clickText("取消"));
    ASSERT_TRUE(waitFor([&] { return fs::exists(downloads / "report.bin"); }));
    EXPECT_TRUE(contents(downloads / "report.bin") == contents(served / "report.bin"));
    EXPECT_TRUE(browser()->property("error").toString().isEmpty()) << browser()->property("error").toString().toStdString();
    EXPECT_EQ(browser()->property("note").toString(), "已保留在下載資料夾：report.bin");
    EXPECT_TRUE(partialFiles().empty());
    shot("file-browser-kept.png");

    // A third keeps its own name beside the second.
    ASSERT_NO_FATAL_FAILURE(download("report.bin"));
    ASSERT_TRUE(dialogOpen("fileBrowserSavePicker"));
    QMetaObject::invokeMethod(dialog("fileBrowserSavePicker"), "reject");
    ASSERT_TRUE(waitFor([&] { return fs::exists(downloads / "report (2).bin"); }));
    EXPECT_TRUE(contents(downloads / "report (2).bin") == contents(served / "report.bin"));
}

TEST_F(FileBrowser, ACancelledDownloadLeavesNothingAndAnUploadArrivesByteExact) {
    ASSERT_NO_FATAL_FAILURE(openBrowser());
    ASSERT_NO_FATAL_FAILURE(download("large.bin"));
    ASSERT_TRUE(waitFor([&] { return browser()->property("progress").toDouble() > 0; }));
    EXPECT_FALSE(item("fileBrowserUpload")->isEnabled()) << "no upload while a transfer runs";
    EXPECT_FALSE(item("fileBrowserEntry" + QString::number(indexOf("Notes.txt")))->isEnabled());
    EXPECT_TRUE(item("fileBrowserEntry" + QString::number(indexOf("Projects")))->isEnabled());
    shot("file-browser-downloading.png");
    ASSERT_NO_FATAL_FAILURE(click("fileBrowserCancel"));
    ASSERT_TRUE(waitFor([&] { return !browser()->property("transferring").toBool(); }));
    EXPECT_TRUE(browser()->property("error").toString().isEmpty());
    EXPECT_TRUE(receivedSome("toviFileBrowser", [](const nlohmann::json& p) { return p.value("op", "") == "cancel"; }))
        << "the Mac is told";
    QTest::qWait(500);
    EXPECT_FALSE(dialog("fileBrowserSavePicker")->property("visible").toBool()) << "nothing to save";
    EXPECT_TRUE(partialFiles().empty()) << "no partial file";
    EXPECT_TRUE(fs::is_empty(downloads));

    // An upload into the folder shown.
    const auto local = folder / "outbox" / "from here.bin";
    fs::create_directories(local.parent_path());
    writeRandom(local, 2 * 1024 * 1024 + 5, 3);
    auto* picker = dialog("fileBrowserUploadPicker");
    ASSERT_TRUE(picker);
    picker->setProperty("currentFolder", QUrl::fromLocalFile(QString::fromStdString(local.parent_path().string())));
    ASSERT_NO_FATAL_FAILURE(click("fileBrowserUpload"));
    ASSERT_TRUE(dialogOpen("fileBrowserUploadPicker"));
    // The person picks the file once the folder shows, and chooses it.
    ASSERT_TRUE(waitFor([&] {
        auto* first = item("fileDialogDelegate0");
        return first && first->property("fileName").toString() == "from here.bin";
    }));
    QTest::qWait(200);
    ASSERT_NO_FATAL_FAILURE(click("fileDialogDelegate0"));
    ASSERT_NO_FATAL_FAILURE(clickText("選擇"));
    ASSERT_TRUE(waitFor([&] { return indexOf("from here.bin") >= 0; }, 30'000)) << "the folder is listed again with it";
    EXPECT_TRUE(contents(served / "from here.bin") == contents(local)) << "byte-exact";
    shot("file-browser-uploaded.png");
}

} // namespace
} // namespace tovi
