// Every way a transfer ends early, from either side, with the disk checked afterwards: nothing of
// the item in the destination (only batch items saved before), no staging folder, both ends idle.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/FileChannelPair.h"

using namespace tovi;
using namespace tovi::testing;
using Phase = ToviFileChannel::Phase;
using Kind = ToviFileChannelPacket::Kind;
using Packet = ToviFileChannelPacket;
using Map = std::map<std::string, std::string>;

namespace {

// Counts access begun and ended, to show every begin has its end.
struct CountingAccess final : SecurityScopedAccess {
    int begun = 0;
    int ended = 0;
    // Grants every request, so each begin must be matched by an end.
    bool begin(const fs::path&) override { return ++begun, true; }
    void end(const fs::path&) override { ++ended; }
};

// `a` is the offering end and `b` the receiving one. Packets wait in `pair.queue` until a test
// pumps them, which lets a test stop a transfer at a chosen point.
struct Ends : ::testing::Test {
    // The folders are declared before `pair`, so the channels are destroyed first, while the
    // folders they work in still exist.
    TempFolder source;
    TempFolder destination;
    ChannelPair pair;
    std::shared_ptr<CountingAccess> accessA = std::make_shared<CountingAccess>();
    std::shared_ptr<CountingAccess> accessB = std::make_shared<CountingAccess>();

    void SetUp() override {
        pair.a.setScopedAccess(accessA);
        pair.b.setScopedAccess(accessB);
        // The receiver takes at most 131,072 bytes in a chunk, so 400,000 bytes need at least four
        // and 300,000 at least three. That leaves room to stop in the middle of a file.
        writeFile(source / "big.bin", patterned(400000));
        writeFile(source / "album/a/x.bin", patterned(300000, 2));
        writeFile(source / "album/b.txt", "b");
        writeFile(source / "one.txt", "1");
        writeFile(source / "two.txt", "2");
        writeFile(source / "three.bin", patterned(300000, 3));
    }

    // Returns with `b`'s answer to the offer still undelivered, so the caller decides how far the
    // transfer runs.
    void offerAndAccept(const std::vector<fs::path>& items) {
        pair.a.offer(items);
        ASSERT_TRUE(pair.pump());
        pair.b.accept(destination.path());
    }

    // Compares begins with ends instead of with a fixed number, so the check also holds for an end
    // that never began any access.
    void expectBothIdle() {
        EXPECT_EQ(pair.a.state().phase, Phase::idle);
        EXPECT_EQ(pair.b.state().phase, Phase::idle);
        EXPECT_EQ(accessA->begun, accessA->ended);
        EXPECT_EQ(accessB->begun, accessB->ended);
    }
};

// `accepted` means that `b` has accepted but `a` has not heard of it yet; the two mid stages wait
// until `b` has counted some bytes.
enum class Stage { offered, accepted, midFile, midFolder };
struct CancelCase {
    // Becomes part of the test's name, so it must be unique and free of spaces and punctuation.
    const char* label;
    Stage stage;
    bool bySender;
};

struct CancelAtStage : Ends, ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelAtStage, LeavesNothingAndBothEndsIdle) {
    const auto& c = GetParam();
    if (c.stage == Stage::midFolder)
        offerAndAccept({source / "album"});
    else if (c.stage == Stage::offered) {
        pair.a.offer(source / "big.bin");
        ASSERT_TRUE(pair.pump());
    } else
        offerAndAccept({source / "big.bin"});
    if (c.stage == Stage::midFile || c.stage == Stage::midFolder) {
        // Once `b` has counted bytes, a staging folder and a partial file exist, so the empty tree
        // checked below proves a real removal.
        ASSERT_TRUE(pair.pumpUntil([&] { return pair.b.state().count > 0; }));
    }
    (c.bySender ? pair.a : pair.b).cancel("傳輸已取消");
    ASSERT_TRUE(pair.pump());
    EXPECT_EQ(pair.a.state().note, "傳輸已取消");
    // Each end sets its own note. The cancel packet carries no reason: in the tests below where
    // one end stops for a cause of its own, the other still shows this plain text.
    EXPECT_EQ(pair.b.state().note, "傳輸已取消");
    // `tree` lists folders as well as files, so an empty map rules out a leftover staging folder
    // too.
    EXPECT_EQ(tree(destination.path()), Map{});
    expectBothIdle();
}

