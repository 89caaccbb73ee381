#pragma once

// The app lock, one per process: while it is on, the program starts locked, locks again on a
// return after the grace period away, and veils its windows whenever it is not the active
// program. Unlocking asks the device's owner. Everything runs on the main thread; the only other
// thread is the authentication's answer, moved to the main Scheduler before it touches state.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "OwnerAuthentication.h"
#include "ScenePhases.h"
#include "tovi/core/Scheduler.h"

class QQmlEngine;
class QJSEngine;

namespace tovi {

class PreferenceStore;

class ToviAppLockController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(int graceSeconds READ graceSeconds WRITE setGraceSeconds NOTIFY changed)
    Q_PROPERTY(bool isLocked READ isLocked NOTIFY changed)
    Q_PROPERTY(bool isPrivacyVeiled READ isPrivacyVeiled NOTIFY changed)
    Q_PROPERTY(QString lastError READ lastError NOTIFY changed)
    Q_PROPERTY(QObject* prompt READ prompt CONSTANT)

public:
    static constexpr const char* enabledKey = "VelnorTovi.appLockEnabled";
    static constexpr const char* graceKey = "VelnorTovi.appLockGraceSeconds";
    static constexpr int defaultGraceSeconds = 60;
    static constexpr const char* reason = "解鎖 Velnor Tovi 以存取已配對的 Mac";
    static constexpr const char* noOwnerAuthentication = "這個帳號無法以密碼驗證";

    struct Seams {
        std::shared_ptr<PreferenceStore> preferences;
        std::shared_ptr<Scheduler> main; // its clock times the trips away
        std::shared_ptr<OwnerAuthentication> authentication;
    };
    explicit ToviAppLockController(Seams seams, QObject* parent = nullptr);
    ~ToviAppLockController() override;

    // The program's controller, made on first use from the seams given to `prepareShared` (the
    // app's settings file, the Qt main thread and PAM when none were given).
    static ToviAppLockController& shared();
    static void prepareShared(std::function<Seams()> make);
    // The app's seams over the given settings file (the app's own when empty).
    static Seams desktop(const std::string& settingsFile);
    static ToviAppLockController* create(QQmlEngine*, QJSEngine*);

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    int graceSeconds() const { return graceSeconds_; }
    void setGraceSeconds(int seconds);
    bool isLocked() const { return isLocked_; }
    bool isPrivacyVeiled() const { return isPrivacyVeiled_; }
    QString lastError() const { return lastError_; }
    QObject* prompt() const;
    bool authenticating() const { return authenticating_; }

    void handleScenePhase(ScenePhase phase);
    Q_INVOKABLE void unlockIfNeeded();
    Q_INVOKABLE void lockNow();

signals:
    void changed();

private:
    struct Alive {
        ToviAppLockController* self;
    };
    void finish(const OwnerAuthentication::Result& result);
    void setLastError(const QString& text);

    Seams seams_;
    bool enabled_ = false;
    int graceSeconds_ = defaultGraceSeconds;
    bool isLocked_ = false;
    bool isPrivacyVeiled_ = false;
    QString lastError_;
    std::optional<Seconds> backgroundedAt_;
    bool authenticating_ = false;
    std::shared_ptr<Alive> alive_;
};

} // namespace tovi
