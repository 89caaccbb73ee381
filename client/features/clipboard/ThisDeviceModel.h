#pragma once

// This device's section of the settings panel: the three-finger gesture switch, the gestures the
// device sends with what each does on the Mac, the notes under the clipboard and gesture blocks.
// The clipboard rows read ClipboardSharing, the app lock's rows its controller. Main thread only.

#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "input/TrackpadGestures.h"
#include "session/PreferenceStore.h"

namespace tovi {

class ThisDeviceModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString macName READ macName NOTIFY changed)
    // The window's clipboard sharing, which the section's clipboard rows show.
    Q_PROPERTY(QObject* sharing READ sharing CONSTANT)
    Q_PROPERTY(bool gesturesOn READ gesturesOn WRITE setGesturesOn NOTIFY changed)
    // The Mac takes three-finger gestures (its gesture level is at least 1).
    Q_PROPERTY(bool gesturesTaken READ gesturesTaken NOTIFY changed)
    Q_PROPERTY(bool screenReader READ screenReader NOTIFY changed)
    Q_PROPERTY(QString gesturesFooter READ gesturesFooterText NOTIFY changed)
    Q_PROPERTY(QVariantList gestureRows READ gestureRows CONSTANT)
    // The clipboard block's English texts (translated by the views).
    Q_PROPERTY(QString clipboardSwitchTitle READ clipboardSwitchTitle CONSTANT)
    Q_PROPERTY(QString clipboardRowTitle READ clipboardRowTitle NOTIFY changed)

public:
    static constexpr const char* gesturesKey = "VelnorTovi.trackpadGestures";
    static constexpr const char* deviceWord = "computer";

    struct Port {
        std::function<std::optional<std::int64_t>()> hostGestures = [] { return std::optional<std::int64_t>(); };
        std::function<std::string()> macName = [] { return std::string(); };
        std::function<bool(TrackpadGestures::Gesture)> sendGesture = [](TrackpadGestures::Gesture) { return false; };
        std::function<bool()> screenReader = [] { return false; };
    };

    ThisDeviceModel(Port port, std::shared_ptr<PreferenceStore> preferences, QObject* sharing = nullptr,
                    QObject* parent = nullptr);
    QObject* sharing() const { return sharing_; }

    // The note under the gesture block.
    static std::string gesturesFooter(bool on, std::optional<std::int64_t> hostGestures, bool voiceOver,
                                      const std::string& mac, const std::string& device);
    // Gesture names as the rows' actions carry them.
    static std::optional<TrackpadGestures::Gesture> gestureNamed(const QString& name);

    QString macName() const;
    bool gesturesOn() const;
    void setGesturesOn(bool on);
    bool gesturesTaken() const;
    bool screenReader() const { return port_.screenReader(); }
    QString gesturesFooterText() const;
    QVariantList gestureRows() const;
    QString clipboardSwitchTitle() const;
    QString clipboardRowTitle() const;
    Q_INVOKABLE QString clipboardFootnote(bool on) const;
    // Sends a three-finger gesture by name; false when unknown or not taken.
    Q_INVOKABLE bool perform(const QString& gesture);

public slots:
    // The session's published state changed.
    void sessionChanged() { emit changed(); }

signals:
    void changed();

private:
    Port port_;
    std::shared_ptr<PreferenceStore> preferences_;
    QObject* sharing_;
};

} // namespace tovi
