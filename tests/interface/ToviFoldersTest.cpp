// What the kit's folder picker reads of this computer's folders: typed paths, a folder's folders
// in a file browser's order, going up, and what stands in for a folder that is gone.
#include "ToviFolders.h"

#include <gtest/gtest.h>

#include <QDir>

#include <fstream>

#include "testing/ScratchFolder.h"

namespace tovi {
namespace {

// Gives the form in which results are compared. QUrl equality looks at the path as written, so a
// URL ending in "inbox/" would not equal one ending in "inbox".
QUrl local(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

TEST(ToviFolders, TypedPathsNameExistingFoldersOnly) {
    testing::ScratchFolder scratch("tovi-folders");
    const auto base = scratch.path;
    std::filesystem::create_directories(base / "inbox" / "deep");
    std::ofstream(base / "note.txt") << "a file";
    const QUrl from = local(base);
    // Each row pairs a typed text with the folder it must lead to; an empty QUrl means that no
    // folder was found. The rows cover surrounding spaces, a trailing slash and "..", which must
    // all come out as the plain path.
    const struct {
        QString typed;
        QUrl found;
    } rows[] = {
        {QString::fromStdString((base / "inbox").string()), local(base / "inbox")},
        {QString::fromStdString((base / "inbox").string()) + "/", local(base / "inbox")},
        {"  inbox/deep  ", local(base / "inbox" / "deep")},           // relative to the folder shown
        {"inbox/../inbox", local(base / "inbox")},
        {local(base / "inbox").toString(), local(base / "inbox")},    // a file URL
        {"~", QUrl::fromLocalFile(QDir::homePath())},
        {"note.txt", QUrl()},                                         // a file is no folder
        {"missing", QUrl()},
        {"", QUrl()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        EXPECT_EQ(ToviFolders::typed(row.typed, from), row.found);
    }
    // The same word was found above from a local folder, so the starting URL alone makes the
    // difference.
    EXPECT_EQ(ToviFolders::typed("inbox", QUrl("https://example.invalid/")), QUrl()) << "no local folder to start from";
}

TEST(ToviFolders, ListsFoldersByNameAndGoesUp) {
    testing::ScratchFolder scratch("tovi-folders");
    const auto base = scratch.path;
    for (const char* name : {"b", "A", "a10", "a9", ".hidden"}) std::filesystem::create_directories(base / name);
    std::ofstream(base / "file") << "not listed";
    QStringList names;
    for (const auto& entry : ToviFolders::subfolders(local(base))) names << entry.toMap()["name"].toString();
    // Digits compare as numbers: a9 comes before a10, where a comparison by character would put
    // a10 first. The hidden folder and the file are left out.
    EXPECT_EQ(names, (QStringList{"A", "a9", "a10", "b"}));
    EXPECT_EQ(ToviFolders::subfolders(local(base / "b")), QVariantList{});
    // A missing folder gives the same empty list as an empty one, so the result cannot tell them
    // apart.
    EXPECT_EQ(ToviFolders::subfolders(local(base / "gone")), QVariantList{});

    EXPECT_EQ(ToviFolders::parentOf(local(base / "b")), local(base));
    EXPECT_EQ(ToviFolders::parentOf(QUrl::fromLocalFile("/")), QUrl()) << "the root has no parent";
    EXPECT_EQ(ToviFolders::existing(local(base / "gone")), QUrl::fromLocalFile(QDir::homePath()));
    EXPECT_EQ(ToviFolders::existing(local(base / "b")), local(base / "b"));
    EXPECT_EQ(ToviFolders::shown(QUrl::fromLocalFile(QDir::homePath())), "~");
    EXPECT_EQ(ToviFolders::shown(local(base / "b")), QString::fromStdString((base / "b").string()));
}

} // namespace
} // namespace tovi
