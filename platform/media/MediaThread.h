#pragma once

#include <functional>

class QObject;

namespace tovi {

// The one thread on which the media objects of Qt live and get their events. `run` executes a
// piece of work there and waits for it (at once when already on it).
namespace MediaThread {
QObject* context();
void run(const std::function<void()>& work);
} // namespace MediaThread

} // namespace tovi
