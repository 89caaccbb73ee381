// Clipboard sharing's state machine on virtual time over a fake clipboard: the receipt decides
// what the note says, sends the Mac would refuse (rate, length) are reported as not sent and
// never made, view-only sessions send and claim nothing, and the picture redraw keeps its sizes
// in pixels.

#include <gtest/gtest.h>

#include <fstream>

#include <filesystem>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include "clipboard/ClipboardPicture.h"
#include "clipboard/ClipboardSharing.h"
#include "tovi/color/ToviClipboardImage.h"
#include "tovi/core/Wire.h"
#include "tovi/settings/Clipboard.h"
#include "tovi/settings/ClipboardCopy.h"

namespace tovi {
namespace {

using K = StreamMessageKind;
namespace Copy = ClipboardPolicy::Copy;

// An in-memory clipboard whose writes all go through a count bump, so a test can compare the count
// with what the sharing says it has handled. Text and picture replace each other in copy and
// writeImage. With no text, strings() still returns one entry, an empty one, while hasStrings()
// says false.
struct FakePasteboard final : DevicePasteboard {
    std::int64_t count = 100;
    std::string text;
    std::optional<Bytes> image;
    std::int64_t changeCount() const override { return count; }
    bool hasStrings() const override { return !text.empty(); }
    bool hasImages() const override { return image.has_value(); }
    std::vector<std::string> strings() const override { return {text}; }
    std::optional<Bytes> imageBytes() const override { return image; }
    void writeText(const std::string& t, double) override { copy(t); }
    void writeImage(const ToviClipboardImage::Image& i, double) override {
        text.clear();
        image = i.data;
        ++count;
    }
    void copy(const std::string& t) {
        text = t;
        image.reset();
        ++count;
    }
};

// Qt's picture plug-ins (JPEG) are found through the application.
struct QtApplication : ::testing::Environment {
    // These are members because QCoreApplication keeps a reference to argc and uses argv for as
    // long as it lives, so locals in SetUp would dangle. The array holds five letters and the
    // terminating zero.
    int argc = 1;
    char name[6] = "tests";
    char* argv[1] = {name};
    std::unique_ptr<QCoreApplication> app;
    void SetUp() override { app = std::make_unique<QCoreApplication>(argc, argv); }
    // Destroyed here, at the end of the run, rather than leaving the application to static
    // destruction.
    void TearDown() override { app.reset(); }
};
// Registered during static initialization, before the tests run. GoogleTest takes ownership of the
// environment, so nothing here deletes it.
const auto* const application = ::testing::AddGlobalTestEnvironment(new QtApplication);

// Encodes a one-colour picture in memory, which gives real PNG bytes that a decoder accepts and
// that stay small.
Bytes png(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return Bytes(data.begin(), data.end());
}

// The sharing is declared last so that it is destroyed first: its port's functions capture this
// fixture, and it was given the pasteboard, so both must outlive it.
struct ClipboardSharingTest : ::testing::Test {
    std::shared_ptr<ManualScheduler> main = std::make_shared<ManualScheduler>();
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    FakePasteboard pasteboard;
    std::vector<std::pair<K, Bytes>> sent;
    bool viewOnly = false;
    std::unique_ptr<ClipboardSharing> sharing;

