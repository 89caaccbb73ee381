// One channel against a scripted peer that sends what it likes: the field and phase rules of
// every packet kind, with the disk checked after each refusal.
#include <gtest/gtest.h>

#include "support/FileChannelPair.h"

using namespace tovi;
using namespace tovi::testing;
using Phase = ToviFileChannel::Phase;
using Kind = ToviFileChannelPacket::Kind;
using Packet = ToviFileChannelPacket;
using Map = std::map<std::string, std::string>;

namespace {

// Takes a new random id each time, so a refusal can be matched to its own offer. Leaving `folder`
// out makes the offer one of a plain file.
Packet offerOf(const std::string& name, std::int64_t size, std::optional<bool> folder = std::nullopt) {
    Packet p(Kind::offer, Uuid::random());
    p.name = name;
    p.size = size;
    p.isFolder = folder;
    return p;
}

// The kind and the size are optional so that a test can leave out a field the receiver insists on.
Packet entry(const Uuid& id, std::vector<std::string> components, std::optional<bool> folder,
             std::optional<std::int64_t> size) {
    Packet p(Kind::folderEntry, id);
    p.components = std::move(components);
    p.isFolder = folder;
    p.size = size;
    return p;
}

Packet chunk(const Uuid& id, std::int64_t offset, std::size_t length) {
    Packet p(Kind::chunk, id);
    p.offset = offset;
    // 0x5A is the letter Z, which is why files received in these tests are compared with "Z".
    p.bytes = Bytes(length, 0x5A);
    return p;
}

// The test plays the peer: it hands packets to `channel` and reads the answers from `sent`. No
// queue lies between them, so an answer is there as soon as `receive` returns.
struct Peer : ::testing::Test {
    TempFolder destination;
    std::vector<Packet> sent;
    // Of the flags, the second stands for folders, the third for batches and the last for files
    // only. Declared last, the channel is destroyed before the vector its callback fills and the
    // folder it writes to.
    ToviFileChannel channel{"peer", true, true, true, false, [this](const Packet& p) { sent.push_back(p); }};

