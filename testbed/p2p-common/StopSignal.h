// SIGINT / SIGTERM end a test-bed program cleanly: the handlers only set a
// flag that the program's loops read.
#pragma once

void installStopSignals();
bool stopRequested();