    void SetUp() override {
        ClipboardSharing::Port port;
        // Records each outgoing message in order instead of sending it, so a test can check both
        // what was sent and that nothing was.
        port.send = [this](K kind, Bytes payload) { sent.emplace_back(kind, std::move(payload)); };
        port.connected = [] { return true; };
        // Reads the field at each call, so a test can change the mode midway. It then calls
        // sessionChanged() to tell the sharing.
        port.viewOnly = [this] { return viewOnly; };
        port.macName = [] { return std::string("Studio"); };
        sharing = std::make_unique<ClipboardSharing>(main, port, pasteboard, preferences);
        sharing->screenReader = [] { return false; };
        // Raising the level subscribes at once, so every test starts with one message already in
        // sent. Most tests drop it with take(), but it still counts towards the rate limit.
        sharing->hostClipboardChanged(1);
    }
    // Empties the record as it returns it, so each call yields only what was sent since the one
    // before.
    std::vector<std::pair<K, Bytes>> take() { return std::exchange(sent, {}); }
    // Keeps the texts of clipboard messages only. A message that does not decode or carries no
    // text, such as a subscription, is passed over.
    std::vector<std::string> texts(const std::vector<std::pair<K, Bytes>>& messages) {
        std::vector<std::string> out;
        for (const auto& [kind, payload] : messages)
            if (kind == K::clipboard)
                if (auto c = Wire::decode<Clipboard>(payload); c && c->text) out.push_back(*c->text);
        return out;
    }
    // Returns the first ping's payload, the nonce that a test hands back through receiptCame() to
    // play the Mac's answer.
    std::optional<Bytes> ping(const std::vector<std::pair<K, Bytes>>& messages) {
        for (const auto& [kind, payload] : messages)
            if (kind == K::ping) return payload;
        return std::nullopt;
    }
    // No note reads as an empty string, so comparing with "" checks that nothing is shown.
    std::string note() const { return sharing->note() ? sharing->note()->text : std::string(); }
};

TEST_F(ClipboardSharingTest, OnlyTheMacsEchoMakesASendSent) {
    EXPECT_EQ(texts(take()).size(), 0u); // the subscription has no text
    pasteboard.copy("héllo ✓");
    sharing->becameActive();
    EXPECT_TRUE(sharing->chip());
    sharing->pasteText();
    auto messages = take();
    EXPECT_EQ(texts(messages), std::vector<std::string>{"héllo ✓"});
    const auto nonce = ping(messages);
    ASSERT_TRUE(nonce);
    EXPECT_EQ(nonce->size(), 16u);
    // Sending withdraws the offer straight away, but the note waits for the echo, because a
    // message handed to the port is not yet known to have arrived.
    EXPECT_FALSE(sharing->chip());
    EXPECT_EQ(note(), "");

    // It has the right length but other contents, so a match on size alone would fail here.
    sharing->receiptCame(Bytes(16, 7)); // another ping's echo
    EXPECT_EQ(note(), "");
    sharing->receiptCame(*nonce);
    EXPECT_EQ(note(), Copy::sent("Studio"));
    EXPECT_EQ(sharing->handled(), pasteboard.count);
    // The confirmation is temporary and is gone by 3.1 seconds.
    main->advance(Seconds(3.1));
    EXPECT_FALSE(sharing->note());

    // The Mac's copy comes back as what the device sent: not written again, never offered.
    sharing->receiveClipboard(Wire::encode(Clipboard{"héllo ✓", std::nullopt, std::nullopt}));
    sharing->becameActive();
    // Activating again a second later shows that the echo is still recognised and is not merely
    // offered late.
    main->advance(Seconds(1));
    sharing->becameActive();
    EXPECT_FALSE(sharing->chip());
}

TEST_F(ClipboardSharingTest, AMissingEchoSaysNotSentAndOffersTheSameAgainUntilItComes) {
    take();
    pasteboard.copy("one");
    sharing->becameActive();
    sharing->pasteText();
    const auto nonce = ping(take());
    // Just past the four seconds allowed for the echo, the send counts as failed.
    main->advance(Seconds(4.01));
    EXPECT_EQ(note(), Copy::notSent("Studio"));
    EXPECT_TRUE(sharing->noteWarning());
    EXPECT_TRUE(sharing->chip()) << "the same contents are offered again";
    // The change count is not marked as handled, which is what lets the same contents be offered
    // without a new copy.
    EXPECT_NE(sharing->handled(), pasteboard.count);
    // The nonce outlives its deadline: a late echo still proves arrival, so it replaces the
    // warning and withdraws the offer.
    sharing->receiptCame(*nonce);
    EXPECT_EQ(note(), Copy::sent("Studio"));
    EXPECT_FALSE(sharing->chip());
    EXPECT_EQ(sharing->handled(), pasteboard.count);
}

TEST_F(ClipboardSharingTest, ASendTheMacWouldRefuseForItsRateIsNotSentAndStaysOffered) {
    take();
    // The subscription counted once; three texts fill the Mac's four a second.
    std::size_t sentTexts = 0;
    // The three rounds take 3 × 0.05 = 0.15 seconds, so the subscription and the texts, 1 + 3 = 4
    // messages, share one window and the next text would be the fifth.
    for (int i = 0; i < 3; ++i) {
        pasteboard.copy("text " + std::to_string(i));
        sharing->sendClipboard({pasteboard.text});
        const auto messages = take();
        sentTexts += texts(messages).size();
        sharing->receiptCame(*ping(messages)); // the Mac answered each
        main->advance(Seconds(0.05));
    }
    EXPECT_EQ(sentTexts, 3u);
    pasteboard.copy("one too many");
    sharing->becameActive();
    ASSERT_TRUE(sharing->chip());
    sharing->pasteText();
    const auto refused = take();
    EXPECT_TRUE(refused.empty()) << "neither the text nor its ping goes";
    EXPECT_EQ(note(), Copy::notSent("Studio"));
    EXPECT_TRUE(sharing->chip());
    EXPECT_NE(sharing->handled(), pasteboard.count);
    // Past the Mac's window (and the link's margin) it goes.
    main->advance(Seconds(1.3));
    sharing->pasteText();
    EXPECT_EQ(texts(take()), std::vector<std::string>{"one too many"});
}

TEST_F(ClipboardSharingTest, TextsAtTheBounds) {
    take();
    struct Case {
        std::string text;
        bool goes;
    };
    const std::string han = "漢"; // three bytes
    std::string atLimit;
    while (atLimit.size() + han.size() <= Clipboard::maxTextBytes) atLimit += han;
    // Whole characters stop up to two bytes short of the limit, and the padding makes up the rest.
    // With a limit of 10, three characters give 9 bytes and one "a" completes it. The size is thus
    // exact whatever the limit is, and it is counted in bytes, not characters.
    atLimit.append(Clipboard::maxTextBytes - atLimit.size(), 'a');
    for (const auto& c : {Case{atLimit, true}, Case{atLimit + "a", false}, Case{std::string(1 << 20, 'x'), false},
                          Case{"😀 emoji, ⌘ and 中文", true}}) {
        SCOPED_TRACE(c.text.size());
        main->advance(Seconds(2)); // clear of the rate limit
        // The first entry is empty on purpose: the send has to pass over it and use the next one.
        sharing->sendClipboard({"", c.text});
        const auto messages = take();
        if (c.goes) {
            EXPECT_EQ(texts(messages), std::vector<std::string>{c.text});
        } else {
            EXPECT_TRUE(messages.empty());
            // A text that is too long has its own note, distinct from the one for a failed send,
            // because trying again would not help.
            EXPECT_EQ(note(), Copy::tooLong("Studio"));
        }
    }
}

TEST_F(ClipboardSharingTest, ViewOnlySendsNothingClaimsNothingAndKeepsTheContentsOfferable) {
    take();
    viewOnly = true;
    sharing->sessionChanged();
    pasteboard.copy("not for a viewer");
    sharing->becameActive();
    EXPECT_FALSE(sharing->chip());
    // Called directly, since there is no chip to press: the send itself must also refuse, not only
    // the offer.
    sharing->sendClipboard({pasteboard.text});
    // Set without copy(), so the text and the change count stay, and the clipboard holds a text
    // and a picture at once.
    pasteboard.image = png(8, 8);
    sharing->imagesOffered();
    take();
    sharing->sendClipboardImageData(*pasteboard.image);
    // A picture message is a format byte followed by data, so a one-byte payload cannot carry one.
    // A ping would fail here too, as nothing was sent that needs a receipt.
    for (const auto& [kind, payload] : take()) EXPECT_TRUE(kind == K::toviClipboardImage && payload.size() == 1);
    // Longer than the four-second wait for an echo, so a receipt wrongly awaited would have shown
    // its warning by now.
    main->advance(Seconds(5));
    EXPECT_FALSE(sharing->note());
    EXPECT_NE(sharing->handled(), pasteboard.count);

    viewOnly = false;
    sharing->sessionChanged();
    main->advance(Seconds(1));
    sharing->becameActive();
    EXPECT_TRUE(sharing->chip()) << "offered once the session may send";
}

TEST_F(ClipboardSharingTest, SubscriptionsFollowTheLevelAndTheSwitchOnTransitionsOnly) {
    const auto first = take();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].second, ClipboardPolicy::subscription());
    // Repeating the same level is no transition, so it must not subscribe twice.
    sharing->hostClipboardChanged(1);
    EXPECT_TRUE(take().empty());
    // The picture subscription is separate and waits until the Mac offers pictures.
    sharing->imagesOffered();
    EXPECT_EQ(take(), (std::vector<std::pair<K, Bytes>>{{K::toviClipboardImage, ToviClipboardImage::subscribePayload()}}));
    sharing->setSwitchOn(false);
    EXPECT_EQ(take(), (std::vector<std::pair<K, Bytes>>{{K::clipboard, ClipboardPolicy::stopping()},
                                                        {K::toviClipboardImage, ToviClipboardImage::unsubscribePayload()}}));
    sharing->hostClipboardChanged(0);
    sharing->setSwitchOn(true);
    EXPECT_TRUE(take().empty()) << "no subscription while the Mac does not share";
    // Both subscriptions return although imagesOffered() is not called again: the offer is
    // remembered while the level is zero.
    sharing->hostClipboardChanged(1);
    EXPECT_EQ(take().size(), 2u);
}