    Uuid acceptOffer(const Packet& offer) {
        channel.receive(offer);
        // Not an ASSERT, because those return without a value and this helper has to return the
        // id.
        EXPECT_EQ(channel.state().phase, Phase::offered);
        channel.accept(destination.path());
        return *offer.id;
    }
    // Compares the whole packet, so a refusal must be a bare cancel with this id and must be the
    // last thing sent.
    bool refused(const Uuid& id) const { return !sent.empty() && sent.back() == Packet(Kind::cancel, id); }
};

TEST_F(Peer, OfferFieldRules) {
    std::string wide;
    // The character takes three bytes in UTF-8, so 85 of them make 255. The name limit counts
    // bytes, not characters.
    for (int i = 0; i < 85; ++i) wide += "中";
    // Besides the length, a name may not be empty, begin with a dot, or hold separators, control
    // or format characters. A size may not be negative, and a folder must be offered with size 0.
    // Saying outright that an item is no folder counts the same as leaving the field out.
    const struct {
        Packet offer;
        bool taken;
    } cases[] = {
        {offerOf(wide, 10), true},        // 255 bytes
        {offerOf(wide + "a", 10), false}, // 256 bytes
        {offerOf(".profile", 1), false},   {offerOf("a:b", 1), false},
        {offerOf("a\\b", 1), false},       {offerOf("a/b", 1), false},
        {offerOf("tab\there", 1), false},  {offerOf("zero\u200bwidth", 1), false}, // a format character
        {offerOf("", 1), false},           {offerOf("neg", -1), false},
        {offerOf("file", 0, false), true}, {offerOf("dir", 0, true), true},
        {offerOf("dir", 1, true), false},
    };
    for (const auto& c : cases) {
        sent.clear();
        channel.receive(c.offer);
        EXPECT_EQ(channel.state().phase == Phase::offered, c.taken) << *c.offer.name;
        EXPECT_EQ(refused(*c.offer.id), !c.taken) << *c.offer.name;
        // Brings the channel back to idle. Otherwise the next offer would be refused for coming at
        // the wrong time, and its own fault would go untested.
        if (c.taken) channel.cancel("傳輸已取消");
    }
    Packet noName(Kind::offer, Uuid::random());
    noName.size = 1;
    channel.receive(noName);
    EXPECT_TRUE(refused(*noName.id));
    Packet noSize = offerOf("x", 0);
    noSize.size.reset();
    channel.receive(noSize);
    EXPECT_TRUE(refused(*noSize.id));

    // With folder support off, an offer that was taken above is refused.
    ToviFileChannel plain("peer", true, false, false, false, [this](const Packet& p) { sent.push_back(p); });
    const auto folder = offerOf("dir", 0, true);
    plain.receive(folder);
    EXPECT_TRUE(refused(*folder.id));
    EXPECT_EQ(plain.state().phase, Phase::idle);
}

TEST_F(Peer, PacketsWithoutOrWithAForeignIdAreIgnored) {
    const auto id = acceptOffer(offerOf("f.bin", 10));
    sent.clear();
    for (const auto kind : {Kind::chunk, Kind::cancel, Kind::folderEnd, Kind::saved, Kind::next}) {
        // Each kind is sent twice, first without an id and then with a random one. Offset 0 and
        // one byte make the chunk acceptable in everything but its id.
        Packet bare(kind);
        bare.offset = 0;
        bare.bytes = Bytes(1, 1);
        channel.receive(bare);
        bare.id = Uuid::random();
        channel.receive(bare);
    }
    // Foreign packets are passed over in silence; answering them with a cancel would be wrong as
    // well.
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(channel.state().phase, Phase::receiving);
    // Offset 0 is still the one expected, so none of the stray bytes were stored. These ten bytes
    // complete the file, which is saved at once.
    channel.receive(chunk(id, 0, 10));
    EXPECT_EQ(channel.state().note, "已儲存 f.bin");
}

TEST_F(Peer, ChunkRules) {
    // The offer is 200,000 bytes, more than either 131,072 or 131,073, so in the first two cases
    // the chunk limit alone decides. An empty chunk is refused too, since it would bring no
    // progress.
    const struct {
        const char* label;
        std::int64_t offset;
        std::size_t length;
        bool stored;
    } cases[] = {
        {"exactly the limit", 0, 131072, true}, {"one past the limit", 0, 131073, false},    {"empty", 0, 0, false},
        {"wrong offset", 1, 10, false},         {"past the offered size", 0, 200001, false},
    };
    for (const auto& c : cases) {
        TempFolder into;
        channel.receive(offerOf("f.bin", 200000));
        channel.accept(into.path());
        // Accepting makes the channel ask for the first bytes, so the last packet sent carries the
        // transfer's id.
        const auto transfer = sent.back().id.value();
        sent.clear();
        channel.receive(chunk(transfer, c.offset, c.length));
        if (c.stored) {
            EXPECT_EQ(channel.state().count, static_cast<std::int64_t>(c.length)) << c.label;
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(sent.back().kind, Kind::next) << c.label;
            // `next` names the offset wanted, which is the number of bytes stored so far: 131,072
            // after the first chunk.
            EXPECT_EQ(sent.back().offset, static_cast<std::int64_t>(c.length)) << c.label;
            channel.cancel("傳輸已取消");
        } else {
            EXPECT_TRUE(refused(transfer)) << c.label;
            EXPECT_EQ(channel.state().note, "檔案片段無法接收") << c.label;
        }
        // Holds on both paths: the stored chunk was cleared by the cancel, the refused one by the
        // channel itself.
        EXPECT_EQ(tree(into.path()), Map{}) << c.label;
    }
}

// Starts each test with an accepted folder offer called `top`; entries are then sent under `id`,
// with paths relative to that folder.
struct FolderPeer : Peer {
    Uuid id;
    void SetUp() override { id = acceptOffer(offerOf("top", 0, true)); }
};

TEST_F(FolderPeer, RefusedEntriesCancelWithTheEntryNote) {
    // A path needs at least one component, and each must be a plain name, wherever it stands: `..`
    // is refused at the end of a path as well as alone. A folder entry must have size 0, and both
    // the kind and the size must be given, although an offer may leave out the kind.
    const Packet bad[] = {
        entry(id, {".."}, true, 0),        entry(id, {"a", ".."}, true, 0),
        entry(id, {"."}, false, 0),        entry(id, {""}, true, 0),
        entry(id, {"a/b"}, false, 0),      entry(id, {"x:y"}, false, 0),
        entry(id, {}, false, 0),           entry(id, {"d"}, true, 1),
        entry(id, {"f"}, std::nullopt, 0), entry(id, {"f"}, false, std::nullopt),
        entry(id, {"f"}, false, -1),
    };
    for (const auto& packet : bad) {
        SCOPED_TRACE(::testing::PrintToString(packet.components.value_or(std::vector<std::string>{})));
        TempFolder into;
        channel.cancel("傳輸已取消"); // the fixture's transfer, or nothing
        channel.receive(offerOf("top", 0, true));
        channel.accept(into.path());
        const auto transfer = *sent.back().id;
        // The table's packets carry the id of the fixture's transfer, which has ended. Without the
        // new id they would be ignored as foreign instead of refused.
        auto aimed = packet;
        aimed.id = transfer;
        channel.receive(aimed);
        EXPECT_TRUE(refused(transfer));
        EXPECT_EQ(channel.state().note, "無法接收資料夾項目");
        EXPECT_EQ(tree(into.path()), Map{});
    }
}

TEST_F(FolderPeer, EntryWhileTheLastFileIsIncompleteIsRefused) {
    channel.receive(entry(id, {"f"}, false, 10));
    channel.receive(chunk(id, 0, 4));
    // `f` has 4 of its 10 bytes. A new entry now would leave a short file behind, so the whole
    // folder is given up, including what was stored.
    channel.receive(entry(id, {"g"}, false, 1));
    EXPECT_EQ(channel.state().note, "無法接收資料夾項目");
    EXPECT_EQ(tree(destination.path()), Map{});
}

TEST_F(FolderPeer, FolderEndBeforeTheLastFileIsCompleteIsRefused) {
    channel.receive(entry(id, {"f"}, false, 10));
    channel.receive(chunk(id, 0, 4));
    // The same gap as above, but met by the end marker, which has a note of its own.
    channel.receive(Packet(Kind::folderEnd, id));
    EXPECT_EQ(channel.state().note, "資料夾傳輸未完成");
    EXPECT_EQ(tree(destination.path()), Map{});
}

TEST_F(FolderPeer, RepeatedEntryAndMissingParentFailOnTheirSystemErrors) {
    // An empty file is complete without a chunk, so the channel asks for the next entry straight
    // away.
    channel.receive(entry(id, {"f"}, false, 0));
    EXPECT_EQ(sent.back(), Packet(Kind::folderNext, id));
    // Creating the same name twice fails instead of emptying or replacing the first file.
    channel.receive(entry(id, {"f"}, false, 0));
    EXPECT_EQ(channel.state().note, "已有同名的項目。");
    EXPECT_EQ(tree(destination.path()), Map{});

    // A new offer is taken after the failure, so the failed transfer has left nothing that blocks
    // the channel.
    const auto again = acceptOffer(offerOf("top", 0, true));
    // The folder `nope` was never announced. Parents are not created on demand, so a sender must
    // send each folder before what lies in it.
    channel.receive(entry(again, {"nope", "f"}, false, 0));
    EXPECT_EQ(channel.state().note, "找不到檔案或資料夾。");
    EXPECT_EQ(tree(destination.path()), Map{});
}

TEST_F(FolderPeer, EntryBelowAFileIsRefusedBySystem) {
    channel.receive(entry(id, {"f"}, false, 0));
    // `f` exists as a file, so nothing can be created below it; the note differs from the one for
    // a missing parent.
    channel.receive(entry(id, {"f", "g"}, false, 0));
    EXPECT_EQ(channel.state().note, "路徑中的項目不是資料夾。");
    EXPECT_EQ(tree(destination.path()), Map{});
}

TEST_F(FolderPeer, PathsAtTheirLimitsArrive) {
    // 1 + 3 × 255 + 252 components bytes, plus one per component: exactly 1,023.
    const std::string a(255, 'a'), b(255, 'b'), c(255, 'c'), d(251, 'd');
    // Folders are announced from the top down, because an entry whose parent does not exist yet is
    // refused.
    channel.receive(entry(id, {"t"}, true, 0));
    channel.receive(entry(id, {"t", a}, true, 0));
    channel.receive(entry(id, {"t", a, b}, true, 0));
    channel.receive(entry(id, {"t", a, b, c}, true, 0));
    channel.receive(entry(id, {"t", a, b, c, d}, false, 1));
    channel.receive(chunk(id, 0, 1));
    channel.receive(Packet(Kind::folderEnd, id));
    EXPECT_EQ(channel.state().note, "已儲存 top");
    EXPECT_EQ(readFile(destination / "top" / "t" / a / b / c / d), "Z");
}

TEST_F(FolderPeer, SavedIsSentOnlyAfterFolderEnd) {
    channel.receive(entry(id, {"f"}, false, 1));
    channel.receive(chunk(id, 0, 1));
    // With its last byte in, the file is finished, but the receiver cannot know whether more
    // entries follow, so it asks for the next one and does not report success.
    EXPECT_EQ(sent.back(), Packet(Kind::folderNext, id));
    // Until the end marker arrives, the folder is not visible under its final name.
    EXPECT_EQ(tree(destination.path()).count("top"), 0u);
    channel.receive(Packet(Kind::folderEnd, id));
    EXPECT_EQ(sent.back(), Packet(Kind::saved, id));
    EXPECT_EQ(tree(destination.path()), (Map{{"top", "dir"}, {"top/f", "Z"}}));
}

// The offering end against a receiver that asks out of step.
struct SenderPeer : ::testing::Test {
    TempFolder source;
    std::vector<Packet> sent;
    ToviFileChannel channel{"peer", true, true, true, false, [this](const Packet& p) { sent.push_back(p); }};

