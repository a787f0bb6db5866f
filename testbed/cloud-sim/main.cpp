// cloud-sim: the simulated cloud used by the tests and by hand.

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "testbed/cloud-sim/AccountService.h"
#include "testbed/cloud-sim/DeviceCloud.h"
#include "testbed/cloud-sim/EchoService.h"
#include "testbed/cloud-sim/FaultPlan.h"
#include "testbed/cloud-sim/RequestLog.h"
#include "testbed/cloud-sim/SimConfig.h"
#include "testbed/cloud-sim/SimCrypto.h"
#include "testbed/cloud-sim/SimServer.h"

namespace {

// Written to a temporary name and renamed, so a reader never sees half a port.
void writePortFile(const std::string& path, int port) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << port << '\n';
    if (!out) throw std::runtime_error("cannot write " + tmp);
  }
  std::filesystem::rename(tmp, path);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace cloudsim;
  // SIGINT and SIGTERM are taken by one waiting thread (below), not by
  // whichever worker thread happens to run.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    const CommandLine cl = parseCommandLine(argc, argv);
    if (cl.helpRequested) {
      std::fputs(usageText(), stdout);
      return 0;
    }
    const SimConfig& config = cl.config;
    initCrypto();
    FaultPlan faults;
    for (const auto& f : config.faults) faults.add(f);
    RequestLog log(config.requestLog);
    AccountService accounts(config.users, config.lifetimes);
    EchoService echo;

    SimServer server(config.server, accounts, faults, log);
    server.mount(accounts);
    server.mount(echo);
    DeviceCloud devices(config.camerasFile ? CameraSet::load(*config.camerasFile) : CameraSet(),
                        config.server, accounts, faults, log);
    devices.mountOn(server);
    const int port = server.bind();
    devices.start(port);
    if (config.portFile) writePortFile(*config.portFile, port);
    std::printf("cloud-sim: listening on https://%s:%d/api\n", config.server.host.c_str(), port);
    std::fflush(stdout);

    std::thread stopper([stopSignals] {
      int signal = 0;
      sigwait(&stopSignals, &signal);
      // Every log line is already written; idle keep-alive connections are
      // not worth waiting for.
      std::fflush(stdout);
      std::_Exit(0);
    });
    stopper.detach();
    server.run();
    std::fprintf(stderr, "cloud-sim: the server stopped\n");
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cloud-sim: %s\n", e.what());
    return 2;
  }
}
