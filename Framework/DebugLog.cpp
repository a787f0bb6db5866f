/*
 * Builds the debug text in debugLogText and pushes it out at once in writeDebugLog, flushing so
 * that it shows even if the process ends soon after.
 */
#include "Framework/DebugLog.h"

#include <cstdio>

#include "model/helpers/TextTrimming.h"

namespace camclient::cloud {

std::string debugLogText(std::string_view filePath, std::string_view function, unsigned line,
                         std::string_view message) {
  const auto slash = filePath.find_last_of('/');
  const auto fileName = slash == std::string_view::npos ? filePath : filePath.substr(slash + 1);
  std::string text = model::removingOccurrences(fileName, "cpp");
  text.append(function);
  text.append("[").append(std::to_string(line)).append("]:\n");
  text.append(message);
  text.append("\n");
  return text;
}

void writeDebugLog(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace camclient::cloud
