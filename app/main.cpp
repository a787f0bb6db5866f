// Entry point of camclient. Until the windows exist it reports its version
// and exits cleanly.
#include <cstdio>
#include <cstring>

#include "app/Version.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf("usage: camclient [--version] [--help]\n");
      return 0;
    }
  }
  std::printf("camclient %s\n", app::kVersion);
  return 0;
}
