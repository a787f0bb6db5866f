#pragma once
// The cloud client's debug print: one line naming the calling source file
// (without its "cpp" extension word), function and line, then the message.
// It prints unconditionally; callers never pass secrets to it.

#include <sstream>
#include <string>
#include <string_view>

namespace camclient::cloud {

// "<file>.<function>[<line>]:\n<message>\n" where <file> is the last path
// component of `filePath` with every "cpp" removed (the dot stays).
std::string debugLogText(std::string_view filePath, std::string_view function, unsigned line,
                         std::string_view message);

// Writes the text to standard output in one piece.
void writeDebugLog(std::string_view text);

template <class T>
void printDebugLog(const T& message, std::string_view filePath, std::string_view function,
                   unsigned line) {
  std::ostringstream text;
  text << message;
  writeDebugLog(debugLogText(filePath, function, line, text.str()));
}

}  // namespace camclient::cloud

// printDebugLog with the calling file, function and line.
#define CAMCLIENT_DEBUG_LOG(message) \
  ::camclient::cloud::printDebugLog((message), __FILE__, __func__, __LINE__)
