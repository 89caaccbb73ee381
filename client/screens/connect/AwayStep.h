#pragma once

// QML singleton `AwayStep`: the step the remote-access guide has reached, 0 (account) to 3
// (pairing), kept in the settings under "VelnorTovi.awayStep" so the person can leave to set up
// the VPN and come back to it, also after quitting. One per program: every window's guide shows
// the same step and follows a change made in another. A stored value outside 0...3 reads as the
// nearest end; `settle` writes the in-range value back. Main thread only.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;
class QJSEngine;

namespace tovi {

class PreferenceStore;

class AwayStep : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int step READ step WRITE setStep NOTIFY changed)
public:
    static constexpr const char* key = "VelnorTovi.awayStep";

    explicit AwayStep(std::shared_ptr<PreferenceStore> preferences, QObject* parent = nullptr);

    // The program's step, over the app's settings file until `use` gives another.
    static AwayStep& shared();
    static AwayStep* create(QQmlEngine*, QJSEngine*);
    void use(std::shared_ptr<PreferenceStore> preferences);

    int step() const;
    void setStep(int step);
    // The guide came on screen: the in-range step is stored, even when unchanged.
    Q_INVOKABLE void settle() { setStep(step()); }

signals:
    void changed();

private:
    std::shared_ptr<PreferenceStore> preferences_;
};

} // namespace tovi
