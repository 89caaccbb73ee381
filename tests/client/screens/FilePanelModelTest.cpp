// The file panel's model over a receiving channel: a folder chosen for an offer is used only for
// that very offer, while it still waits; one withdrawn or replaced while the picker was open
// leaves the channel untouched.

#include <gtest/gtest.h>

#include <QUrl>

#include <filesystem>

#include "screens/FilePanelModel.h"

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

} // namespace
} // namespace tovi
