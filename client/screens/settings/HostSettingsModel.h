#pragma once

// The settings panel's view of one window's session, for the QML panel and its menus and sheets:
// every section's state worked out from the session object and its services, and the commands
// the panel's controls send. It keeps no copy of the Mac's state: each value is read from the
// session when the views ask, and each choice only sends a request; the Mac's next report shows
// the result. Its own state is the panel's: the older-Mac flag, which pending spinners show, the
// side-monitor mode and a sleep or restart the user confirmed. Main thread only.

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "session/SettingsLedger.h"
#include "tovi/pairing/MacInfo.h"
#include "tovi/core/Scheduler.h"

namespace tovi {

class RemoteFileBrowserModel;
class SessionServices;
class StreamClient;
class StreamScreenModel;

class HostSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window's session")
    Q_PROPERTY(QString mac READ mac NOTIFY changed)
    Q_PROPERTY(QVariantMap header READ header NOTIFY changed)
    Q_PROPERTY(QVariantMap list READ list NOTIFY changed)
    Q_PROPERTY(QVariantMap stream READ stream NOTIFY changed)
    Q_PROPERTY(QVariantMap away READ away NOTIFY changed)
    Q_PROPERTY(QVariantMap displayMenu READ displayMenu NOTIFY changed)
    Q_PROPERTY(QVariantMap resolution READ resolution NOTIFY changed)
    Q_PROPERTY(QVariantMap power READ power NOTIFY changed)
    Q_PROPERTY(QVariantMap colour READ colour NOTIFY changed)
    Q_PROPERTY(QVariantMap sound READ sound NOTIFY changed)
    Q_PROPERTY(bool minimalChrome READ minimalChrome WRITE setMinimalChrome NOTIFY changed)
    Q_PROPERTY(int previewSerial READ previewSerial NOTIFY changed)
    // The session's file panel (FilePanelModel), shown while the session holds a file channel.
    Q_PROPERTY(QObject* files READ files CONSTANT)
    // The Mac's file browser sheet (RemoteFileBrowserModel).
    Q_PROPERTY(QObject* browser READ browser CONSTANT)

public:
    struct Seams {
        std::shared_ptr<Scheduler> main;
        // The highest refresh rate of the screens showing the app.
        std::function<int()> screenRate = [] { return 60; };
        // The window's disconnect, and its end with a line of its own.
        std::function<void(const std::string&)> endSession = [](const std::string&) {};
        // This device keeps the Mac's signed description for away use.
        std::function<bool()> macInfoSaved = [] { return false; };
        // The Mac's description, verified on this session's connection.
        std::function<std::optional<MacInfo>()> macInfo = [] { return std::optional<MacInfo>(); };
        // The running session can pair this device.
        std::function<bool()> hasPairingTarget = [] { return false; };
        // The settings file of the stored switches ("": the user's own).
        std::string settingsFile;
        // A spoken announcement; none on this desktop.
        std::function<void(const std::string&)> announce = [](const std::string&) {};
        // Where the file browser's downloads go ("": the person's downloads folder).
        std::string downloads;
    };
    HostSettingsModel(StreamClient& client, SessionServices& services, StreamScreenModel* screen, Seams seams,
                      QObject* parent = nullptr);
    ~HostSettingsModel() override;

    QString mac() const;
    QVariantMap header() const;
    QVariantMap list() const;
    QVariantMap stream() const;
    QVariantMap away() const;
    QVariantMap displayMenu() const;
    QVariantMap resolution() const;
    QVariantMap power() const;
    QVariantMap colour() const;
    QVariantMap sound() const;
    bool minimalChrome() const { return minimalChrome_; }
    void setMinimalChrome(bool on);
    int previewSerial() const { return previewSerial_; }
    QObject* files() const { return files_; }
    void setFiles(QObject* files) { files_ = files; }
    QObject* browser() const;
    bool olderMac() const { return olderMac_; }
    // The fields whose pending spinner shows: still pending 0.3 s after being sent.
    const std::set<SettingsField>& spinning() const { return spinning_; }

