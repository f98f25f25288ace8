// The whole door's output path: DoorWrite and DoorWriteLn of ANSI art as the
// file display hands it over (a chunk ends before each ESC), expanded, drawn on
// the local screen (headless) and sent to a caller on a socket pair through the
// UART driver or the FOSSIL substitute; and the same on a local-only kit,
// also with the capture copy on.
// A thread stands in for the caller and reads everything the door sends.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/comm_port.h"
#include "doorkit/kit.h"
#include "doorkit/output.h"
#include "platform/dos/text_file.h"
#include "platform/machine.h"

namespace {

enum class Line { kLocal, kUart, kFossil };
enum class Capture { kOff, kOn };

// Reads the far end of the socket pair until the door's end closes.
class Caller {
 public:
  Caller() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    door_fd_ = fds[0];
    caller_fd_ = fds[1];
    reader_ = std::thread([this] {
      std::vector<char> buffer(1 << 16);
      for (;;) {
        if (::read(caller_fd_, buffer.data(), buffer.size()) <= 0) break;
      }
    });
  }
  ~Caller() {
    if (door_fd_ >= 0) ::shutdown(door_fd_, SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
    if (door_fd_ >= 0) ::close(door_fd_);
    if (caller_fd_ >= 0) ::close(caller_fd_);
  }
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;

  int door_fd() const { return door_fd_; }

 private:
  int door_fd_ = -1;
  int caller_fd_ = -1;
  std::thread reader_;
};

platform::Machine::TestSetup setup(const Caller& caller) {
  platform::Machine::TestSetup s;
  s.variables["DOORKIT_COM1"] = "fd:" + std::to_string(caller.door_fd());
  return s;
}

// A kit as the start-up leaves it: an ANSI caller, paging off, the port open;
// with the capture on, its copy goes to /dev/null.
struct BenchDoor {
  explicit BenchDoor(Line line, Capture capture = Capture::kOff) : machine(setup(caller)), kit(machine) {
    doorkit::CreateBlocks(kit);
    kit.drop.Emulation = "ANS";
    kit.drop.ScreenLines = 24;
    kit.session().ScreenRows = 25;
    kit.session().PauseOn = 0;
    kit.drop.LocalOnly = line == Line::kLocal ? 1 : 0;
    if (line != Line::kLocal) {
      comm::ComSettings s;
      s.Baud = 38400;
      s.ComPort = 1;
      s.CommDriver = line == Line::kUart ? 2 : 1;
      kit.comm.configure(s);
      comm::ComOpen(kit.comm);
    }
    if (capture == Capture::kOn) {
      kit.CaptureFile = std::make_unique<platform::TextFile>(machine.dos());
      if (kit.CaptureFile->Rewrite("/dev/null") != 0) std::abort();
      kit.drop.CaptureOn = 1;
    }
  }
  ~BenchDoor() { comm::ComClose(kit.comm); }

  Caller caller;
  platform::Machine machine;
  doorkit::Kit kit;
};

// One line of the art: colour changes, block characters, letters; 103 bytes
// in the file (with its CR LF), nine calls as the file display makes them.
std::vector<std::string> art_line_chunks() {
  std::vector<std::string> chunks{"\x1b[1;33m"};
  // clang-format off
  const std::string cells[] = {
      "\xB0\xB1" "RT\xDB\xB2\xB0" "Kq ", "ZZ\xDB\xDB\xB1\xB0\xB2" "Ab ",
      "\xB2\xB2\xB2" "Mn\xB0\xB1\xDB" "x ", "Hi\xB0\xB1\xB2\xDB\xB0\xB1\xB2 ",
      "\xDB\xDB\xDB\xDB\xB0\xB0\xB0" "PQ ", "Lorem\xB0\xB1\xB2\xDB ",
  };
  // clang-format on
  for (int i = 0; i < 6; ++i) chunks.push_back("\x1b[3" + std::to_string(i + 1) + "m" + cells[i]);
  chunks.push_back("\x1b[0m");
  return chunks;
}

void art(benchmark::State& state, Line line, Capture capture = Capture::kOff) {
  BenchDoor door(line, capture);
  const std::vector<std::string> chunks = art_line_chunks();
  std::vector<doorkit::MarkedText> texts(chunks.begin(), chunks.end());
  std::int64_t bytes = 2;  // CR LF
  for (const std::string& c : chunks) bytes += static_cast<std::int64_t>(c.size());
  const doorkit::MarkedText line_end;
  for (auto _ : state) {
    for (const doorkit::MarkedText& t : texts) doorkit::DoorWrite(door.kit, t);
    doorkit::DoorWriteLn(door.kit, line_end);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

// Text without codes in chunks of 255 characters, as a plain text file shows.
void plain(benchmark::State& state, Line line) {
  BenchDoor door(line);
  std::string s;
  while (s.size() < 255) s += "The quick brown fox jumps over the lazy dog. ";
  s.resize(255);
  const doorkit::MarkedText text(s);
  for (auto _ : state) doorkit::DoorWrite(door.kit, text);
  state.SetBytesProcessed(state.iterations() * 255);
}

void BM_DoorWriteArtLocal(benchmark::State& state) {
  art(state, Line::kLocal);
}
void BM_DoorWriteArtLocalCapture(benchmark::State& state) {
  art(state, Line::kLocal, Capture::kOn);
}
void BM_DoorWriteArtUart(benchmark::State& state) {
  art(state, Line::kUart);
}
void BM_DoorWriteArtFossil(benchmark::State& state) {
  art(state, Line::kFossil);
}
void BM_DoorWritePlainLocal(benchmark::State& state) {
  plain(state, Line::kLocal);
}
void BM_DoorWritePlainUart(benchmark::State& state) {
  plain(state, Line::kUart);
}
void BM_DoorWritePlainFossil(benchmark::State& state) {
  plain(state, Line::kFossil);
}

BENCHMARK(BM_DoorWriteArtLocal);
BENCHMARK(BM_DoorWriteArtLocalCapture);
BENCHMARK(BM_DoorWriteArtUart);
BENCHMARK(BM_DoorWriteArtFossil);
BENCHMARK(BM_DoorWritePlainLocal);
BENCHMARK(BM_DoorWritePlainUart);
BENCHMARK(BM_DoorWritePlainFossil);

}  // namespace
