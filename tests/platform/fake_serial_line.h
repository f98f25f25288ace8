// An in-memory line behind a virtual 8250, recording what the chip does to it.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/serial_backend.h"

namespace platform::testing {

// Holds both directions of a serial line in memory. Bytes queued with arrive() come out in order
// through receive(), and transmitted bytes gather in sent. The test sets the line's condition
// through public fields, while format changes, modem control changes and waits are logged in call
// order.
class FakeSerialLine final : public SerialBackend {
 public:
  void open() override { ++opens; }
  std::optional<std::uint8_t> peek() const override {
    // An empty optional means no byte has arrived, which keeps a received 0x00 distinct from
    // silence.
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
  // Sending changes neither room nor empty; the test sets those itself.
  void transmit(std::uint8_t byte) override { sent += static_cast<char>(byte); }
  // Returns at once and only records the timeout. With room_after_wait set, the line becomes
  // writable, as if it had drained during the wait.
  void wait_until_writable(int timeout_ms) override {
    waits.push_back(timeout_ms);
    if (room_after_wait) room = true;
  }
  void set_line_format(const LineFormat& format) override { formats.push_back(format); }
  void set_modem_control(bool dtr, bool rts) override { controls.emplace_back(dtr, rts); }
  ModemStatus modem_status() override { return status; }

  void arrive(std::string_view bytes) {
    for (const char c : bytes) input.push_back(static_cast<std::uint8_t>(c));
  }

  std::deque<std::uint8_t> input;
  std::string sent;
  bool room = true;
  bool empty = true;
  bool room_after_wait = false;
  ModemStatus status{.cts = true, .dsr = true, .ring = false, .carrier = true};
  std::vector<LineFormat> formats;
  std::vector<std::pair<bool, bool>> controls;
  std::vector<int> waits;
  int opens = 0;
};

}  // namespace platform::testing
