/*
 * Tests the RTSP reader end to end, through its C interface and, for connect options, through the
 * class beneath it. Frames arrive on the reader's own thread and go into a mutex-guarded list, on
 * which the test thread waits with a time limit before it checks anything. Working streams come
 * from a test server, while bad peers are played by a small loopback listener that runs a handler
 * for each connection. A collector has to outlive the reader that delivers into it, so tests
 * declare the collector first and the reader after it.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ClipPackets.h"
#include "fixtures/media/MediaClips.h"
#include "fixtures/media/MediaTools.h"
#include "fixtures/media/RtspTestServer.h"
#include "fixtures/system/Process.h"
#include "sdk/media/CRtspReader.h"
#include "sdk/media/TZ_MediaReader.h"

namespace {

using camclient::test::RtspTestServer;
using namespace std::chrono_literals;

// One delivery, copied out of the callback's buffer so that tests can look at it later from
// another thread.
struct Frame {
  tagMEDIA_FRAME_HEAD head{};
  std::vector<uint8_t> payload;
  std::chrono::steady_clock::time_point at;
};

// Collects what the reader delivers, on its read thread.
class Collector {
 public:
  // The user pointer carries the Collector, since a plain C callback has no object of its own. The
  // frame is copied before the lock is taken, which keeps the locked part short.
  static int callback(unsigned char* frame, int length, void* user, const AVPacket*) {
    auto* self = static_cast<Collector*>(user);
    Frame f;
    std::memcpy(&f.head, frame, sizeof f.head);
    // The payload begins at byte 24, behind the head, and length counts both: a length of 124
    // gives 100 payload bytes.
    f.payload.assign(frame + 24, frame + length);
    f.at = std::chrono::steady_clock::now();
    std::lock_guard guard(self->lock_);
    // A mismatch is only counted here and asserted later on the test thread. With payloadSize 100,
    // any length but 124 counts as bad.
    if (static_cast<size_t>(length) != f.head.payloadSize + 24) ++self->badLengths_;
    self->frames_.push_back(std::move(f));
    self->changed_.notify_all();
    return 0;
  }
  // Waits until count frames of the codec have come after from.
  bool waitFor(int codec, size_t count, std::chrono::milliseconds limit, size_t from = 0) {
    // The count is redone from index from at each wake-up, under the lock, so frames that came
    // before the call count too. The index runs over frames of every codec: with from at 50, the
    // first 50 entries are passed over whatever they hold. Returns false if the limit runs out
    // first.
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, limit, [&] {
      size_t n = 0;
      for (size_t i = from; i < frames_.size(); ++i) n += frames_[i].head.codec == codec;
      return n >= count;
    });
  }
  // Returns a copy, so the caller can walk it without the lock while the reader may still be
  // delivering.
  std::vector<Frame> frames() {
    std::lock_guard guard(lock_);
    return frames_;
  }
  size_t size() {
    std::lock_guard guard(lock_);
    return frames_.size();
  }
  int badLengths() {
    std::lock_guard guard(lock_);
    return badLengths_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Frame> frames_;
  int badLengths_ = 0;
};

// Owns one reader handle for the length of a test, so the handle is destroyed even when an ASSERT
// leaves the test early.
class Reader {
 public:
  explicit Reader(Collector* collector) {
    EXPECT_EQ(TZ_RtspReader_Create(&handle_, &Collector::callback, collector), 0);
  }
  // Destroy takes the address of the handle, not the handle itself, because it also sets it to
  // null.
  ~Reader() { TZ_RtspReader_Destroy(&handle_); }
  CRtspReader* get() const { return handle_; }
  int open(const std::string& url) { return TZ_RtspReader_Open(handle_, url.c_str()); }

 private:
  CRtspReader* handle_ = nullptr;
};

// A TCP listener on 127.0.0.1 that hands each connection to a handler on its
// own thread (the handler closes it).
class TcpListener {
 public:
  using Handler = std::function<void(int)>;
  // Port 0 lets the kernel pick a free port; a fixed port is given to take over an address another
  // server has just left.
  TcpListener(Handler handler, int port = 0) : handler_(std::move(handler)) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    // Allows binding to a port whose earlier connections still linger in TIME_WAIT, as happens
    // when a listener takes a stopped server's place.
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // Failure is only recorded, since a constructor cannot use ASSERT; tests that depend on it
    // check bound().
    bound_ =
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd_, 16) == 0;
    socklen_t len = sizeof addr;
    // Reads back the port the kernel chose, which is the one tests put in their URLs.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, in the constructor body, when all members the thread uses already exist.
    thread_ = std::thread([this] {
      while (true) {
        const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        // The destructor's shutdown makes the blocked accept fail, and that is how this loop ends.
        if (client < 0) return;
        ++accepted_;
        handlers_.emplace_back([this, client] { handler_(client); });
      }
    });
  }
  ~TcpListener() {
    // Order matters: shutdown wakes the accept thread, and only after that thread is joined can
    // handlers_ no longer grow, so it can be walked and joined. A handler that never returns would
    // block here for good.
    shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
    for (auto& t : handlers_) t.join();
  }
  bool bound() const { return bound_; }
  int port() const { return port_; }
  int accepted() const { return accepted_; }

 private:
  Handler handler_;
  int fd_ = -1;
  int port_ = 0;
  bool bound_ = false;
  // Atomic because the accept thread raises it while the test thread reads it.
  std::atomic<int> accepted_{0};
  std::thread thread_;
  std::vector<std::thread> handlers_;
};

// Reads up to the blank line that ends the request headers. The search covers all text so far, so
// an end mark split over two reads is still found. If the peer closes or an error comes first, it
// returns what has arrived, perhaps nothing.
std::string readRequest(int fd) {
  std::string request;
  char buf[1024];
  while (request.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    request.append(buf, static_cast<size_t>(n));
  }
  return request;
}

// Binds to port 0 to learn a free port, then closes the socket, so that a connect to that port
// finds no listener.
int unusedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

std::string urlOn(int port) { return "rtsp://127.0.0.1:" + std::to_string(port) + "/live"; }

TEST(RtspReader, NullHandleAndArguments) {
  // Bad arguments give -1 throughout, which keeps them apart from the -2 of a connect that fails.
  EXPECT_EQ(TZ_RtspReader_Create(nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(TZ_RtspReader_Open(nullptr, "rtsp://127.0.0.1/"), -1);
  EXPECT_EQ(TZ_RtspReader_SetUrl(nullptr, "rtsp://127.0.0.1/"), -1);
  EXPECT_EQ(TZ_RtspReader_Close(nullptr), -1);
  EXPECT_EQ(TZ_RtspReader_Destroy(nullptr), -1);
  char version[256] = {};
  EXPECT_EQ(TZ_RtspReader_GetVersion(version, sizeof version), 0x1000700);
  // The version is the return value, so a null buffer of size 0 still gets it.
  EXPECT_EQ(TZ_MediaFile_GetVersion(nullptr, 0), 0x1000700);

  Collector collector;
  CRtspReader* handle = nullptr;
  ASSERT_EQ(TZ_RtspReader_Create(&handle, &Collector::callback, &collector), 0);
  EXPECT_EQ(TZ_RtspReader_Open(handle, nullptr), -1);
  // The URL is 17 + 250 = 267 characters long, and open turns it down as a bad argument.
  EXPECT_EQ(TZ_RtspReader_Open(handle, ("rtsp://127.0.0.1/" + std::string(250, 'a')).c_str()), -1);
  EXPECT_EQ(TZ_RtspReader_SetUrl(handle, nullptr), -1);
  EXPECT_EQ(TZ_RtspReader_SetUrl(handle, "rtsp://127.0.0.1/x"), 0);
  EXPECT_EQ(TZ_RtspReader_Close(handle), 0) << "closing a reader that never opened";
  EXPECT_EQ(TZ_RtspReader_Destroy(&handle), 0);
  EXPECT_EQ(handle, nullptr);
}

// FFmpeg drops option names it does not know without a word; every name the
// reader passes must be taken, and the check must see one that is not.
TEST(RtspReader, ConnectOptionsAreNamesFfmpegKnows) {
  RtspTestServer server({"live", "--audio", "none"});
  ASSERT_TRUE(server.start()) << server.error();
  // One reader per connect: a session left open and unread fills its socket,
  // and the server, stuck sending to it, would answer the next one never.
  {
    CRtspReader reader(nullptr, nullptr);
    tz::ffmpeg::Dictionary options;
    CRtspReader::setConnectOptions(options);
    std::vector<std::string> leftover;
    // Options that were not taken come back in leftover as name=value strings, so an empty list
    // means every name was known.
    ASSERT_EQ(reader.connect(server.url(), options, leftover), 0);
    EXPECT_TRUE(leftover.empty()) << leftover.front();
  }
  {
    // The names of older FFmpeg versions are not known to this one. The
    // known socket timeout keeps the connect bounded all the same.
    CRtspReader reader(nullptr, nullptr);
    tz::ffmpeg::Dictionary options;
    options.set("timeout", "5000000");
    options.set("rtsp_transport", "tcp");
    options.set("stimeout", "5000000");
    options.set("user-agent", "x");
    std::vector<std::string> leftover;
    // Unknown options do not make the connect fail; they only show up in leftover, which is why
    // the list has to be checked.
    ASSERT_EQ(reader.connect(server.url(), options, leftover), 0);
    EXPECT_EQ(leftover, (std::vector<std::string>{"stimeout=5000000", "user-agent=x"}));
  }
}

TEST(RtspReader, SendsItsUserAgent) {
  std::mutex lock;
  std::string request;
  TcpListener server([&](int fd) {
    const std::string r = readRequest(fd);
    {
      std::lock_guard guard(lock);
      // Keeps the first request that is not empty, so a later connection cannot overwrite it. The
      // lock is needed because each handler runs on its own thread.
      if (request.empty()) request = r;
    }
    ::close(fd);
  });
  ASSERT_TRUE(server.bound());
  Collector collector;
  Reader reader(&collector);
  // The listener reads the request and hangs up without an answer, so open fails, but by then the
  // request has been captured.
  EXPECT_EQ(reader.open(urlOn(server.port())), -2);
  std::lock_guard guard(lock);
  EXPECT_NE(request.find("User-Agent: PelmorCompany\r\n"), std::string::npos) << request;
}

TEST(RtspReader, FailedConnects) {
  Collector collector;
  Reader reader(&collector);
  // Nothing listening.
  EXPECT_EQ(reader.open(urlOn(unusedPort())), -2);
  // Not RTSP at all.
  TcpListener garbage([](int fd) {
    readRequest(fd);
    const char reply[] = "HTTP/1.0 400 Bad Request\r\n\r\n";
    // The size less one leaves out the closing null byte, and MSG_NOSIGNAL turns a write to a
    // closed peer into an error instead of a signal that would end the test program.
    send(fd, reply, sizeof reply - 1, MSG_NOSIGNAL);
    ::close(fd);
  });
  EXPECT_EQ(reader.open(urlOn(garbage.port())), -2);
  // A server that takes the connection and never answers: given up on after
  // the 5 s connect limit, not waited on forever.
  std::atomic<bool> release{false};
  TcpListener silent([&](int fd) {
    while (!release) std::this_thread::sleep_for(20ms);
    ::close(fd);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(reader.open(urlOn(silent.port())), -2);
  const auto waited = std::chrono::steady_clock::now() - start;
  // Has to be set before the listener goes out of scope, since its destructor joins the handler
  // that loops on this flag.
  release = true;
  // The lower bound shows that the reader really waited for an answer; the upper one leaves wide
  // room for a slow machine around the 5 s limit.
  EXPECT_GE(waited, 4s);
  EXPECT_LT(waited, 20s);
  EXPECT_EQ(collector.size(), 0u);
}

// One audio setup for the live test: what the server is asked to send, and the codec, frame type
// and ADTS rate index expected in the delivered frames.
struct LiveCase {
  const char* name;
  const char* audio;
  int rate;
  int audioCodec;
  uint8_t audioType;
  int adtsIndex;  // -1 without ADTS
};

class RtspLive : public ::testing::TestWithParam<LiveCase> {};

TEST_P(RtspLive, DeliversFramesBehindTheHead) {
  const LiveCase& c = GetParam();
  RtspTestServer server({"live", "--rate", std::to_string(c.rate), "--audio", c.audio});
  ASSERT_TRUE(server.start()) << server.error();
  Collector collector;
  Reader reader(&collector);
  ASSERT_EQ(reader.open(server.url()), 0);
  ASSERT_TRUE(collector.waitFor(E_AV_CODEC_H264, 40, 20s));
  ASSERT_TRUE(collector.waitFor(c.audioCodec, 10, 10s));
  EXPECT_EQ(TZ_RtspReader_Close(reader.get()), 0);
  // The count is taken once close has returned, so a single frame in the next 200 ms would make
  // the two sizes differ.
  const size_t after = collector.size();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(collector.size(), after) << "nothing is delivered after close";
  EXPECT_EQ(collector.badLengths(), 0);

  std::vector<uint8_t> video;
  int keys = 0;
  uint32_t lastVideo = 0;
  for (const auto& f : collector.frames()) {
    if (f.head.codec == E_AV_CODEC_H264) {
      const std::vector<int> types = media_test::annexBNalTypes(f.payload);
      ASSERT_FALSE(types.empty());
      if (f.head.frameType == MEDIA_FRAME_VIDEO_KEY) {
        ++keys;
        // The stream's parameter sets lead every key frame.
        EXPECT_EQ(types[0], 7);
        // NAL type 5 is an IDR slice, the picture a decoder can start from; type 7, checked above,
        // is the sequence parameter set.
        EXPECT_NE(std::find(types.begin(), types.end(), 5), types.end());
      } else {
        EXPECT_EQ(f.head.frameType, MEDIA_FRAME_VIDEO);
      }
      EXPECT_GE(f.head.timestampMs, lastVideo);
      lastVideo = f.head.timestampMs;
      // Frames before the first key frame are left out, as they refer to pictures that were never
      // received and would make the decode below report errors.
      if (keys > 0) video.insert(video.end(), f.payload.begin(), f.payload.end());
    } else {
      ASSERT_EQ(f.head.codec, c.audioCodec);
      EXPECT_EQ(f.head.frameType, c.audioType);
      if (c.adtsIndex >= 0) {
        ASSERT_GT(f.payload.size(), 7u);
        EXPECT_EQ(f.payload[0], 0xFF);
        // The rate index is the four bits above the lowest two of the third ADTS byte: 0x50
        // shifted right by 2 is 0x14, and its low four bits give 4, the index for 44100 Hz. Index
        // 11 stands for 8000 Hz.
        EXPECT_EQ((f.payload[2] >> 2) & 0xF, c.adtsIndex);
        // The length in the ADTS header counts the header too, so equality means each delivery
        // holds exactly one whole AAC frame.
        EXPECT_EQ(camclient::test::adtsFrameLength(f.payload.data()), f.payload.size());
      }
    }
  }
  EXPECT_GE(keys, 1);
  // What arrived from the first key frame on is a stream ffmpeg decodes.
  const std::filesystem::path out = media_test::testOutputFolder() / "live.h264";
  camclient::test::writeFileBytes(out, video);
  const auto decoded = fixtures::runProcess(
      {"ffmpeg", "-nostdin", "-v", "error", "-f", "h264", "-i", out.string(), "-f", "null", "-"});
  EXPECT_EQ(decoded.exitCode, 0);
  // ffmpeg can exit with 0 after passing over damaged data, so its error output, limited to errors
  // by -v error, has to be empty as well.
  EXPECT_EQ(decoded.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Audio, RtspLive,
    ::testing::Values(LiveCase{"AAC_44100", "aac", 44100, E_AV_CODEC_AAC, MEDIA_FRAME_AAC_ADTS, 4},
                      LiveCase{"AAC_8000", "aac", 8000, E_AV_CODEC_AAC, MEDIA_FRAME_AAC_ADTS, 11},
                      LiveCase{"Alaw_8000", "alaw", 8000, E_AV_CODEC_G711A, MEDIA_FRAME_AUDIO, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// A live stream that ends is connected again, with a pause between tries,
// until the server is back; close ends the reader at once meanwhile.
TEST(RtspReader, ReconnectsALiveStreamWithPausesBetweenTries) {
  RtspTestServer server({"live", "--audio", "none"});
  ASSERT_TRUE(server.start()) << server.error();
  Collector collector;
  Reader reader(&collector);
  ASSERT_EQ(reader.open(server.url()), 0);
  ASSERT_TRUE(collector.waitFor(E_AV_CODEC_H264, 10, 20s));

  // Stopped first so that its port is free for the listener below, which needs the very address
  // the reader goes on trying.
  server.stop();
  int tries = 0;
  {
    // In the server's place, a listener that turns every try away.
    TcpListener refuser([](int fd) { ::close(fd); }, server.port());
    ASSERT_TRUE(refuser.bound());
    std::this_thread::sleep_for(3s);
    tries = refuser.accepted();
  }
  EXPECT_GE(tries, 2) << "the reader keeps trying";
  // Ten tries in 3 s would be one about every 300 ms; a loop without a pause would go far beyond
  // that on loopback.
  EXPECT_LE(tries, 10) << "with a pause between tries, not in a spin";

  // Taken before the server restarts, so that the wait counts only frames of the new session and
  // not those from the first one.
  const size_t before = collector.size();
  ASSERT_TRUE(server.start()) << server.error();
  EXPECT_TRUE(collector.waitFor(E_AV_CODEC_H264, 10, 20s, before))
      << "frames again after the server came back";

  server.stop();
  // Gives the reader time to notice the lost stream, so that close comes while it is trying to
  // reconnect.
  std::this_thread::sleep_for(300ms);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(TZ_RtspReader_Close(reader.get()), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << "close does not wait out a reconnect";
}

}  // namespace
