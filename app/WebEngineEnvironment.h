// The web engine's process settings, made before the first web page starts
// its helper processes: its sandbox cannot run as root, so it is turned off
// only then; with no GPU device (a virtual display, a server) it renders in
// software. Settings the user has made already are kept.
#pragma once

namespace camclient::app {

void prepareWebEngineEnvironment();

}  // namespace camclient::app
