#pragma once

// Readies a QML engine for the stream screen: the kit's and the screens' import path, the
// display view as `Tovi.Video`'s HEVCDisplayView, the input overlay and the video canvas as
// `Tovi.Input`'s, and the model's pictures as "image://tovi".
// Call on the main thread before loading StreamScreen.

class QQmlEngine;

namespace tovi {

class StreamScreenModel;

void prepareScreenEngine(QQmlEngine& engine, const StreamScreenModel& model);

} // namespace tovi
