// The device list's rows kept by id: a changed row changes in place, a row found or gone is put in
// or taken out where it stands (the other rows, and a menu open on one, stay), only rows in another
// order are built again, and a long list is built a batch per turn of the event loop, only as far
// as the view wants.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include "screens/connect/MacRowModel.h"

namespace tovi {
namespace {

// These tests hand MacRowModel whole lists of rows and read from its signals how it got from one
// list to the next. Rows are maps with an id and a place, where the id says which row it is and
// the place stands for content that may change. Signal spies tell a change in place from an
// insertion, a removal or a full reset. The model's total is the length of the list it was given,
// while its row count is what has been built so far, and the gap closes only as the test turns the
// event loop.
QVariantList rows(const std::vector<std::string>& ids, const QString& place = {}) {
    QVariantList out;
    for (const auto& id : ids) out.push_back(QVariantMap{{"id", QString::fromStdString(id)}, {"place", place}});
    return out;
}

// Reads back through the model's public data call, and only the rows already built, so during a
// long build it is shorter than the total. The user role holds the row's whole map.
std::vector<std::string> shown(const MacRowModel& model) {
    std::vector<std::string> out;
    for (int i = 0; i < model.rowCount(); ++i)
        out.push_back(model.data(model.index(i), Qt::UserRole).toMap().value("id").toString().toStdString());
    return out;
}

// Qt allows one application object per process, so the tests share this one and it is made on
// first use. QCoreApplication keeps referring to argc and argv, which is why they are static and
// declared before it.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "mac-row-model-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

TEST(MacRowModel, RowsChangeInPlaceAndOnlyAnotherOrderBuildsThemAgain) {
    application();
    MacRowModel model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setRows(rows({"remote:A", "remote:B", "remote:C"}));
    ASSERT_EQ(shown(model), (std::vector<std::string>{"remote:A", "remote:B", "remote:C"}));
    // Counts both signals, as the first fill may be announced as an insertion or as a reset; the
    // test only needs to know that views were told.
    const auto built = inserted.size() + resets.size();

    struct Case {
        const char* what;
        QVariantList next;
        std::vector<std::string> expected;
        int inserts, removals, changes, rebuilt;
    };
    // The cases build on each other: each list is compared with the one before it, so they cannot
    // be reordered. The first changes the place of three rows and gives three changes. In the
    // second, B leaves and Studio enters while A and C keep their content, hence one insertion,
    // one removal and no change.
    const std::vector<Case> cases{
        {"a row's content", rows({"remote:A", "remote:B", "remote:C"}, "sameNetwork"),
         {"remote:A", "remote:B", "remote:C"}, 0, 0, 3, 0},
        {"a Mac found at home takes its away row's place",
         rows({"network:Studio", "remote:A", "remote:C"}, "sameNetwork"), {"network:Studio", "remote:A", "remote:C"}, 1, 1, 0, 0},
        {"a row gone", rows({"network:Studio", "remote:C"}, "sameNetwork"), {"network:Studio", "remote:C"}, 0, 1, 0, 0},
        {"the same list again", rows({"network:Studio", "remote:C"}, "sameNetwork"), {"network:Studio", "remote:C"}, 0, 0, 0, 0},
        {"another order", rows({"remote:C", "network:Studio"}, "sameNetwork"), {"remote:C", "network:Studio"}, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        // Spies keep adding up, so they are emptied before each step to count that step alone.
        resets.clear();
        inserted.clear();
        removed.clear();
        changed.clear();
        model.setRows(c.next);
        EXPECT_EQ(shown(model), c.expected) << c.what;
        EXPECT_EQ(inserted.size(), c.inserts) << c.what;
        EXPECT_EQ(removed.size(), c.removals) << c.what;
        EXPECT_EQ(changed.size(), c.changes) << c.what;
        EXPECT_EQ(resets.size(), c.rebuilt) << c.what;
        EXPECT_EQ(model.total(), int(c.expected.size())) << c.what;
    }
    EXPECT_GE(built, 1);
}

TEST(MacRowModel, ALongListIsBuiltABatchPerTurnOfTheEventLoopFirstRowsFirst) {
    application();
    std::vector<std::string> ids;
    for (int i = 0; i < 5000; ++i) ids.push_back("remote:" + std::to_string(i));
    MacRowModel model;
    model.setRows(rows(ids));
    EXPECT_EQ(model.total(), 5000);
    EXPECT_EQ(model.rowCount(), MacRowModel::firstBatch) << "the first rows at once";
    QCoreApplication::processEvents();
    EXPECT_GT(model.rowCount(), MacRowModel::firstBatch) << "more with the next turns";
    EXPECT_LT(model.rowCount(), 5000) << "a batch at a time";
    // A row found at home while the rest are still being built goes first, the built rows kept.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    auto next = rows(ids);
    // The new row goes to the front of a list that is only partly built, where a plain reset would
    // also give the right rows; the spy above tells the two apart.
    next.insert(0, QVariantMap{{"id", "network:Studio"}, {"place", QString()}});
    model.setRows(next);
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(shown(model).front(), "network:Studio");
    // The limit on turns makes a build that stalls fail at the next check instead of looping
    // forever.
    for (int turn = 0; turn < 200 && model.rowCount() < model.total(); ++turn) QCoreApplication::processEvents();
    EXPECT_EQ(model.rowCount(), 5001);
    EXPECT_EQ(shown(model).back(), "remote:4999");
}

TEST(MacRowModel, OnlyTheRowsTheViewWantsAreBuilt) {
    application();
    std::vector<std::string> ids;
    for (int i = 0; i < 5000; ++i) ids.push_back("remote:" + std::to_string(i));
    MacRowModel model;
    // Set before any rows arrive, so the wish has to be remembered until the list comes.
    model.setWanted(10);
    model.setRows(rows(ids));
    // Many turns are given on purpose: a model that went on building past what is wanted would
    // show it here.
    for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
    EXPECT_EQ(model.rowCount(), MacRowModel::firstBatch) << "never fewer than the first batch";
    // Raising the number starts the building again without a new list, and it stops at exactly
    // 300, not at the end of a batch.
    model.setWanted(300);
    for (int turn = 0; turn < 50; ++turn) QCoreApplication::processEvents();
    EXPECT_EQ(model.rowCount(), 300) << "scrolled down: more are built";
    EXPECT_EQ(model.total(), 5000);
}

} // namespace
} // namespace tovi
