// The signed-in user's local folders the side tab's chooser offers:
// snapshots (choice 11) and recordings (choice 22), opened in the desktop's
// file manager.
#pragma once

#include <optional>
#include <string>

namespace camclient::home {

// The folder of a chooser choice; none for any other value.
std::optional<std::string> localFolderOfChoice(int choice);
// Opens the folder of the choice in the file manager; false for an unknown
// choice or when the desktop could not open it.
bool revealLocalFolder(int choice);

}  // namespace camclient::home
