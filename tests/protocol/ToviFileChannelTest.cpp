// Complete transfers between two channels: a file, an empty file, a folder tree and batches, with
// the disk checked after each: the finished item and nothing else (no staging folder left).
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include "support/FileChannelPair.h"
#include "tovi/core/StreamMessage.h"

using namespace tovi;
using namespace tovi::testing;
using Phase = ToviFileChannel::Phase;
using Kind = ToviFileChannelPacket::Kind;

namespace {

// Drives file transfers between two channels in one process and checks the folders on disk, the
// notes and phases both ends publish, and the packets sent. In the fixture, channel a offers from
// one temporary folder and channel b accepts into another, while pumping the pair moves the
// packets along. Members are destroyed in reverse order, so the channels go before the folders
// they work on. The TransferWiring tests build their channels by hand instead, because what they
// examine is the delivery itself: direct calls, whole framed messages, or one message at a time
// through queues.
struct Transfer : ::testing::Test {
    TempFolder source;
    TempFolder destination;
    ChannelPair pair;

    // Offers, lets b accept into the destination, runs to the end.
    void run(const std::vector<fs::path>& items) {
        // Nothing can be accepted until the offer has reached b, hence the pump before the checks
        // and a second one after accept. A failed ASSERT leaves only this helper, so the calling
        // test still goes on with its own lines.
        pair.a.offer(items);
        ASSERT_TRUE(pair.pump());
        ASSERT_EQ(pair.b.state().phase, Phase::offered);
        ASSERT_TRUE(pair.b.offeredID().has_value());
        pair.b.accept(destination.path());
        ASSERT_TRUE(pair.pump());
    }
};

TEST_F(Transfer, FileArrivesWholeInChunksOfAtMost128KiB) {
    // 3 * 131072 + 17 = 393,233 bytes: three full chunks and a last one of 17 bytes, which gives
    // the four chunks expected below. A size that is an exact multiple would not exercise the
    // short last chunk.
    const auto content = patterned(3 * 131072 + 17);
    writeFile(source / "report.pdf", content);
    std::size_t chunks = 0;
    // The filter sees the packets on their way. It counts and measures the chunks and hands every
    // packet back unchanged, so the transfer runs as it would without it.
    pair.filter = [&](const ToviFileChannel&, ToviFileChannelPacket p) -> std::optional<ToviFileChannelPacket> {
        if (p.kind == Kind::chunk) {
            ++chunks;
            EXPECT_LE(p.bytes->size(), 131072u);
        }
        return p;
    };
    run({source / "report.pdf"});
    EXPECT_EQ(chunks, 4u);
    // The whole map is compared, not just the one file, so a leftover entry in the destination
    // fails the test as well.
    EXPECT_EQ(tree(destination.path()), (std::map<std::string, std::string>{{"report.pdf", content}}));
    EXPECT_EQ(pair.b.state().note, "已儲存 report.pdf");
    EXPECT_EQ(pair.a.state().note, "對方已收到檔案");
    // Going back to idle does not clear the published name and byte count: both ends still
    // describe the finished item.
    for (auto* channel : {&pair.a, &pair.b}) {
        EXPECT_EQ(channel->state().phase, Phase::idle);
        EXPECT_EQ(channel->state().name, "report.pdf");
        EXPECT_EQ(channel->state().count, static_cast<std::int64_t>(content.size()));
    }
}

TEST_F(Transfer, EmptyFileIsSavedRightAfterAcceptWithoutARequest) {
    writeFile(source / "empty.txt", "");
    run({source / "empty.txt"});
    EXPECT_EQ(tree(destination.path()), (std::map<std::string, std::string>{{"empty.txt", ""}}));
    // A next packet asks for data. With zero bytes to fetch b must save at once, so not a single
    // one may appear among the kinds it sent.
    EXPECT_EQ(std::count(pair.sentByB.begin(), pair.sentByB.end(), Kind::next), 0);
    EXPECT_EQ(pair.a.state().note, "對方已收到檔案");
}

TEST_F(Transfer, FolderTreeArrivesWithHiddenEntriesEmptyFoldersAndEmptyFiles) {
    // 200,000 bytes need two chunks (131,072 + 68,928), so the deepest file also checks that data
    // inside a folder is split and joined correctly.
    const auto big = patterned(200000, 3);
    writeFile(source / "album/.hidden", "secret");
    writeFile(source / "album/a/b/deep.bin", big);
    writeFile(source / "album/a/empty", "");
    fs::create_directories(source / "album/nothing");
    // Makes two folders at once, .config and x inside it, and the expected tree lists both. Names
    // with a leading dot are fine below the offered folder, although the name rules refuse them
    // for the offered item itself.
    fs::create_directories(source / "album/.config/x");
    run({source / "album"});
    EXPECT_EQ(tree(destination.path()), (std::map<std::string, std::string>{{"album", "dir"},
                                                                            {"album/.hidden", "secret"},
                                                                            {"album/a", "dir"},
                                                                            {"album/a/b", "dir"},
                                                                            {"album/a/b/deep.bin", big},
                                                                            {"album/a/empty", ""},
                                                                            {"album/nothing", "dir"},
                                                                            {"album/.config", "dir"},
                                                                            {"album/.config/x", "dir"}}));
    EXPECT_EQ(pair.b.state().note, "已儲存 album");
    EXPECT_EQ(pair.a.state().note, "對方已收到檔案");
}

TEST_F(Transfer, EmptyFolderIsOfferFolderNextFolderEndSaved) {
    fs::create_directories(source / "void");
    run({source / "void"});
    EXPECT_EQ(tree(destination.path()), (std::map<std::string, std::string>{{"void", "dir"}}));
    // Both lists are compared in full, so order and number matter. After the offer, b accepts by
    // asking with folderNext, a has no entry to give and answers folderEnd, and b reports saved.
    EXPECT_EQ(pair.sentByA, (std::vector<Kind>{Kind::offer, Kind::folderEnd}));
    EXPECT_EQ(pair.sentByB, (std::vector<Kind>{Kind::folderNext, Kind::saved}));
}

TEST_F(Transfer, BatchIsAcceptedOnceAndLaterItemsFollowAutomatically) {
    writeFile(source / "one.txt", "1");
    writeFile(source / "dir/two.txt", "22");
    // 140,000 bytes take two chunks (131,072 + 8,928), so the batch mixes a tiny file, a folder
    // and a file that needs more than one request.
    writeFile(source / "three.txt", patterned(140000));
    // run accepts a single time. The other two items can only reach the disk if b takes them under
    // that first acceptance.
    run({source / "one.txt", source / "dir", source / "three.txt"});
    EXPECT_EQ(tree(destination.path()),
              (std::map<std::string, std::string>{
                  {"one.txt", "1"}, {"dir", "dir"}, {"dir/two.txt", "22"}, {"three.txt", patterned(140000)}}));
    EXPECT_EQ(pair.b.state().note, "已儲存全部 3 項");
    EXPECT_EQ(pair.a.state().note, "對方已收到全部 3 項");
    // The list of a finished batch is cleared, so b does not go on showing its items once it is
    // idle.
    EXPECT_TRUE(pair.b.state().batchItems.empty());
    // One acceptance does not mean one offer: each of the three items is still announced by its
    // own offer packet.
    EXPECT_EQ(std::count(pair.sentByA.begin(), pair.sentByA.end(), Kind::offer), 3);
}

TEST_F(Transfer, BatchProgressIsPublishedBetweenItems) {
    writeFile(source / "one.txt", "1");
    writeFile(source / "two.txt", "2");
    // offer also takes a single path, so the list is spelled out as a vector here.
    pair.a.offer(std::vector<fs::path>{source / "one.txt", source / "two.txt"});
    ASSERT_TRUE(pair.pump());
    ASSERT_EQ(pair.b.state().batchItems.size(), 2u);
    EXPECT_EQ(pair.b.state().batchItems[1].name, "two.txt");
    // The item on offer is not counted among the remaining ones: two files offered, one of them
    // current, leaves 1.
    EXPECT_EQ(pair.a.state().remainingFiles, 1u);
    pair.b.accept(destination.path());
    // A plain pump would run through to the end of the batch. Stopping in this phase shows the gap
    // between two items, where the first file is already in place and nothing of the second is
    // visible yet.
    ASSERT_TRUE(pair.pumpUntil([&] { return pair.b.state().phase == Phase::awaitingNextItem; }));
    // The index counts from zero and has already moved on: 1 is the second item, the one b is
    // waiting for.
    EXPECT_EQ(pair.b.state().batchIndex, 1u);
    EXPECT_EQ(tree(destination.path()), (std::map<std::string, std::string>{{"one.txt", "1"}}));
    ASSERT_TRUE(pair.pump());
    EXPECT_EQ(pair.b.state().note, "已儲存全部 2 項");
}

TEST_F(Transfer, SameNamesFromTwoFoldersTravelAsSeparateOffers) {
    writeFile(source / "x/notes.txt", "first");
    writeFile(source / "y/notes.txt", "second");
    TempFolder other;
    pair.a.offer(std::vector<fs::path>{source / "x/notes.txt", source / "y/notes.txt"});
    ASSERT_TRUE(pair.pump());
    // A batch may not hold the same name twice, so no list is sent and b sees an ordinary single
    // offer.
    EXPECT_TRUE(pair.b.state().batchItems.empty());
    pair.b.accept(destination.path());
    ASSERT_TRUE(pair.pump());
    // Checked before the second acceptance, so the first file is known to be complete while the
    // other offer is still waiting.
    EXPECT_EQ(readFile(destination / "notes.txt"), "first");
    ASSERT_EQ(pair.b.state().phase, Phase::offered); // the second needs its own acceptance
    // Accepting into another folder keeps the two equal names apart, and the checks after it prove
    // that the second file went there and left the first one untouched.
    pair.b.accept(other.path());
    ASSERT_TRUE(pair.pump());
    EXPECT_EQ(readFile(destination / "notes.txt"), "first");
    EXPECT_EQ(readFile(other / "notes.txt"), "second");
    EXPECT_EQ(pair.a.state().note, "對方已收到檔案");
}

TEST_F(Transfer, WithoutBatchSupportItemsQueueAsSingleOffers) {
    // A pair of its own replaces the fixture's, since batch support is settled when the channels
    // are built.
    ChannelPair plain(true, true, false);
    writeFile(source / "p.txt", "p");
    writeFile(source / "q.txt", "q");
    plain.a.offer(std::vector<fs::path>{source / "p.txt", source / "q.txt"});
    ASSERT_TRUE(plain.pump());
    EXPECT_TRUE(plain.a.state().batchItems.empty());
    // The queue is still counted without a batch list: p.txt is on offer and q.txt remains.
    EXPECT_EQ(plain.a.state().remainingFiles, 1u);
    plain.b.accept(destination.path());
    ASSERT_TRUE(plain.pump());
    // The second accept is needed because q.txt arrives as a fresh offer. Without it the channel
    // would stay in the offered phase and the tree would lack the file.
    plain.b.accept(destination.path());
    ASSERT_TRUE(plain.pump());
    EXPECT_EQ(tree(destination.path()), (std::map<std::string, std::string>{{"p.txt", "p"}, {"q.txt", "q"}}));
}

TEST_F(Transfer, HugeBatchListIsDroppedAndItemsTravelOneByOne) {
    // About 3,300 items of long names make the first offer's JSON larger than 1 MiB.
    std::vector<fs::path> items;
    for (int i = 0; i < 3300; ++i) {
        // Starting at 10000 keeps every number at five digits, so the names are distinct and each
        // is 245 bytes long, within the 255-byte limit. The names alone come to 3,300 * 245 =
        // 808,500 bytes. The 36-character ids add 118,800, and the JSON around each item takes the
        // list past 1,048,576.
        const auto path = source / (std::to_string(10000 + i) + std::string(240, 'n'));
        writeFile(path, "");
        items.push_back(path);
    }
    std::optional<ToviFileChannelPacket> first;
    pair.filter = [&](const ToviFileChannel&, ToviFileChannelPacket p) -> std::optional<ToviFileChannelPacket> {
        // Only the first offer is kept, because that is the packet that would have carried the
        // list.
        if (!first && p.kind == Kind::offer) first = p;
        return p;
    };
    pair.a.offer(items);
    ASSERT_TRUE(pair.pump());
    ASSERT_TRUE(first.has_value());
    // The list and the batch id have to go together: an offer that kept only the id would announce
    // a batch whose items b never learns.
    EXPECT_FALSE(first->items.has_value());
    EXPECT_FALSE(first->batchID.has_value());
    EXPECT_TRUE(pair.a.state().batchItems.empty());
    // 3,300 items less the one on offer. Nothing is accepted here, so the queue stays at that
    // point.
    EXPECT_EQ(pair.a.state().remainingFiles, 3299u);
    EXPECT_EQ(pair.b.state().phase, Phase::offered);
}

TEST_F(Transfer, ChangeHandlerRunsWhenPublishedStateChanges) {
    writeFile(source / "f.txt", "x");
    int changes = 0;
    pair.a.setChangeHandler([&] { ++changes; });
    pair.a.offer(source / "f.txt");
    // The handler has run by the time offer returns, before any packet is pumped, and exactly once
    // for the whole change.
    EXPECT_EQ(changes, 1);
    pair.a.offer(source / "f.txt"); // ignored while busy: nothing changes
    EXPECT_EQ(changes, 1);
    pair.pump();
    pair.b.accept(destination.path());
    pair.pump();
    // A lower bound only: one change came from the offer and the accepted transfer must add at
    // least two more, but the exact number of progress steps is not fixed.
    EXPECT_GE(changes, 3);
}

TEST(TransferWiring, DirectlyWiredPeersDoNotRecurse) {
    // Each send closure calls the other channel's receive at once; re-entry is queued.
    TempFolder source;
    TempFolder destination;
    // Fifty chunks make fifty rounds of request and answer. If each were handled inside the call
    // before it, the stack would grow with the size of the file.
    const auto content = patterned(50 * 131072);
    writeFile(source / "big.bin", content);
    std::unique_ptr<ToviFileChannel> a;
    std::unique_ptr<ToviFileChannel> b;
    // The closures hold the two pointers by reference, so a can be built while b is still null.
    // Nothing may be sent before both are assigned.
    a = std::make_unique<ToviFileChannel>("b", true, true, true, false, [&](const auto& p) { b->receive(p); });
    b = std::make_unique<ToviFileChannel>("a", true, true, true, false, [&](const auto& p) { a->receive(p); });
    a->offer(source / "big.bin");
    // With direct delivery the whole transfer happens inside this call, which is why the results
    // can be checked on the next line without pumping.
    b->accept(destination.path());
    EXPECT_EQ(b->state().note, "已儲存 big.bin");
    EXPECT_EQ(readFile(destination / "big.bin"), content);
}

TEST(TransferWiring, WholeMessagesCarryTheSameBytesWithEachChunkMadeAhead) {
    // The offering end hands whole messages and makes the next chunk while it waits; what goes
    // out is what the packets themselves encode, and the peer stores the file and a folder whole.
    TempFolder source;
    TempFolder destination;
    const auto content = patterned(3 * 131072 + 1000);
    writeFile(source / "big.bin", content);
    std::filesystem::create_directories(source / "dir" / "sub");
    writeFile(source / "dir" / "a.bin", patterned(131072 + 5));
    writeFile(source / "dir" / "sub" / "b.bin", patterned(2 * 131072));
    std::unique_ptr<ToviFileChannel> a;
    std::unique_ptr<ToviFileChannel> b;
    std::size_t messages = 0, chunks = 0, undecoded = 0;
    // Once a message send is set, everything a sends must take that route. A packet that came
    // through this closure would fail the test.
    a = std::make_unique<ToviFileChannel>("b", true, true, true, false, [](const auto&) { FAIL() << "packet send"; });
    a->setMessageSend(
        [&](Bytes message) {
            // The header is checked against the fixed clock value and the real body length, then
            // the body is decoded and encoded again. Equal bytes show that a chunk made ahead is
            // the same as one made on the spot. A failed ASSERT leaves only the closure, so that
            // message never reaches b.
            const auto header = StreamMessage::parseHeader(ByteView(message).first(StreamMessage::headerLength));
            ASSERT_TRUE(header);
            EXPECT_EQ(header->kind, StreamMessageKind::toviFile);
            EXPECT_EQ(header->timestamp, 42.0);
            const auto body = ByteView(message).subspan(StreamMessage::headerLength);
            ASSERT_EQ(header->payloadLength, body.size());
            auto packet = ToviFileChannelPacket::decode(body);
            ASSERT_TRUE(packet);
            EXPECT_EQ(packet->message(42.0), message) << "the bytes the packet itself encodes";
            ++messages;
            if (packet->kind == ToviFileChannelPacket::Kind::chunk) ++chunks;
            // The peer takes each chunk with its bytes still undecoded.
            auto incoming = ToviFileChannelPacket::Incoming::view(body);
            ASSERT_TRUE(incoming);
            if (incoming->undecoded()) {
                EXPECT_EQ(packet->kind, ToviFileChannelPacket::Kind::chunk);
                ++undecoded;
            }
            b->receive(*incoming);
        },
        [] { return 42.0; });
    b = std::make_unique<ToviFileChannel>("a", true, true, true, false, [&](const auto& p) { a->receive(p); });
    a->offer(source / "big.bin");
    b->accept(destination.path());
    EXPECT_EQ(b->state().note, "已儲存 big.bin");
    EXPECT_EQ(readFile(destination / "big.bin"), content);
    // Counted before the folder is offered, since the counters keep running. 3 * 131072 + 1000
    // bytes make four chunks, and the last one, of only 1,000 bytes, must also arrive undecoded.
    EXPECT_EQ(chunks, 4u);
    EXPECT_EQ(undecoded, 4u) << "every chunk of the file";

    // The same two channels are used again, so the first transfer must have left both ready for
    // another. The folder's files add a short chunk of 5 bytes and a file that ends exactly on a
    // chunk boundary.
    a->offer(source / "dir");
    b->accept(destination.path());
    EXPECT_EQ(b->state().note, "已儲存 dir");
    EXPECT_EQ(readFile(destination / "dir" / "a.bin"), patterned(131072 + 5));
    EXPECT_EQ(readFile(destination / "dir" / "sub" / "b.bin"), patterned(2 * 131072));
    EXPECT_GT(messages, chunks);
}

TEST(TransferWiring, ChunkTextThatIsNoBase64CancelsAndLeavesNothing) {
    // A bad symbol is found only after the next chunk was asked for; a text of the wrong length
    // is refused before. Either way the transfer ends and the partial file is gone. Messages
    // arrive one at a time, as from a connection.
    struct Case {
        const char* name;
        std::function<void(std::string&)> spoil; // the chunk's Base64 text
        bool askedPast;
    };
    // A full chunk of 131,072 bytes is 174,764 Base64 characters. Replacing one keeps that length,
    // so only decoding shows the damage. Erasing one leaves 174,763, which is no multiple of four
    // and can be refused from the length alone.
    const std::vector<Case> cases = {
        {"bad symbol", [](std::string& t) { t[100] = '!'; }, true},
        {"length no multiple of four", [](std::string& t) { t.erase(100, 1); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder source;
        TempFolder destination;
        writeFile(source / "big.bin", patterned(3 * 131072));
        // The queues stand in for the connection: sending only appends, so neither channel is
        // called from within the other.
        std::deque<std::string> toB;
        std::deque<ToviFileChannelPacket> toA;
        std::vector<std::int64_t> asked;
        ToviFileChannel a("b", true, true, true, false, [](const auto&) {});
        a.setMessageSend(
            [&](Bytes message) {
                std::string body(message.begin() + StreamMessage::headerLength, message.end());
                // Picks the second of the three chunks, so a good one is already on disk when the
                // damage arrives. Base64 has no quotation marks, so the searches cannot match
                // inside the data and the next quote ends the text. The 9 is the length of the
                // key, colon and opening quote.
                if (body.find("\"offset\":131072") != std::string::npos && body.find("\"chunk\"") != std::string::npos) {
                    const auto at = body.find("\"bytes\":\"") + 9;
                    const auto end = body.find('"', at);
                    std::string text = body.substr(at, end - at);
                    c.spoil(text);
                    body = body.substr(0, at) + text + body.substr(end);
                }
                toB.push_back(std::move(body));
            },
            nullptr);
        ToviFileChannel b("a", true, true, true, false, [&](const ToviFileChannelPacket& p) {
            if (p.kind == Kind::next) asked.push_back(*p.offset);
            toA.push_back(p);
        });
        a.offer(source / "big.bin");
        // At most one message goes each way per step, and the bound ends an exchange that would
        // never fall quiet.
        for (int step = 0; step < 100 && (!toA.empty() || !toB.empty()); ++step) {
            if (!toB.empty()) {
                auto incoming = ToviFileChannelPacket::Incoming::read(Bytes(toB.front().begin(), toB.front().end()));
                toB.pop_front();
                ASSERT_TRUE(incoming);
                b.receive(*incoming);
                if (b.offeredID()) b.accept(destination.path());
            }
            if (!toA.empty()) {
                a.receive(toA.front());
                toA.pop_front();
            }
        }
        EXPECT_EQ(b.state().note, "檔案片段無法接收");
        EXPECT_EQ(a.state().note, "傳輸已取消");
        EXPECT_EQ(a.state().phase, Phase::idle);
        // The damaged chunk starts at 131,072, so a request for 262,144 means b asked for the next
        // one before it had decoded this one. That is expected once for the bad symbol and not at
        // all for the wrong length.
        EXPECT_EQ(std::count(asked.begin(), asked.end(), 2 * 131072), c.askedPast ? 1 : 0);
        EXPECT_TRUE(tree(destination.path()).empty()) << "no partial file, no staging folder";
    }
}

// A chunk the disk refuses (here: past the process's file-size limit) ends the transfer on both
// ends with the system's text, and nothing of the file stays.
TEST_F(Transfer, AChunkTheDiskRefusesCancelsAndLeavesNothing) {
    const auto content = patterned(6 * 131072);
    writeFile(source / "big.bin", content);
    rlimit before{};
    // The source file is already written by now; the limit covers the whole process and would stop
    // that write too.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default this signal ends the process when a write goes past the limit. Ignored, it lets
    // the write fail with EFBIG, the error the channel has to report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // 393,221 bytes: three chunks fit and the fourth has room for only 5 bytes, so the failure
    // comes in the middle of a chunk. Only the soft limit is lowered, so it can be raised again
    // afterwards.
    small.rlim_cur = 3 * 131072 + 5;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // A failed ASSERT inside run returns here and not out of the test, so the limit and the signal
    // handler are put back either way.
    run({source / "big.bin"});
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(pair.b.state().phase, Phase::idle);
    EXPECT_EQ(pair.b.state().note, ToviFileError::posix(EFBIG).description());
    EXPECT_EQ(pair.a.state().phase, Phase::idle);
    EXPECT_EQ(pair.a.state().note, "傳輸已取消");
    EXPECT_LT(pair.b.state().count, static_cast<std::int64_t>(content.size()));
    EXPECT_TRUE(tree(destination.path()).empty()) << "no partial file, no staging folder";
}

} // namespace
