// An in-memory line behind a serial chip or the INT 14h substitute, on the
// same contract as a host line (platform/pc/serial_backend.h): the test queues
// what arrives and the line pushes it to its client as the client takes it;
// the client appends to the line's transmit buffer, and every byte lands in
// `sent` at once. The test sets the modem lines and can hold the transmitter
// off; every modem status question is counted, and a test can act on the n-th
// one (a carrier that shows late, an XON that comes while the driver waits).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/pc/serial_backend.h"

namespace test_common {

class FakeSerialLine final : public platform::SerialBackend,
                             private platform::TransmitBuffer::Owner {
 public:
  FakeSerialLine() : SerialBackend(64, this) {
    modem_polled_ = true;  // every question reaches modem_status_question()
    output_.notify_next_push();
  }

  void open() override { ++opens; }
  void attach(platform::SerialClient* c) override {
    client = c;
    push_input();
  }
  void accept_input() override { push_input(); }
  void set_line_format(const platform::LineFormat& f) override {
    formats.push_back(f);
    format_ = f;
  }
  platform::LineFormat format() const override { return format_; }
  void set_modem_control(bool dtr, bool rts) override {
    controls.emplace_back(dtr, rts);
    rts_ = rts;
  }
  bool rts() const override { return rts_; }

  // The caller's bytes: pushed to the client as far as it takes them now.
  void arrive(std::string_view bytes) {
    for (const char c : bytes) input.push_back(static_cast<std::uint8_t>(c));
    push_input();
  }
  // A caller who stops reading: no room (what is sent still lands in `sent`).
  void set_room(bool room) { output_.hold(!room); }
  // Output that has not left yet (TEMT off).
  void set_unsent(bool unsent) { sender_idle_.store(!unsent); }
  // The format the device would have when opened.
  void set_format(const platform::LineFormat& f) { format_ = f; }

  std::deque<std::uint8_t> input;  // arrived, not yet taken by the client
  std::string sent;
  platform::ModemStatus status{.cts = true, .dsr = true, .ring = false, .carrier = true};
  std::function<void(int call)> on_status;
  int status_calls = 0;
  std::vector<platform::LineFormat> formats;
  std::vector<std::pair<bool, bool>> controls;
  int opens = 0;
  platform::SerialClient* client = nullptr;

 protected:
  platform::ModemStatus read_modem_status() override {
    ++status_calls;
    if (on_status) on_status(status_calls);
    return status;
  }

 private:
  void make_room() override { drain(); }
  void next_push_done() override {
    drain();
    output_.notify_next_push();
  }
  void drain() {
    for (auto run = output_.front(); !run.empty(); run = output_.front()) {
      sent.append(reinterpret_cast<const char*>(run.data()), run.size());
      output_.pop(run.size());
    }
  }
  void push_input() {
    while (client && !input.empty() && client->can_receive()) {
      const std::uint8_t b = input.front();
      input.pop_front();
      client->receive(b);
    }
  }

  platform::LineFormat format_;
  bool rts_ = true;
};

}  // namespace test_common
