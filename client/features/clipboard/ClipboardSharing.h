#pragma once

// Clipboard sharing of one window's session, both ways. The Mac's clipboard comes automatically
// once the Mac shares it and the switch is on, and is written to the device clipboard as an item
// that expires after ten minutes; the device's clipboard goes only by a user's paste (the chip's
// or the panel's paste buttons), offered when the app becomes active and the clipboard holds
// something new. Every send is followed by a receipt ping; only the Mac's echo makes the note say
// sent. Sends the Mac would refuse (its text length or rate limit) are never made and are reported
// as not sent; view-only sessions send nothing and claim nothing. Main thread only.

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clipboard/ClipboardSendRate.h"
#include "clipboard/DevicePasteboard.h"
#include "session/PreferenceStore.h"
#include "session/SessionServices.h"
#include "tovi/core/Scheduler.h"
#include "tovi/core/StreamMessageKind.h"
#include "tovi/settings/ClipboardPolicy.h"
#include "tovi/settings/ClipboardReceipt.h"

namespace tovi {

class ClipboardSharing : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool sharing READ sharing NOTIFY changed)
    Q_PROPERTY(bool switchOn READ switchOn WRITE setSwitchOn NOTIFY changed)
    Q_PROPERTY(bool chip READ chip NOTIFY changed)
    Q_PROPERTY(bool hasNote READ hasNote NOTIFY changed)
    Q_PROPERTY(QString noteText READ noteText NOTIFY changed)
    Q_PROPERTY(QString noteSpoken READ noteSpoken NOTIFY changed)
    Q_PROPERTY(bool noteWarning READ noteWarning NOTIFY changed)
    Q_PROPERTY(double noteAt READ noteAt NOTIFY changed)
    Q_PROPERTY(bool hostSupportsImages READ hostSupportsImages NOTIFY changed)
    Q_PROPERTY(bool hasImages READ hasImages NOTIFY changed)
    Q_PROPERTY(QString macWord READ macWord NOTIFY changed)
    // The chip's and the paste button's English texts for this Mac (translated by the views).
    Q_PROPERTY(QString chipTitle READ chipTitle NOTIFY changed)
    Q_PROPERTY(QString chipSubtitle READ chipSubtitle CONSTANT)
    Q_PROPERTY(QString chipSpoken READ chipSpoken NOTIFY changed)
    Q_PROPERTY(QString pasteHint READ pasteHint NOTIFY changed)
    Q_PROPERTY(QString dismissText READ dismissText CONSTANT)

public:
    static constexpr const char* switchKey = "VelnorTovi.shareClipboard";
    static constexpr const char* handledKey = "VelnorTovi.clipboardHandled";
    static constexpr double debounce = 0.5;

    struct Note {
        std::string text;
        std::string spoken;
        bool warning = false;
        double at = 0;
        bool operator==(const Note&) const = default;
    };

    // What clipboard sharing reads of and sends through the session.
    struct Port {
        std::function<void(StreamMessageKind, Bytes)> send = [](StreamMessageKind, Bytes) {};
        std::function<bool()> connected = [] { return false; };
        std::function<bool()> viewOnly = [] { return false; };
        std::function<std::string()> macName = [] { return std::string(); };
        std::function<std::optional<std::int64_t>()> worstRttMs = [] { return std::optional<std::int64_t>(); };
    };

    ClipboardSharing(std::shared_ptr<Scheduler> main, Port port, DevicePasteboard& pasteboard,
                     std::shared_ptr<PreferenceStore> preferences, QObject* parent = nullptr);
    ~ClipboardSharing() override;

    // Where the session's services hand the Mac's clipboard messages.
    ClipboardHooks hooks();
    // Follows the application's active state (and a copy by another program while active).
    void observeApplication();

    // --- The session's side.
    void hostClipboardChanged(std::optional<std::int64_t> level);
    void imagesOffered();
    void receiveClipboard(const Bytes& payload);
    void receiveClipboardImage(const Bytes& payload);
    void receiptCame(const Bytes& payload);
    // The session moved to another connection: the text subscription is sent again there.
    void connectionReplaced();
    // The view-only switch may have changed.
    void sessionChanged();
    void reset();

    // --- The app's side.
    void becameActive();
    void resignedActive();
    Q_INVOKABLE void pasteText();
    Q_INVOKABLE void pasteImage();
    void sendClipboard(const std::vector<std::string>& strings);
    void sendClipboardImageData(const Bytes& bytes);
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void chipShown(bool onScreen);
    void hideChip();

    bool sharing() const { return hostClipboard_ && *hostClipboard_ > 0; }
    bool switchOn() const;
    void setSwitchOn(bool on);
    bool chip() const { return chip_; }
    bool hasNote() const { return note_.has_value(); }
    const std::optional<Note>& note() const { return note_; }
    QString noteText() const { return note_ ? QString::fromStdString(note_->text) : QString(); }
    QString noteSpoken() const { return note_ ? QString::fromStdString(note_->spoken) : QString(); }
    bool noteWarning() const { return note_ && note_->warning; }
    double noteAt() const { return note_ ? note_->at : 0; }
    bool hostSupportsImages() const { return hostSupportsImages_; }
    bool hasImages() const { return hasImages_; }
    QString macWord() const;
    QString chipTitle() const;
    QString chipSubtitle() const;
    QString chipSpoken() const;
    QString pasteHint() const;
    QString dismissText() const;
    bool subscribed() const { return subscribed_; }
    bool imageSubscribed() const { return imageSubscribed_; }
    std::optional<std::int64_t> handled() const;

    // Posts a text to the screen reader (the desktop leaves it empty).
    std::function<void(const std::string&)> announce = [](const std::string&) {};
    // Whether a screen reader runs: the chip then never goes by time.
    std::function<bool()> screenReader;

signals:
    void changed();

private:
    void lookAtClipboard();
    void updateSubscription();
    void updateImageSubscription();
    void updateChipClock();
    void receiptLate();
    void freshReceipt();
    void showNote(std::string text, std::string spoken, bool warning);
    void storeHandled(std::int64_t changeCount);
    // Records a counted clipboard message; false when the Mac's rate limit would refuse it.
    bool mayCount();
    void countSend();
    std::string theMac() const;
    double now() const { return main_->now().count(); }
    void cancel(std::optional<Scheduler::TimerId>& timer);

    std::shared_ptr<Scheduler> main_;
    Port port_;
    DevicePasteboard& pasteboard_;
    std::shared_ptr<PreferenceStore> preferences_;
    std::unique_ptr<ClipboardReceipt> receipt_;
    std::optional<std::int64_t> receiptChange_;

    std::optional<std::int64_t> hostClipboard_;
    bool hostSupportsImages_ = false;
    bool subscribed_ = false;
    bool imageSubscribed_ = false;
    bool hasImages_ = false;
    bool chip_ = false;
    std::optional<Note> note_;
    std::optional<double> activatedAt_;
    std::optional<ClipboardPolicy::Sent> sent_;
    std::optional<Scheduler::TimerId> chipExpiry_;
    std::optional<Scheduler::TimerId> noteExpiry_;
    bool chipOnScreen_ = false;
    double chipShownFor_ = 0;
    std::optional<double> chipCountingSince_;
    bool chipAnnounced_ = false;
    bool appActive_ = true;
    bool viewOnly_ = false;
    ClipboardSendRate::Sends counted_;
    std::shared_ptr<ClipboardSharing*> self_;
};

} // namespace tovi