    // The channel chooses the id itself, so it is read back from the offer it sent.
    Uuid offer(const fs::path& item) {
        channel.offer(item);
        EXPECT_EQ(sent.back().kind, Kind::offer);
        return *sent.back().id;
    }
    // The offset may be left out, to play a receiver that sends an incomplete request.
    Packet next(const Uuid& id, std::optional<std::int64_t> offset) {
        Packet p(Kind::next, id);
        p.offset = offset;
        return p;
    }
};

TEST_F(SenderPeer, NextOutOfStepCancelsWithProgressNote) {
    writeFile(source / "f.bin", patterned(300000));
    // Offset 0 is due at the start, so both a missing offset and 5 are out of step. Each ends its
    // transfer, and the same file can be offered again.
    for (const auto bad : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{5}}) {
        const auto id = offer(source / "f.bin");
        channel.receive(next(id, bad));
        EXPECT_EQ(channel.state().note, "傳輸進度不一致");
        EXPECT_EQ(sent.back(), Packet(Kind::cancel, id));
    }
    const auto id = offer(source / "f.bin");
    channel.receive(next(id, 0));
    EXPECT_EQ(sent.back().kind, Kind::chunk);
    // The offset now due is the end of the first chunk. Chunks are not sent again, so a repeat
    // counts as an error.
    channel.receive(next(id, 0)); // repeats the previous offset
    EXPECT_EQ(channel.state().note, "傳輸進度不一致");
}

