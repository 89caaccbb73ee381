/*
 * Routes the window's move to another screen, and refresh-rate changes of the screens it has been
 * on, to the model's screenModeChanged.
 */
#include "screens/stream/ScreenRateFollowing.h"

#include <QPointer>
#include <QScreen>
#include <QWindow>

#include "screens/stream/StreamScreenModel.h"

namespace tovi {

void followScreenRate(QWindow& window, StreamScreenModel& model) {
    QPointer<StreamScreenModel> held = &model;
    // The slot attaches to the new screen as well as reporting the move; a null screen is reported
    // but has nothing to connect.
    auto follow = [held](QScreen* screen) {
        if (!held) return;
        held->screenModeChanged();
        // Coming back to a screen already followed must not add a second connection, which would
        // report each rate change twice.
        if (screen)
            QObject::connect(screen, &QScreen::refreshRateChanged, held.data(), &StreamScreenModel::screenModeChanged,
                             Qt::UniqueConnection);
    };
    QObject::connect(&window, &QWindow::screenChanged, &model, follow);
    if (auto* screen = window.screen())
        QObject::connect(screen, &QScreen::refreshRateChanged, &model, &StreamScreenModel::screenModeChanged,
                         Qt::UniqueConnection);
}

} // namespace tovi
