// Lets the Qt event loop drain the platform's main queue: every task queued
// on platform::mainQueue() from any thread runs on the GUI thread in a later
// turn of the event loop.
#pragma once

namespace camclient::session {

// Installs the main queue's wake-up handler on the running QCoreApplication.
// Call once on the main thread after the application object exists.
void installMainQueueBridge();
// Removes it again (before the application object goes away).
void removeMainQueueBridge();

}  // namespace camclient::session