// Each of the four stages is run once with the sender cancelling and once with the receiver.
INSTANTIATE_TEST_SUITE_P(BothSides, CancelAtStage,
                         ::testing::Values(CancelCase{"SenderWhileOffered", Stage::offered, true},
                                           CancelCase{"ReceiverWhileOffered", Stage::offered, false},
                                           CancelCase{"SenderRightAfterAccept", Stage::accepted, true},
                                           CancelCase{"ReceiverRightAfterAccept", Stage::accepted, false},
                                           CancelCase{"SenderMidFile", Stage::midFile, true},
                                           CancelCase{"ReceiverMidFile", Stage::midFile, false},
                                           CancelCase{"SenderMidFolder", Stage::midFolder, true},
                                           CancelCase{"ReceiverMidFolder", Stage::midFolder, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Ends, CancelDuringThirdBatchItemKeepsTheFirstTwo) {
    // The second round reuses the same pair, which also shows that both channels can start again
    // after a cancelled batch.
    for (const bool bySender : {true, false}) {
        // Needs a new folder each round: the two files kept from the first round would make the
        // receiver refuse the second batch.
        TempFolder into;
        pair.a.offer(std::vector<fs::path>{source / "one.txt", source / "two.txt", source / "three.bin"});
        ASSERT_TRUE(pair.pump());
        pair.b.accept(into.path());
        // The index counts from zero, so 2 is the third item. Phase and count are checked as well,
        // because the index alone does not show that bytes of `three.bin` have arrived.
        ASSERT_TRUE(pair.pumpUntil(
            [&] { return pair.b.state().batchIndex == 2 && pair.b.state().phase == Phase::receiving && pair.b.state().count > 0; }));
        (bySender ? pair.a : pair.b).cancel("傳輸已取消");
        ASSERT_TRUE(pair.pump());
        // Only the receiver's note adds the number of items already saved, here two; the sender's
        // stays plain.
        EXPECT_EQ(pair.b.state().note, "傳輸已取消（先前已儲存 2 項）");
        EXPECT_EQ(pair.a.state().note, "傳輸已取消");
        EXPECT_EQ(tree(into.path()), (Map{{"one.txt", "1"}, {"two.txt", "2"}}));
        expectBothIdle();
    }
}

TEST_F(Ends, SenderCancelCrossingTheReceiversSavedEndsTheBatchOnBothEnds) {
    pair.a.offer(std::vector<fs::path>{source / "one.txt", source / "two.txt"});
    ASSERT_TRUE(pair.pump());
    pair.b.accept(destination.path());
    // `b` has stored the first item and waits for the offer of the second, while its `saved` is
    // still on the way to `a`.
    ASSERT_TRUE(pair.pumpUntil([&] { return pair.b.state().phase == Phase::awaitingNextItem; }));
    pair.a.cancel("傳輸已取消"); // its cancel for item one crosses b's `saved`
    // The cancel names an item that `b` has already finished. It must still end the batch, or `b`
    // would wait for a second item that never comes.
    ASSERT_TRUE(pair.pump());
    EXPECT_EQ(pair.b.state().note, "傳輸已取消（先前已儲存 1 項）");
    EXPECT_EQ(tree(destination.path()), (Map{{"one.txt", "1"}}));
    expectBothIdle();
}

TEST_F(Ends, FinishEndsLocallyWithoutSending) {
    offerAndAccept({source / "big.bin"});
    ASSERT_TRUE(pair.pumpUntil([&] { return pair.b.state().count > 0; }));
    // Taken just before `finish`, so a single further packet from `b` would show.
    const auto sent = pair.sentByB.size();
    pair.b.finish("連線已切換", false);
    EXPECT_EQ(pair.sentByB.size(), sent);
    EXPECT_EQ(pair.b.state().note, "連線已切換");
    // Checked without pumping, so the staging folder has to be gone when `finish` returns. `a` is
    // not checked for idleness, since nothing has told it that the transfer is over.
    EXPECT_EQ(tree(destination.path()), Map{});
}

TEST_F(Ends, DestroyingTheChannelRemovesItsStagingFolder) {
    // Declared outside the inner block so that it outlives the channels and can be inspected after
    // their destructors have run.
    TempFolder into;
    {
        ChannelPair local;
        local.a.offer(source / "big.bin");
        ASSERT_TRUE(local.pump());
        local.b.accept(into.path());
        ASSERT_TRUE(local.pumpUntil([&] { return local.b.state().count > 0; }));
        EXPECT_EQ(tree(into.path()).size(), 2u); // the staging folder and the partial file
    }
    EXPECT_EQ(tree(into.path()), Map{});
}

TEST_F(Ends, ShrinkingSourceEndsWithSourceChanged) {
    offerAndAccept({source / "big.bin"});
    ASSERT_TRUE(pair.pumpUntil([&] { return pair.b.state().count > 0; }));
    // Cut from 400,000 to 100,000 bytes while the transfer runs, so the size promised in the offer
    // can no longer be delivered.
    ASSERT_EQ(::truncate((source / "big.bin").c_str(), 100000), 0);
    ASSERT_TRUE(pair.pump());
    EXPECT_EQ(pair.a.state().note, "來源檔案已變更");
    // The peer learns only that the transfer ended; the cause is shown at the end that noticed it.
    EXPECT_EQ(pair.b.state().note, "傳輸已取消");
    EXPECT_EQ(tree(destination.path()), Map{});
    expectBothIdle();
}

TEST_F(Ends, GrowingSourceIsDeliveredAtItsOfferedSize) {
    const auto original = readFile(source / "big.bin");
    offerAndAccept({source / "big.bin"});
    // The first 400,000 bytes stay the same, and the offer has already fixed the size, so the
    // added text must not be sent.
    writeFile(source / "big.bin", original + "more bytes after the offer");
    ASSERT_TRUE(pair.pump());
    EXPECT_EQ(tree(destination.path()), (Map{{"big.bin", original}}));
}

TEST_F(Ends, ExistingTargetIsLeftUnchanged) {
    // Present before the accept, or appearing during the transfer: the exclusive move refuses both.
    for (const bool early : {true, false}) {
        TempFolder into;
        if (early) writeFile(into / "big.bin", "mine");
        pair.a.offer(source / "big.bin");
        ASSERT_TRUE(pair.pump());
        pair.b.accept(into.path());
        // Bytes are collected in a staging folder, so the final name is still free during the
        // transfer and the clash appears only at the move.
        if (!early) {
            ASSERT_TRUE(pair.pumpUntil([&] { return pair.b.state().count > 0; }));
            writeFile(into / "big.bin", "mine");
        }
        ASSERT_TRUE(pair.pump());
        EXPECT_EQ(pair.b.state().note, "已有同名的項目。");
        EXPECT_EQ(pair.a.state().note, "傳輸已取消");
        // The map has a single entry, so the file is untouched and the staging folder was removed
        // as well.
        EXPECT_EQ(tree(into.path()), (Map{{"big.bin", "mine"}}));
        expectBothIdle();
    }
}

TEST_F(Ends, SecondOfferDuringATransferIsRefusedAndTheTransferGoesOn) {
    offerAndAccept({source / "big.bin"});
    ASSERT_TRUE(pair.pumpUntil([&] { return pair.b.state().count > 0; }));
    // An id that differs from the running transfer's, so the refusal can be told apart from a
    // cancel of that transfer.
    const auto intruder = Uuid::random();
    Packet offer(Kind::offer, intruder);
    offer.name = "other.txt";
    offer.size = 1;
    // Handed straight to `b`, past the queue, because `a` never made this offer.
    pair.b.receive(offer);
    ASSERT_EQ(pair.queue.size(), 2u); // the pending request and the refusal
    EXPECT_EQ(Packet::decode(pair.queue.back().payload), Packet(Kind::cancel, intruder));
    // The refusal is addressed to the invented peer, so it is taken out before the real transfer
    // goes on.
    pair.queue.pop_back();
    ASSERT_TRUE(pair.pump());
    EXPECT_EQ(pair.b.state().note, "已儲存 big.bin");
}

TEST_F(Ends, OfferAndAcceptOutsideTheirPhaseDoNothing) {
    pair.b.accept(destination.path());
    EXPECT_TRUE(pair.queue.empty());
    pair.a.offer(std::vector<fs::path>{});
    EXPECT_TRUE(pair.queue.empty());
    offerAndAccept({source / "big.bin"});
    // `a` is busy and `b` has already accepted. Neither call may disturb the running transfer, so
    // `big.bin` arrives alone and complete.
    pair.a.offer(source / "one.txt");
    pair.b.accept(destination.path());
    ASSERT_TRUE(pair.pump());
    EXPECT_EQ(tree(destination.path()), (Map{{"big.bin", patterned(400000)}}));
}

// Items the offering end refuses before anything reaches the peer.
TEST_F(Ends, UnsendableItemsFailBeforeAnythingIsSent) {
    writeFile(source / ".profile", "x");
    // One link leads to a folder and one to a file. Both targets could be sent, so the refusal
    // shows that the link itself is examined and not followed.
    fs::create_symlink(source / "album", source / "alias");
    fs::create_symlink(source / "one.txt", source / "fileAlias");
    ::mkfifo((source / "pipe").c_str(), 0600);
    const struct {
        fs::path item;
        const char* note;
    } cases[] = {
        {source / ".profile", "檔案名稱無效，無法傳送。"},
        {source / "alias", "項目是連結，無法傳送。"},
        {source / "fileAlias", "項目是連結，無法傳送。"},
        {source / "pipe", "檔案名稱無效，無法傳送。"},
        {source / "missing", "找不到檔案或資料夾。"},
    };
    for (const auto& c : cases) {
        pair.a.offer(c.item);
        // Read without pumping: the refusal is complete when `offer` returns.
        EXPECT_EQ(pair.a.state().note, c.note) << c.item;
        EXPECT_EQ(pair.a.state().phase, Phase::idle);
    }
    // The second flag says whether the peer takes folders; with it off, a folder that is sendable
    // elsewhere is refused.
    ChannelPair noFolders(true, false, true);
    noFolders.a.offer(source / "album");
    EXPECT_EQ(noFolders.a.state().note, "對方不支援接收資料夾。");
    EXPECT_TRUE(pair.queue.empty());
    EXPECT_TRUE(noFolders.queue.empty());
    expectBothIdle();
}

TEST_F(Ends, FolderWithALinkPipeOrSocketIsRefusedAtThatEntry) {
    for (const std::string kind : {"link", "pipe", "socket"}) {
        // The underscore keeps the variable from hiding the function `tree`, which is called
        // further down.
        TempFolder tree_;
        TempFolder into;
        writeFile(tree_ / "box/a.txt", "a");
        // Placed one level down and named after its kind, so the note can be checked for the path
        // relative to the offered folder, such as `sub/pipe`.
        const auto special = tree_ / "box/sub" / kind;
        fs::create_directories(special.parent_path());
        // Seen from `box/sub` this leads to the existing `box/a.txt`, so the entry is refused for
        // being a link and not for a missing target.
        if (kind == "link") fs::create_symlink("../a.txt", special);
        if (kind == "pipe") {
            ASSERT_EQ(::mkfifo(special.c_str(), 0600), 0);
        }
        int fd = -1;
        if (kind == "socket") {
            fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", special.c_str());
            // `bind` is what creates the socket's entry in the folder.
            ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        }
        pair.a.offer(tree_ / "box");
        ASSERT_TRUE(pair.pump());
        pair.b.accept(into.path());
        ASSERT_TRUE(pair.pump());
        if (fd >= 0) ::close(fd);
        // The offer itself went through, since the contents are examined only while the folder is
        // being sent. The error therefore comes after the accept and has to clear whatever was
        // staged by then.
        EXPECT_EQ(pair.a.state().note, "此資料夾包含無法傳送的連結或特殊檔案：sub/" + kind);
        EXPECT_EQ(pair.b.state().note, "傳輸已取消");
        EXPECT_EQ(tree(into.path()), Map{});
        expectBothIdle();
    }
}

TEST_F(Ends, BatchWithAnExistingThirdItemIsRefusedBeforeAnyByte) {
    writeFile(destination / "three.bin", "mine");
    offerAndAccept({source / "one.txt", source / "two.txt", source / "three.bin"});
    ASSERT_TRUE(pair.pump());
    EXPECT_EQ(pair.b.state().note, "目的地已有「three.bin」，無法接收這批項目。");
    EXPECT_EQ(pair.a.state().note, "傳輸已取消");
    // A receiver asks for file bytes with `next`, so a count of zero proves that the clash was
    // found before the first item was requested, although it concerns the third.
    EXPECT_EQ(std::count(pair.sentByB.begin(), pair.sentByB.end(), Kind::next), 0);
    EXPECT_EQ(tree(destination.path()), (Map{{"three.bin", "mine"}}));
    expectBothIdle();
}

TEST_F(Ends, BatchItemChangedAfterDescriptionEndsTheBatchAtItsTurn) {
    pair.a.offer(std::vector<fs::path>{source / "one.txt", source / "two.txt", source / "three.bin"});
    // `offer` has already described the item with 300,000 bytes; now it has 300,001. Unlike a
    // single file that grows during its transfer, a batch item is compared with its description
    // when its turn comes, and a difference ends the batch.
    writeFile(source / "three.bin", patterned(300001, 3));
    ASSERT_TRUE(pair.pump());
    pair.b.accept(destination.path());
    ASSERT_TRUE(pair.pump());
    EXPECT_EQ(pair.a.state().note, "來源項目已變更");
    EXPECT_EQ(pair.b.state().note, "傳輸已取消（先前已儲存 2 項）");
    EXPECT_EQ(tree(destination.path()), (Map{{"one.txt", "1"}, {"two.txt", "2"}}));
    expectBothIdle();
}

TEST_F(Ends, DescribingABatchItemThatFailsSendsNothing) {
    // `one.txt` could be sent, but the whole list is described before the first packet leaves, so
    // one missing item holds back the others.
    pair.a.offer(std::vector<fs::path>{source / "one.txt", source / "gone.txt"});
    EXPECT_EQ(pair.a.state().note, "找不到檔案或資料夾。");
    EXPECT_TRUE(pair.queue.empty());
    expectBothIdle();
}

} // namespace