TEST_F(ClipboardSharingTest, PicturesBothWays) {
    sharing->imagesOffered();
    take();
    const auto picture = png(40, 30);
    sharing->receiveClipboardImage(*ToviClipboardImage::encode(ToviClipboardImage::Format::png, picture, 3'500'000));
    EXPECT_EQ(pasteboard.image, picture);
    EXPECT_TRUE(sharing->hasImages());
    EXPECT_EQ(note(), "已同步來自 Studio 的圖片");
    // Writing the received picture raises the pasteboard's count, and the sharing marks that count
    // as handled so that it does not offer the Mac its own picture.
    EXPECT_EQ(sharing->handled(), pasteboard.count);

    sharing->sendClipboardImageData(picture);
    const auto messages = take();
    ASSERT_EQ(messages.size(), 2u);
    // The picture is far below the limit, so its original PNG bytes go out without a redraw.
    // Outgoing pictures are held to 921,600 bytes, incoming ones to 3,500,000.
    EXPECT_EQ(messages[0].second, *ToviClipboardImage::encode(ToviClipboardImage::Format::png, picture, 921'600));
    EXPECT_EQ(messages[1].first, K::ping);
}

// The 276-byte PNG whose text chunk declares ~1.9 GB never reaches a decoder, nor the clipboard.
TEST_F(ClipboardSharingTest, APictureDeclaringMoreThanItHoldsIsDropped) {
    sharing->imagesOffered();
    take();
    std::ifstream in(std::filesystem::path(TOVI_SOURCE_DIR) / "fuzz/corpus/HostPicture/png-text-bomb", std::ios::binary);
    const Bytes bomb{std::istreambuf_iterator<char>(in), {}};
    // The framing is valid and the size is well under the incoming limit, so only a look at the
    // PNG's own contents can reject it.
    sharing->receiveClipboardImage(*ToviClipboardImage::encode(ToviClipboardImage::Format::png, bomb, 3'500'000));
    EXPECT_FALSE(pasteboard.image);
    EXPECT_FALSE(sharing->hasImages());
}

TEST(ClipboardPictureTest, RedrawSizesAreInPixelsAndNeverVanish) {
    // The longer side is brought to 2048 and the other follows: 3000 × 2048 / 4000 = 1536.
    EXPECT_EQ(ClipboardPicture::redrawSize({4000, 3000}), QSize(2048, 1536));
    EXPECT_EQ(ClipboardPicture::redrawSize({2048, 10}), QSize(2048, 10));
    // The exact height would be 2 × 2048 / 10000, about 0.4, which rounds to zero and would leave
    // an empty picture.
    EXPECT_EQ(ClipboardPicture::redrawSize({10000, 2}), QSize(2048, 1)) << "a thin line keeps one pixel";
    EXPECT_EQ(ClipboardPicture::redrawSize({3, 9000}), QSize(1, 2048));
}

TEST(ClipboardPictureTest, LargeOrOtherPicturesAreRedrawnAsJpeg) {
    // Noise does not compress: a PNG over the limit.
    QImage noise(1600, 1200, QImage::Format_RGB32);
    // A fixed seed gives the same noise on every run. The unsigned multiplication wraps by
    // definition, and the opaque alpha bits are added to the pixel only, not fed back into the
    // seed.
    std::uint32_t seed = 1;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, (seed = seed * 1664525 + 1013904223) | 0xFF000000);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    noise.save(&buffer, "PNG");
    // If the PNG fitted the limit it could go out as it is, and the redraw below would not be
    // tested.
    ASSERT_GT(data.size(), 921'600);
    const auto result = ClipboardPicture::payloadFor(Bytes(data.begin(), data.end()), 921'600);
    ASSERT_EQ(result.outcome, ClipboardPicture::Outcome::payload);
    EXPECT_EQ(result.payload[0], static_cast<std::uint8_t>(ToviClipboardImage::Format::jpeg));
    // One byte is taken off for the leading format byte, since the limit applies to the picture
    // data.
    EXPECT_LE(result.payload.size() - 1, 921'600u);

    const auto small = png(5, 5);
    EXPECT_EQ(ClipboardPicture::payloadFor(small, 921'600).payload[0], static_cast<std::uint8_t>(ToviClipboardImage::Format::png));
    EXPECT_EQ(ClipboardPicture::payloadFor(Bytes{1, 2, 3}, 921'600).outcome, ClipboardPicture::Outcome::undecodable);
}

} // namespace
} // namespace tovi
