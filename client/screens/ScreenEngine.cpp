/*
 * Readies a QML engine for the screens: registers the video types once per process, then gives
 * this engine its import path and picture provider.
 */
#include "screens/ScreenEngine.h"

#include <QQmlEngine>

#include "screens/ScreenPictures.h"
#include "screens/StreamScreenModel.h"
#include "video/HEVCDisplayView.h"
#include "video/VideoStream.h"

namespace tovi {

void prepareScreenEngine(QQmlEngine& engine, const StreamScreenModel& model) {
    static const bool registered = [] {
        qmlRegisterType<HEVCDisplayView>("Tovi.Video", 1, 0, "HEVCDisplayView");
        qmlRegisterAnonymousType<VideoStream>("Tovi.Video", 1);
        return true;
    }();
    (void)registered;
    engine.addImportPath("qrc:/");
    // The engine takes ownership of the provider, so nothing here deletes it.
    engine.addImageProvider("tovi", new ScreenImageProvider(model.pictures()));
}

} // namespace tovi
