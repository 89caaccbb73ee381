// The folder walker: its order and what it refuses to open. (Links and special files inside a
// folder, and trees too deep, are covered through the channel in the transfer tests.)
#include <gtest/gtest.h>

#include "support/FileChannelPair.h"

using namespace tovi;
using namespace tovi::testing;

namespace {

TEST(FolderWalk, DepthFirstPreOrderWithHiddenEntries) {
    TempFolder root;
    writeFile(root / "top/a/x/1", "1");
    writeFile(root / "top/a/.h", "h");
    writeFile(root / "top/b/2", "22");
    fs::create_directories(root / "top/c");
    auto opened = ToviFolderSource::open(root / "top");
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ToviFolderSource>>(opened));
    auto& walker = *std::get<std::unique_ptr<ToviFolderSource>>(opened);
    std::vector<std::string> order;
    std::map<std::string, std::int64_t> sizes;
    // The tree holds seven entries, so 100 steps is a ceiling that ends the test even if the
    // walker never answers with monostate.
    for (int i = 0; i < 100; ++i) {
        auto step = walker.next();
        if (std::holds_alternative<std::monostate>(step)) break;
        ASSERT_TRUE(std::holds_alternative<ToviFolderSource::Entry>(step));
        const auto& entry = std::get<ToviFolderSource::Entry>(step);
        std::string path;
        // Components are relative to the opened folder, so {"a", "x", "1"} becomes "a/x/1"; the
        // first one gets no slash in front.
        for (const auto& c : entry.components) path += (path.empty() ? "" : "/") + c;
        order.push_back(path);
        // -1 marks a folder, which keeps it apart from an empty file of size 0.
        sizes[path] = entry.isFolder() ? -1 : entry.size;
    }
    // The map sorts by path, so this checks names and sizes but leaves the order of siblings free;
    // the loop below checks the order.
    EXPECT_EQ(sizes, (std::map<std::string, std::int64_t>{
                         {"a", -1}, {"a/x", -1}, {"a/x/1", 1}, {"a/.h", 1}, {"b", -1}, {"b/2", 2}, {"c", -1}}));
    // A folder comes before its contents, and its contents come together.
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto slash = order[i].rfind('/');
        // Top-level entries have no parent in the list, because the opened folder itself is not
        // reported.
        if (slash == std::string::npos) continue;
        const auto parent = order[i].substr(0, slash);
        // A parent that was never reported gives order.size() here, which fails the assertion on
        // the next line.
        const auto at = std::find(order.begin(), order.end(), parent) - order.begin();
        ASSERT_LT(static_cast<std::size_t>(at), i);
        // rfind with position 0 is a prefix test. An order of a, a/x, b, a/.h would fail at a/.h,
        // because b lies between it and its parent a.
        for (auto j = static_cast<std::size_t>(at) + 1; j < i; ++j) EXPECT_EQ(order[j].rfind(parent + "/", 0), 0u);
    }
}

TEST(FolderWalk, OpeningRefusesLinksAndNonFolders) {
    TempFolder root;
    writeFile(root / "file", "x");
    fs::create_directories(root / "real");
    fs::create_symlink(root / "real", root / "alias");
    // "alias" points to a real folder and is still refused, with ELOOP: the last component is not
    // followed.
    const std::pair<const char*, int> cases[] = {{"file", ENOTDIR}, {"alias", ELOOP}, {"missing", ENOENT}};
    for (const auto& [name, code] : cases) {
        const auto opened = ToviFolderSource::open(root / name);
        ASSERT_TRUE(std::holds_alternative<ToviFileError>(opened)) << name;
        EXPECT_EQ(std::get<ToviFileError>(opened), ToviFileError::posix(code)) << name;
    }
}

} // namespace
