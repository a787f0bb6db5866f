// The P2P library's diagnostic lines: discarded unless a sink is set.
#pragma once

// Every diagnostic line of the P2P library goes here; it is discarded.
void PPPP_DebugPrint(int levelMask, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Where PPPP_DebugPrint lines go instead of nowhere (null: discarded again),
// for a diagnostic tool that shows the library's datagrams. The lines name
// messages, addresses and device IDs, never keys or signs.
void PPPP_SetDebugSink(void (*sink)(const char* line));