TEST_F(SenderPeer, NextAfterTheLastByteCancels) {
    writeFile(source / "f.bin", "abc");
    const auto id = offer(source / "f.bin");
    channel.receive(next(id, 0));
    // 3 is the right position after "abc", but no bytes are left to ask for; `saved` is the answer
    // due at this point.
    channel.receive(next(id, 3));
    EXPECT_EQ(channel.state().note, "傳輸進度不一致");
}

TEST_F(SenderPeer, SavedForAFolderBeforeFolderEndIsIgnored) {
    writeFile(source / "box/f", "");
    const auto id = offer(source / "box");
    // The sender lists a folder one entry at a time, each on request. `f` is empty, so no chunks
    // come between its entry and the next request.
    channel.receive(Packet(Kind::folderNext, id));
    ASSERT_EQ(sent.back().kind, Kind::folderEntry);
    // Too early, as entries may still follow. It must not end the transfer as a success, and it is
    // passed over instead of cancelling.
    channel.receive(Packet(Kind::saved, id));
    EXPECT_EQ(channel.state().phase, Phase::sending);
    channel.receive(Packet(Kind::folderNext, id));
    EXPECT_EQ(sent.back(), Packet(Kind::folderEnd, id));
    // The listing is over and only `saved` is still due, so this request is out of step and ends
    // the transfer.
    channel.receive(Packet(Kind::folderNext, id)); // after folderEnd
    EXPECT_EQ(channel.state().note, "資料夾進度不一致");
}

TEST_F(SenderPeer, TreeDeeperThan256LevelsFailsAtLevel257) {
    fs::path deep = source / "deep";
    // Makes 257 folders, each inside the last, below the offered one: one level more than can be
    // sent.
    for (int i = 0; i < 257; ++i) deep /= "d";
    fs::create_directories(deep);
    const auto id = offer(source / "deep");
    int entries = 0;
    // The bound of 300 lies above the 257 levels and only keeps the test from running on if the
    // channel never stops.
    for (int i = 0; i < 300 && channel.state().phase != Phase::idle; ++i) {
        channel.receive(Packet(Kind::folderNext, id));
        // On the failing request the last packet is no entry, so that round is not counted.
        if (sent.back().kind == Kind::folderEntry) ++entries;
    }
    // The offer is accepted although the tree is too deep; 256 levels are sent, and the failure
    // comes at the request that reaches the next.
    EXPECT_EQ(entries, 256);
    EXPECT_EQ(channel.state().note, "檔案名稱無效，無法傳送。");
}

