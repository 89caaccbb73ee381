// The file panel's model over a receiving channel: a folder chosen for an offer is used only for
// that very offer, while it still waits; one withdrawn or replaced while the picker was open
// leaves the channel untouched. Names from the peer are shown cleaned; the chat's draft rules
// count UTF-8 bytes.

#include <gtest/gtest.h>

#include <QUrl>

#include <filesystem>

#include "screens/files/FilePanelModel.h"

namespace tovi {
namespace {

using Packet = ToviFileChannelPacket;
using Kind = ToviFilePacketKind;

Packet offer(Uuid id, const std::string& name) {
    Packet packet(Kind::offer, id);
    packet.name = name;
    packet.size = 12;
    return packet;
}

TEST(FilePanelModelTest, AFolderIsUsedOnlyForTheOfferThePersonSetOutToAccept) {
    const auto folder = std::filesystem::temp_directory_path() / ("tovi-file-panel-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto url = QUrl::fromLocalFile(QString::fromStdString(folder.string()));
    std::vector<Packet> sent;
    auto channel = std::make_shared<ToviFileChannel>("Studio", false, true, true, true,
                                                     [&](const Packet& p) { sent.push_back(p); });
    FilePanelModel model;
    model.setChannel(channel);
    int changes = 0;
    QObject::connect(&model, &FilePanelModel::changed, [&] { ++changes; });

    const auto first = Uuid::random(), second = Uuid::random();
    channel->receive(offer(first, "first.txt"));
    EXPECT_EQ(model.phase(), "offered");
    EXPECT_EQ(model.itemLine(), "first.txt · 12 bytes");
    EXPECT_GT(changes, 0) << "the channel's changes reach the panel";

    // The Mac withdraws its offer and makes another while the picker is open.
    model.beginAccept();
    channel->receive(Packet(Kind::cancel, first));
    channel->receive(offer(second, "second.txt"));
    model.acceptInto(url);
    EXPECT_EQ(model.phase(), "offered") << "the folder was chosen for another offer";
    EXPECT_TRUE(sent.empty());

    model.beginAccept();
    model.acceptInto(url);
    EXPECT_EQ(model.phase(), "receiving");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().kind, Kind::next);
    EXPECT_EQ(sent.back().id, second);

    model.cancel();
    EXPECT_EQ(model.phase(), "idle");
    EXPECT_EQ(model.note(), "傳輸已取消");
    EXPECT_EQ(sent.back().kind, Kind::cancel);
    std::filesystem::remove_all(folder);
}

TEST(FilePanelModelTest, NamesFromThePeerAreShownAsOneCleanLineAndTheBatchKeepsItsKinds) {
    auto channel = std::make_shared<ToviFileChannel>("Studio\u2028Mac", false, true, true, true, [](const Packet&) {});
    FilePanelModel model;
    model.setChannel(channel);
    EXPECT_EQ(model.title(), "檔案傳輸 · Studio Mac");
    // The channel takes names with line separators and private-use characters; they show as one line.
    channel->receive(offer(Uuid::random(), "report\u2028final\uE000.txt"));
    EXPECT_EQ(model.name(), "report final.txt");
    EXPECT_EQ(model.itemLine(), "report final.txt · 12 bytes");
    channel->receive(Packet(Kind::cancel, *channel->offeredID()));

    Packet batch = offer(Uuid::random(), "album");
    batch.size = 0;
    batch.isFolder = true;
    batch.batchID = batch.id;
    batch.items = std::vector<ToviFileBatchItem>{{*batch.id, "album", 0, true}, {Uuid::random(), "a \u3000 b.txt", 5, false}};
    channel->receive(batch);
    ASSERT_EQ(model.phase(), "offered");
    const auto items = model.batchItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].toMap()["name"].toString(), "album");
    EXPECT_TRUE(items[0].toMap()["folder"].toBool());
    EXPECT_EQ(items[1].toMap()["name"].toString(), "a b.txt");
    EXPECT_FALSE(items[1].toMap()["folder"].toBool());
    EXPECT_EQ(model.batchLine(), "本批共 2 項");
    EXPECT_EQ(model.call(), nullptr) << "a channel without a call factory makes no call";
}

TEST(FilePanelModelTest, AChatDraftIsMeasuredInUTF8BytesAndMustNotBeBlank) {
    const struct {
        QString draft;
        bool tooLong, sendable;
    } cases[] = {
        {QString(4096, QChar('a')), false, true},
        {QString(4097, QChar('a')), true, false},
        {QString(1365, QChar(0x8A9E)), false, true}, // 4095 bytes
        {QString(1366, QChar(0x8A9E)), true, false}, // 4098 bytes, 1366 characters
        {"  \n\t ", false, false},
        {"", false, false},
        {" 你好 ", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FilePanelModel::chatTooLong(c.draft), c.tooLong) << c.draft.size();
        EXPECT_EQ(FilePanelModel::chatSendable(c.draft), c.sendable) << c.draft.size();
    }
}

} // namespace
} // namespace tovi
