// The server-list text of a device: "p=" followed by up to three server names
// (host names or dotted addresses) separated by "," and ended by ";".
#pragma once

inline constexpr int PPPP_SERVER_COUNT = 3;
inline constexpr int PPPP_SERVER_NAME_SIZE = 40;  // at most 39 characters and a NUL

// Takes the part after the first "p=" up to the next ";" and copies at most
// 39 characters of each of its first three ","-separated names into `names`
// (the rest of each slot, and slots without a name, stay empty). Returns 0,
// or -2 when the text has no "p=" or no ";" after it.
int PPPP_ParseServerList(const char* list, char names[PPPP_SERVER_COUNT][PPPP_SERVER_NAME_SIZE]);
