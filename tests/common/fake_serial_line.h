// An in-memory line behind a serial chip: the test queues what arrives and
// sets the modem lines, and the line records what the chip does to it. Every
// modem status question is counted, and a test can act on the n-th one (a
// carrier that shows late, an XON that comes while the driver waits).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/pc/serial_backend.h"

namespace test_common {

class FakeSerialLine final : public platform::SerialBackend {
 public:
  void open() override { ++opens; }
  std::optional<std::uint8_t> peek() const override {
    if (input.empty()) return std::nullopt;
    return input.front();
  }
  std::optional<std::uint8_t> receive() override {
    if (input.empty()) return std::nullopt;
    const std::uint8_t b = input.front();
    input.pop_front();
    return b;
  }
  bool can_transmit() const override { return room; }
  bool output_empty() const override { return empty; }
  void transmit(std::uint8_t byte) override { sent += static_cast<char>(byte); }
  void wait_until_writable(int timeout_ms) override {
    waits.push_back(timeout_ms);
    if (room_after_wait) room = true;
  }
  void set_line_format(const platform::LineFormat& format) override { formats.push_back(format); }
  void set_modem_control(bool dtr, bool rts) override { controls.emplace_back(dtr, rts); }
  platform::ModemStatus modem_status() override {
    ++status_calls;
    if (on_status) on_status(status_calls);
    return status;
  }

  void arrive(std::string_view bytes) {
    for (const char c : bytes) input.push_back(static_cast<std::uint8_t>(c));
  }

  std::deque<std::uint8_t> input;
  std::string sent;
  bool room = true;
  bool empty = true;
  bool room_after_wait = false;
  platform::ModemStatus status{.cts = true, .dsr = true, .ring = false, .carrier = true};
  std::function<void(int call)> on_status;
  int status_calls = 0;
  std::vector<platform::LineFormat> formats;
  std::vector<std::pair<bool, bool>> controls;
  std::vector<int> waits;  // the timeouts of wait_until_writable, in ms
  int opens = 0;
};

}  // namespace test_common
