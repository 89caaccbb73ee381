#pragma once

// The stream screen's viewport follows the screen that shows its window: a move to another screen,
// or a new refresh rate of that screen, sends the viewport again with the frame rate it now allows.
// Main thread; the connections end with the window or the model.

class QWindow;

namespace tovi {

class StreamScreenModel;

void followScreenRate(QWindow& window, StreamScreenModel& model);

} // namespace tovi
