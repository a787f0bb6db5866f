// DRW channel throughput and latency on loopback, against the raw UDP
// throughput of the same socket path as the ceiling.
//
//   drw_throughput [seconds per run, default 1.5]
//
// Every throughput figure runs one direction (client to device) of a session
// pair whose datagrams go through a forwarder; the forwarder loses 0 % or 5 %
// of them. The ceiling is a plain sender pushing DRW-sized datagrams through
// the same forwarder as fast as it can. The round trip is a 1 KiB message
// echoed by the device over a direct path. MB = 2^20 bytes.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "fixtures/net/LossyForwarder.h"
#include "fixtures/pppp/SessionPair.h"
#include "sdk/pppp/PPPP_API.h"

using Clock = std::chrono::steady_clock;
using pppptest::SessionPair;

namespace {

constexpr double kMB = 1024.0 * 1024.0;
constexpr size_t kDatagram = 4 + 4 + 1024;  // a full DRW datagram: header, DRW head, data

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Raw UDP: one sender pushing full-size datagrams, one receiver counting them.
double rawUdpMBps(bool throughForwarder, double seconds) {
  const int sender = pppptest::openSessionSocket();
  const int receiver = pppptest::openSessionSocket();
  const int big = 4 * 1024 * 1024;
  setsockopt(receiver, SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
  sockaddr_in to = pppptest::socketAddress(receiver);
  std::unique_ptr<testnet::LossyForwarder> forwarder;
  if (throughForwarder) {
    forwarder = std::make_unique<testnet::LossyForwarder>(pppptest::socketAddress(sender), to);
    to = forwarder->sideA();
  }
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> received{0};
  std::thread reader([&] {
    std::vector<uint8_t> buf(2048);
    timeval wait{0, 100000};
    setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    while (!stop) {
      const ssize_t n = recv(receiver, buf.data(), buf.size(), 0);
      if (n > 0) {
        received += 1024;
      }
    }
  });
  std::vector<uint8_t> datagram(kDatagram, 0x5A);
  const Clock::time_point start = Clock::now();
  uint64_t atStart = 0;
  bool warm = false;
  Clock::time_point measured = start;
  while (secondsSince(start) < seconds + 0.5) {
    if (!warm && secondsSince(start) >= 0.5) {
      warm = true;
      atStart = received;
      measured = Clock::now();
    }
    sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to),
           sizeof(to));
  }
  const double rate = static_cast<double>(received - atStart) / kMB / secondsSince(measured);
  stop = true;
  reader.join();
  forwarder.reset();
  close(sender);
  close(receiver);
  return rate;
}

