/*
 * Makes the stream screen's C++ types and pictures reachable from QML. Type registration happens
 * once per process, while the import path and the image provider are set on each engine passed in.
 */
#include "screens/stream/ScreenEngine.h"

#include <QQmlEngine>

#include "input/surfaces/InputOverlay.h"
#include "input/surfaces/Trackpad.h"
#include "input/surfaces/VideoCanvas.h"
#include "screens/stream/ScreenPictures.h"
#include "screens/stream/StreamScreenModel.h"
#include "video/HEVCDisplayView.h"
#include "video/VideoStream.h"

namespace tovi {

void prepareScreenEngine(QQmlEngine& engine, const StreamScreenModel& model) {
    // A function-local static runs its initializer on the first call only, so preparing a second
    // engine does not register the types again.
    static const bool registered = [] {
        qmlRegisterType<HEVCDisplayView>("Tovi.Video", 1, 0, "HEVCDisplayView");
        qmlRegisterAnonymousType<VideoStream>("Tovi.Video", 1);
        qmlRegisterType<InputOverlay>("Tovi.Input", 1, 0, "InputOverlay");
        qmlRegisterType<VideoCanvas>("Tovi.Input", 1, 0, "VideoCanvas");
        qmlRegisterType<Trackpad>("Tovi.Input", 1, 0, "Trackpad");
        return true;
    }();
    (void)registered;
    engine.addImportPath("qrc:/");
    // The engine takes ownership of the provider, which shares the picture store with the model.
    engine.addImageProvider("tovi", new ScreenImageProvider(model.pictures()));
}

} // namespace tovi