    // --- The stream group.
    Q_INVOKABLE void setBitrate(qint64 bitrate);
    Q_INVOKABLE void setCaptureScale(double scale);
    Q_INVOKABLE void setMaxFPS(qint64 fps);
    Q_INVOKABLE void setPrioritizeSpeed(bool on);
    Q_INVOKABLE void setVirtualDisplay(bool on);
    Q_INVOKABLE void setDirectWireless(bool on);
    // A callout's button: the change it carries.
    Q_INVOKABLE void applyCallout(int index);

    // --- The main list's switches and the Mac's sound and microphone.
    Q_INVOKABLE void setSwitch(const QString& name, bool on);
    // Starts or stops recording the stream (nothing while a finished movie waits).
    Q_INVOKABLE void toggleRecording();
    Q_INVOKABLE void setCanvasZoom(double zoom);
    Q_INVOKABLE void setPrivacyScreen(bool on);
    Q_INVOKABLE void listenToHost(bool on);
    Q_INVOKABLE void setHostMuted(bool on);
    Q_INVOKABLE void setRemoteMic(bool on);
    // The colour modes: "standard", "hdr", "motion", "proRes"; or the full-colour switch alone.
    Q_INVOKABLE void chooseColorMode(const QString& mode);
    Q_INVOKABLE void setFullColor(bool on);

    // --- The display menu and its sheets.
    Q_INVOKABLE void chooseDisplay(qint64 id);
    // "match" (this screen, `width` × `height` points at `scale`), "1920", "2560" or "1280".
    Q_INVOKABLE void addVirtualScreen(const QString& kind, double width, double height, double scale);
    Q_INVOKABLE void removeVirtualScreen(int slot);
    Q_INVOKABLE void removeAllVirtualScreens();
    Q_INVOKABLE void watchDisplays(bool on);
    Q_INVOKABLE QString previewURL(qint64 id) const;
    Q_INVOKABLE void requestResolutions();
    Q_INVOKABLE void chooseResolution(int id);
    // The mode that suits a screen of `width` × `height` pixels at `scale`: {id, label, current}, or empty.
    Q_INVOKABLE QVariantMap fitMode(double width, double height, double scale) const;

    // --- The Mac's power.
    Q_INVOKABLE void hostAction(const QString& action);
    Q_INVOKABLE void setHostSwitch(const QString& action, bool on);
    // A confirmed sleep or restart: sent, then the session ends with its own line.
    Q_INVOKABLE void confirmPower(const QString& action);

    // The reading controls: the text scale `steps` whole steps from `current` (undefined: 1).
    Q_INVOKABLE static double stepText(const QVariant& current, int steps);

    // --- The foot and the away section.
    Q_INVOKABLE void disconnect();
    Q_INVOKABLE void pairThisDevice();

    // The session or one of its services changed.
    void sessionChanged();

signals:
    void changed();
    // The Mac kept its settings (once per refusal), or reported a settings problem.
    void refused(const QString& announcement);
    void pairThisDeviceRequested();

private:
    void change(const HostSettingsChange& change);
    void updateSpinners();
    void updateOlderMac();
    void updatePreviews();
    void endForPower();
    std::string macText() const;

    QPointer<StreamClient> client_;
    SessionServices& services_;
    std::unique_ptr<RemoteFileBrowserModel> browser_;
    QPointer<StreamScreenModel> screen_;
    Seams seams_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    bool minimalChrome_ = false;
    bool olderMac_ = false;
    QDateTime olderFor_;
    std::optional<Scheduler::TimerId> olderTimer_;
    std::set<SettingsField> spinning_;
    std::optional<Scheduler::TimerId> spinnerTimer_;
    std::int64_t refusalsSeen_ = 0;
    std::optional<std::string> problemSeen_;
    int previewSerial_ = 0;
    std::set<std::uint32_t> previewKeys_;
    // A confirmed sleep or restart, until the session has ended for it.
    std::optional<std::string> powerEnd_;
    std::optional<Scheduler::TimerId> powerTimer_;
    bool wasConnected_ = false;
    std::optional<MacInfo> macInfo_;
    QObject* files_ = nullptr; // the file panel's model, owned by the window's session
};

} // namespace tovi
