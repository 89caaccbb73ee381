#pragma once

// One window's session: its StreamClient over the process's saved-Mac store (the client owns the
// window's pairing flows; this object gives them the rows, the store and its dial of a saved Mac),
// the session services with the file channel, the saved-Mac commands, the connect screen's rows,
// the stream screen's model and the file panel's, put together and published for the window's
// views. It owns every connection of the window; the views only read what it publishes and call
// its commands. Main thread only.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ContentChoice.h"
#include "WindowDiscovery.h"
#include "WindowStart.h"
#include "app/OpenedURLHandler.h"
#include "connect/PairingFlows.h"
#include "connect/store/SavedMacCommands.h"
#include "session/DeviceGroups.h"
#include "session/SessionEnvironment.h"
#include "session/SessionRecords.h"

namespace tovi {

class RecordingBarModel;
class ToviMovieRecorder;

class ClientStatsReporter;
class ClipboardSharing;
class FilePanelModel;
class HostSettingsModel;
class QtPasteboard;
class ThisDeviceModel;
class SessionServices;
class MacMenuModel;
class MarkupModel;
class MirrorReceiverModel;
class MenuFetcher;
class StreamClient;
class StreamScreenModel;
class VideoStream;

class WindowSession : public QObject,
                      public OpenedURLHandler,
                      private WindowStartSteps,
                      private PairingHost,
                      private PairingRecorder,
                      private SavedMacCommands::Session {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the program, one per window")
    Q_PROPERTY(QString content READ content NOTIFY changed)
    Q_PROPERTY(QString status READ statusText NOTIFY changed)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(bool viewOnly READ viewOnly WRITE setViewOnly NOTIFY changed)
    Q_PROPERTY(QString macName READ macNameText NOTIFY changed)
    Q_PROPERTY(QString pairingKind READ pairingKind NOTIFY changed)
    Q_PROPERTY(QString pairingText READ pairingText NOTIFY changed)
    Q_PROPERTY(QString problemGroup READ problemGroup NOTIFY changed)
    Q_PROPERTY(QString overlayAskLine READ overlayAskLine NOTIFY changed)
    // The same-network ask a tapped row started: the Mac's name ("" for none), and whether it
    // shows its code.
    Q_PROPERTY(QString homeAskName READ homeAskName NOTIFY changed)
    Q_PROPERTY(bool homeAskShown READ homeAskShown NOTIFY changed)
    Q_PROPERTY(bool hasPendingLink READ hasPendingLink NOTIFY changed)
    // The last link handed to the code panel failed; the same link is tried again only on a tap.
    Q_PROPERTY(bool scanRetryNeedsTap READ scanRetryNeedsTap NOTIFY changed)
    Q_PROPERTY(QString pendingLinkName READ pendingLinkName NOTIFY changed)
    Q_PROPERTY(QString pendingLinkAddress READ pendingLinkAddress NOTIFY changed)
    Q_PROPERTY(QVariantList macs READ macRows NOTIFY changed)
    Q_PROPERTY(int macCount READ macCount NOTIFY changed)
    // The nearby search: whether it runs, whether the hint to start it shows, and whether this
    // system can search nearby at all (not over Avahi: no peer-to-peer links).
    Q_PROPERTY(bool searchingNearby READ searchingNearby NOTIFY changed)
    Q_PROPERTY(bool showsNearbyHint READ showsNearbyHint NOTIFY changed)
    Q_PROPERTY(bool nearbyAvailable READ nearbyAvailable CONSTANT)
    // Some Mac is saved: the list is never a first Mac's welcome, even before its rows are listed.
    Q_PROPERTY(bool hasSavedMacs READ hasSavedMacs NOTIFY changed)
    Q_PROPERTY(QVariantList groups READ groupList NOTIFY changed)
    // The connect screen's wake menu: {macID, title} of the saved Macs not listed now whose
    // hardware addresses are known (WindowSessionWake.cpp).
    Q_PROPERTY(QVariantList wakeableMacs READ wakeableMacs NOTIFY changed)
    Q_PROPERTY(QString shortcutMessage READ shortcutMessage NOTIFY changed)
    Q_PROPERTY(bool shortcutDials READ shortcutDials NOTIFY changed)
    Q_PROPERTY(bool showsConnectionStats READ showsConnectionStats WRITE setShowsConnectionStats NOTIFY changed)
    Q_PROPERTY(bool actualPixels READ actualPixels WRITE setActualPixels NOTIFY changed)
    // The view-only screen's tools menu: {action, title, checkable, checked, enabled}.
    Q_PROPERTY(QVariantList viewOnlyTools READ viewOnlyTools NOTIFY changed)
    Q_PROPERTY(QObject* screenModel READ screenModel CONSTANT)
    Q_PROPERTY(QObject* clipboard READ clipboardObject CONSTANT)
    Q_PROPERTY(QObject* thisDevice READ thisDeviceObject CONSTANT)
    Q_PROPERTY(QObject* stream READ streamObject CONSTANT)
    Q_PROPERTY(QObject* files READ filePanel CONSTANT)
    Q_PROPERTY(QObject* macMenus READ macMenus CONSTANT)
    Q_PROPERTY(QObject* settingsPanel READ settingsPanel CONSTANT)
    // Screenshots and live annotation (MarkupModel).
    Q_PROPERTY(QObject* markup READ markupObject CONSTANT)
    // The screen-mirror viewer over the window: its receiver, and whether it is shown.
    Q_PROPERTY(QObject* mirror READ mirrorObject CONSTANT)
    Q_PROPERTY(bool mirrorShown READ mirrorShown WRITE setMirrorShown NOTIFY changed)
    Q_PROPERTY(QObject* recordingBar READ recordingBar CONSTANT)

public:
    struct Seams {
        SessionEnvironment session;
        std::shared_ptr<Scheduler> worker; // key derivation
        std::string deviceName;
        // The highest refresh rate of the screen showing the window.
        std::function<int()> screenRate;
        // Browsers, path monitor and addresses; none by default.
        WindowDiscovery::Seams discovery{};
        // Sends Wake-on-LAN packets (hardware addresses, LAN hints) and answers how many left;
        // none by default, so nothing is broadcast unless the program gives the real sender.
        std::function<int(const std::vector<std::string>&, const std::vector<std::string>&)> wake{};
    };
    WindowSession(SavedMacStore& store, Seams seams, QObject* parent = nullptr);
    ~WindowSession() override;

    QString content() const;
    QString statusText() const { return QString::fromStdString(status_); }
    bool connected() const override;
    bool viewOnly() const;
    void setViewOnly(bool on);
    QString macNameText() const;
    QString pairingKind() const;
    QString pairingText() const;
    QString problemGroup() const;
    QString overlayAskLine() const;
    QString homeAskName() const;
    bool homeAskShown() const;
    bool hasPendingLink() const { return pendingLink_.has_value(); }
    QString pendingLinkName() const;
    QString pendingLinkAddress() const;
    QVariantList macRows() const;
    int macCount() const { return int(discovery_->macs().size()); }
    bool searchingNearby() const { return discovery_->searchingNearby(); }
    bool showsNearbyHint() const { return discovery_->showsNearbyHint(); }
    bool nearbyAvailable() const { return discovery_->nearbyAvailable(); }
    bool hasSavedMacs() const;
    QVariantList groupList() const; // {id, name}, in the user's order
    QVariantList wakeableMacs() const;
    // Sends the saved Mac's wake packets and says in the status line whether any left.
    Q_INVOKABLE void wakeMac(const QString& macID);
    QString shortcutMessage() const;
    bool shortcutDials() const;
    bool showsConnectionStats() const;
    void setShowsConnectionStats(bool on);
    bool actualPixels() const;
    void setActualPixels(bool on);
    QVariantList viewOnlyTools() const;
    QObject* screenModel() const;
    // Clipboard sharing of this window's session, over the desktop clipboard.
    QObject* clipboardObject() const;
    // This device's section of the settings panel.
    QObject* thisDeviceObject() const;
    QObject* streamObject() const;
    // The file panel's model over the session's current file channel.
    QObject* filePanel() const;
    QObject* macMenus() const;
    // The settings panel's view of the session.
    QObject* settingsPanel() const;
    QObject* markupObject() const;
    MarkupModel& markup() { return *markup_; }
    QObject* mirrorObject() const;
    MirrorReceiverModel& mirror() const { return *mirror_; }
    bool mirrorShown() const { return mirrorShown_; }
    void setMirrorShown(bool shown);
    // The recording bar's stop, save and discard.
    QObject* recordingBar() const;

    StreamClient& client() { return *client_; }
    SessionServices& services() { return *services_; }
    const std::vector<FoundMac>& macs() const { return discovery_->macs(); }
    const PairingPhase& pairing() const;

    void handleOpenURL(const QUrl& url) override;

    // The window's content came on screen: the statistics reporter is attached, then the start steps run.
    Q_INVOKABLE void appear();
    // The program went to the background or came back.
    void applicationStateChanged(bool foreground);
    Q_INVOKABLE void connectRow(const QString& rowID);
    Q_INVOKABLE void confirmPendingLink();
    Q_INVOKABLE void refusePendingLink();
    Q_INVOKABLE void pairTyped(const QString& code, const QString& address);
    // The code the asked Mac shows, typed into the same-network card.
    Q_INVOKABLE void pairHome(const QString& code);
    Q_INVOKABLE void cancelPairing();
    // A pairing link from a pairing screen's code panel (`overlay`: the pairing overlay's); false,
    // and nothing done, when the text is no pairing link.
    Q_INVOKABLE bool scanned(const QString& text, bool tapped, bool overlay);
    bool scanRetryNeedsTap() const;
    // Withdraws an open same-network ask; the status returns to the search's line.
    Q_INVOKABLE void cancelHomeAsk();
    // The pairing overlay over a running stream: asks the stream's Mac to show a code (false when
    // nothing was asked: a link waits, or no session is up), pairs by the typed code, ends the ask.
    Q_INVOKABLE bool askOverStream(const QString& mac);
    Q_INVOKABLE void pairOverlayTyped(const QString& code, const QString& mac);
    Q_INVOKABLE void endOverlayAsk(bool withdraw);
    Q_INVOKABLE void clearPairing();
    Q_INVOKABLE void disconnect();
    // An entry of the view-only tools menu chosen; a switch flips what it reads at the tap.
    Q_INVOKABLE void viewOnlyTool(const QString& action);
    Q_INVOKABLE void closeShortcutPrompt();
    Q_INVOKABLE void dialShortcut();
    Q_INVOKABLE QString shownName(const QString& macID) const;
    // A row's context menu: its entries ({action, title, argument, checked, inGroupMenu}), and
    // what choosing one does. Renaming and a new group take their name from the rename sheet.
    Q_INVOKABLE QVariantList menuFor(const QString& rowID) const;
    Q_INVOKABLE void menuAction(const QString& rowID, const QString& action, const QString& argument);
    // The saved Mac's nickname, else its name: the nickname editor's first text.
    Q_INVOKABLE QString nameDraft(const QString& macID) const;
    Q_INVOKABLE void renameMac(const QString& macID, const QString& name);

    // The device list under a filter ("all", "recent", "group:" + id): its rows, the menu's
    // label, the group it names ({id, name}, empty when none).
    Q_INVOKABLE QVariantList visibleMacs(const QString& filter) const;
    Q_INVOKABLE QString filterTitle(const QString& filter) const;
    Q_INVOKABLE QVariantMap selectedGroup(const QString& filter) const;
    // The group goes; its Macs stay saved in no group.
    Q_INVOKABLE void removeGroup(const QString& id);
    // The name editor ({kind, group, move, macID}): whether the text may be saved, and saving it.
    // Saving a group gives the filter that shows it ("" when nothing was saved or for a nickname).
    Q_INVOKABLE bool nameAllowed(const QVariantMap& editor, const QString& draft) const;
    Q_INVOKABLE QString saveName(const QVariantMap& editor, const QString& draft);

signals:
    void changed();

private:
    // WindowStartSteps.
    bool browsing() const override { return browsing_; }
    void setBrowsing() override { browsing_ = true; }
    void markSearchStart() override { discovery_->markSearchStart(); }
    void startPathMonitor() override;
    void makeNetworkBrowser() override { discovery_->makeNetworkBrowser(); }
    void recomputeMacs() override { discovery_->recomputeMacs(); }
    void updateDiscovery() override { discovery_->updateDiscovery(); }
    void reconnectIfListed() override;
    void moveToNetworkIfListed() override;
    void followBestPath() override;
    void moveHomeIfListed() override;
    void startRemote() override;

    // PairingHost: what the window adds to the client's pairing flows.
    std::vector<FoundMac> rows() const override { return discovery_->macs(); }
    void dialSaved(const std::string& macID) override { dialSaved(macID, DialReason::afterPairing); }
    void markNewKey(const std::string& macID) override;
    std::optional<SignedMacInfo::Verified> verifiedMacInfo() const override;

    // PairingRecorder.
    void record(const SavedMac& mac, const std::optional<std::string>& replaces) override;
    std::string displayName(const std::string& macID) const override;

    // SavedMacCommands::Session.
    std::optional<std::string> listedName(const std::string& macID) const override;
    void forgetSession(const std::string& macID) override;

    void setStatus(const std::string& line) override;
    // A saved Mac at its places, pinned to its saved key; `files`: a files-only session.
    void dialSaved(const std::string& macID, DialReason why);
    PairingFlows& flows() const;
    const FoundMac* row(const QString& rowID) const;
    QVariantList rowMaps(const std::vector<FoundMac>& rows) const;
    // The rows as the screens get them, worked out once per change of the rows, saved Macs or
    // groups: the same list is handed out until then, however often the window publishes.
    mutable std::optional<QVariantList> rowCache_;
    mutable std::map<QString, QVariantList> visibleCache_;
    void forgetRowCache();
    void clientChanged();
    void fileChannelChanged();
    void savedMacsChanged();
    void rowsChanged();
    void rememberDirectWireless();
    WindowDiscovery::Hooks discoveryHooks();
    // The settings panel's model over this window's session (WindowSessionSettings.cpp).
    std::unique_ptr<HostSettingsModel> makeSettingsPanel(const std::string& settingsFile, std::function<int()> screenRate);
    void settingsChanged();

    SavedMacStore& store_;
    std::shared_ptr<Scheduler> main_;
    std::unique_ptr<VideoStream> stream_;
    std::shared_ptr<ToviMovieRecorder> recorder_; // the display path's recorder, for every recording of the window
    std::unique_ptr<RecordingBarModel> recordingBar_;
    std::shared_ptr<SessionServices> services_;
    std::unique_ptr<FilePanelModel> files_;
    std::unique_ptr<QtPasteboard> pasteboard_;
    std::unique_ptr<ClipboardSharing> clipboard_;
    std::unique_ptr<ThisDeviceModel> thisDevice_;
    std::unique_ptr<StreamClient> client_;
    std::unique_ptr<ClientStatsReporter> stats_; // the link statistics of this window's client, to its Mac
    std::unique_ptr<MacMenuModel> macMenus_;
    std::unique_ptr<StreamScreenModel> screen_;
    std::unique_ptr<HostSettingsModel> settingsPanel_;
    std::unique_ptr<MarkupModel> markup_;
    std::unique_ptr<MirrorReceiverModel> mirror_;
    bool mirrorShown_ = false;
    SavedMacCommands commands_;
    DeviceGroups groups_;
    std::shared_ptr<WindowDiscovery> discovery_; // shared only so the client's path feature can see it go
    bool browsing_ = false;
    std::optional<PairLink> pendingLink_;
    std::optional<PairingProblem> linkProblem_; // a link that did not parse, until the phase moves on
    std::optional<ToviShortcutPrompt> prompt_;
    std::string status_;
    std::function<int(const std::vector<std::string>&, const std::vector<std::string>&)> wake_;
    std::string clientStatus_;
    bool wasConnected_ = false;
};

} // namespace tovi