// DRW: one writer and one reader per channel, the writer held back while
// 1 MB is unacknowledged, as a sender of video would be.
double drwMBps(uint8_t algo, int channels, std::optional<double> loss, double seconds) {
  std::optional<testnet::Impairments> path;
  if (loss) {
    path = testnet::Impairments{};
    path->loss = *loss;
  }
  SessionPair pair(algo, path, 4242);
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> received{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < channels; ++c) {
    const auto ch = static_cast<uint8_t>(c);
    threads.emplace_back([&, ch] {
      std::vector<char> chunk(16384, 'd');
      while (!stop) {
        uint32_t queued = 0;
        if (PPPP_ChannelBufferSize(pair.client, ch, &queued, nullptr) < 0) {
          return;
        }
        if (queued > 1024 * 1024) {
          std::this_thread::sleep_for(std::chrono::microseconds(500));
          continue;
        }
        if (PPPP_ChannelWrite(pair.client, ch, chunk.data(), static_cast<int>(chunk.size())) < 0) {
          return;
        }
      }
    });
    threads.emplace_back([&, ch] {
      std::vector<char> buf(65536);
      while (!stop) {
        int length = static_cast<int>(buf.size());
        const int rc = PPPP_ChannelRead(pair.device, ch, buf.data(), &length, 100);
        if (rc != 0 && rc != ERROR_PPPP_TIME_OUT) {
          return;
        }
        received += static_cast<uint64_t>(length);
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // past the start of the window
  const uint64_t atStart = received;
  const Clock::time_point start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double rate = static_cast<double>(received - atStart) / kMB / secondsSince(start);
  stop = true;
  for (std::thread& t : threads) {
    t.join();
  }
  return rate;
}

struct Percentiles {
  double p50, p99;
};

// A 1 KiB message from client to device and back, over a direct path.
Percentiles roundTripMs(uint8_t algo, int rounds) {
  SessionPair pair(algo);
  std::atomic<bool> stop{false};
  std::thread echo([&] {
    std::vector<char> buf(1024);
    while (!stop) {
      int length = 1024;
      if (PPPP_ChannelRead(pair.device, 0, buf.data(), &length, 100) == 0 && length == 1024) {
        PPPP_ChannelWrite(pair.device, 0, buf.data(), length);
      }
    }
  });
  std::vector<char> message(1024, 'r'), back(1024);
  std::vector<double> samples;
  for (int i = 0; i < rounds; ++i) {
    const Clock::time_point start = Clock::now();
    PPPP_ChannelWrite(pair.client, 0, message.data(), 1024);
    int got = 0;
    while (got < 1024) {
      int length = 1024 - got;
      if (PPPP_ChannelRead(pair.client, 0, back.data() + got, &length, 2000) < 0 && length == 0) {
        break;
      }
      got += length;
    }
    samples.push_back(secondsSince(start) * 1000.0);
  }
  stop = true;
  echo.join();
  std::sort(samples.begin(), samples.end());
  return {samples[samples.size() / 2],
          samples[std::min(samples.size() - 1, samples.size() * 99 / 100)]};
}

const char* nameOf(uint8_t algo) { return algo == 0 ? "first algorithm" : "algorithm 1"; }

}  // namespace

// Runs of the ceiling and of the DRW figure taken in turn (raw, DRW, raw,
// DRW, ...), so that a change of the machine's load falls on both alike.
constexpr int kPairs = 3;

struct PairFigures {
  std::vector<double> drw, ratios;
};

// Each pair: the raw ceiling of the same path, then the DRW figure; prints
// the ratio of each pair, then the medians and ranges.
void measurePairs(const char* label, bool throughForwarder, const std::function<double()>& drwRun,
                  double seconds) {
  PairFigures figures;
  std::printf("  %s\n", label);
  for (int pair = 0; pair < kPairs; ++pair) {
    const double raw = rawUdpMBps(throughForwarder, seconds);
    const double drw = drwRun();
    figures.drw.push_back(drw);
    figures.ratios.push_back(raw > 0 ? 100.0 * drw / raw : 0.0);
    std::printf("    pair %d: raw %8.1f MB/s  DRW %8.2f MB/s  %5.1f %% of raw\n", pair + 1, raw,
                drw, figures.ratios.back());
  }
  auto spread = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return std::array<double, 3>{n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(),
                                 v.back()};
  };
  const auto drw = spread(figures.drw);
  const auto ratio = spread(figures.ratios);
  std::printf("    median: DRW %.2f MB/s (%.2f..%.2f), %.1f %% of raw (%.1f..%.1f)\n", drw[0],
              drw[1], drw[2], ratio[0], ratio[1], ratio[2]);
}

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 1.5;
  if (PPPP_Initialize("bench") != 0) {
    std::fprintf(stderr, "cannot initialise the P2P library\n");
    return 1;
  }
  std::printf(
      "DRW throughput on loopback, client to device, %.1f s per run, %d pairs of runs per figure: "
      "the raw\n"
      "UDP ceiling of the same path (1032-byte datagrams), then DRW (MB = 2^20 bytes)\n\n",
      seconds, kPairs);
  for (uint8_t algo : {uint8_t{1}, uint8_t{0}}) {
    std::printf("%s\n", nameOf(algo));
    measurePairs(
        "4 channels, direct path, 0 % loss", false,
        [&] { return drwMBps(algo, 4, std::nullopt, seconds); }, seconds);
    for (int channels : {1, 4}) {
      for (double loss : {0.0, 0.05}) {
        char label[80];
        std::snprintf(label, sizeof label, "%d channel%s, forwarder, %.0f %% loss", channels,
                      channels == 1 ? "" : "s", loss * 100.0);
        measurePairs(
            label, true, [&] { return drwMBps(algo, channels, loss, seconds); }, seconds);
      }
    }
    const Percentiles rtt = roundTripMs(algo, algo == 0 ? 100 : 500);
    std::printf("  round trip of a 1 KiB message (direct): p50 %.2f ms, p99 %.2f ms\n\n", rtt.p50,
                rtt.p99);
  }
  PPPP_DeInitialize();
  return 0;
}