// Batches offered by a peer that does not keep to the rules.
struct BatchPeer : Peer {
    std::vector<ToviFileBatchItem> items{{Uuid::random(), "one", 1, false}, {Uuid::random(), "two", 1, false}};
    // A well-formed start of a batch: the offer repeats the first item's id, name and size, uses
    // that id as the batch id, and carries the full list.
    Packet first() const {
        Packet p(Kind::offer, items[0].id);
        p.name = items[0].name;
        p.size = items[0].size;
        p.batchID = items[0].id;
        p.items = items;
        return p;
    }
    // The second item's offer names the same batch but brings no list, since the receiver keeps
    // the one it accepted.
    Packet later() const {
        Packet p(Kind::offer, items[1].id);
        p.name = items[1].name;
        p.size = items[1].size;
        p.batchID = items[0].id;
        return p;
    }
};

TEST_F(BatchPeer, FirstOfferRules) {
    // Six copies of a good offer, each then spoiled in one way: no batch id, a batch id that is
    // not the first item's, a list of one, a listed size of 2 where the offer says 1, the same
    // name twice, and the same name in two spellings.
    std::vector<Packet> bad(6, first());
    bad[0].batchID.reset();
    bad[1].batchID = Uuid::random();
    bad[2].items->pop_back(); // one item is no batch
    bad[3].items->at(0).size = 2;
    bad[4].items->at(1).name = "one";
    bad[5].items->at(1).name = "e\u0301"; // canonically "é"
    bad[5].items->at(0).name = "\u00e9";
    // The offer has to follow the changed first item, or it would be refused for not matching its
    // list and the two spellings would go untested.
    bad[5].name = "\u00e9";
    for (const auto& offer : bad) {
        sent.clear();
        channel.receive(offer);
        EXPECT_TRUE(refused(*offer.id));
        EXPECT_EQ(channel.state().phase, Phase::idle);
    }
    ToviFileChannel noBatches("peer", true, true, false, false, [this](const Packet& p) { sent.push_back(p); });
    noBatches.receive(first());
    EXPECT_TRUE(refused(items[0].id));
    auto folders = items;
    // Only the second item is a folder. The offer for the first, a plain file, is already refused,
    // because the whole list is checked at the start.
    folders[1] = {folders[1].id, "dir", 0, true};
    ToviFileChannel noFolders("peer", true, false, true, false, [this](const Packet& p) { sent.push_back(p); });
    auto withFolder = first();
    withFolder.items = folders;
    noFolders.receive(withFolder);
    EXPECT_TRUE(refused(items[0].id));
}

TEST_F(BatchPeer, LaterOffersMustMatchTheList) {
    // Runs a batch up to the gap between its items, then hands over `next` and returns what is on
    // the disk.
    const auto run = [&](const Packet& next, const TempFolder& into) {
        channel.receive(first());
        channel.accept(into.path());
        // Item one is a single byte, so this chunk completes it.
        channel.receive(chunk(items[0].id, 0, 1));
        EXPECT_EQ(channel.state().phase, Phase::awaitingNextItem);
        // An offer whose id is not the awaited item's is refused on its own, and the batch goes on
        // waiting.
        const auto unrelated = offerOf("other", 1);
        channel.receive(unrelated);
        EXPECT_TRUE(refused(*unrelated.id));
        EXPECT_EQ(channel.state().phase, Phase::awaitingNextItem);
        channel.receive(next);
        return tree(into.path());
    };
    // All three variants carry the awaited item's id but differ from what was agreed: another
    // name, a list where none belongs, another batch id. That ends the batch, unlike the unrelated
    // offer above.
    auto wrongName = later();
    wrongName.name = "three";
    auto withItems = later();
    withItems.items = items;
    auto wrongBatch = later();
    wrongBatch.batchID = Uuid::random();
    for (const auto& next : {wrongName, withItems, wrongBatch}) {
        TempFolder into;
        // Item one was saved before the mismatch and stays; the batch is not undone.
        EXPECT_EQ(run(next, into), (Map{{"one", "Z"}}));
        EXPECT_TRUE(refused(items[1].id));
        EXPECT_EQ(channel.state().note, "項目與傳送清單不符（先前已儲存 1 項）");
        EXPECT_EQ(channel.state().phase, Phase::idle);
    }
    TempFolder into;
    run(later(), into);
    EXPECT_EQ(channel.state().phase, Phase::receiving); // accepted at once into the batch's folder
    channel.receive(chunk(items[1].id, 0, 1));
    // When the last item is in, the note gives the size of the batch and not the name of a single
    // file.
    EXPECT_EQ(channel.state().note, "已儲存全部 2 項");
    EXPECT_EQ(tree(into.path()), (Map{{"one", "Z"}, {"two", "Z"}}));
}

} // namespace
