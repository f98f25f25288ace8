#include "platform/host/line/host_line.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How often a line watches a serial device's modem lines while CTS is off
// (they give no descriptor event).
constexpr auto kModemWatchPeriod = std::chrono::milliseconds(250);
constexpr auto kModemLinesPeriod = std::chrono::seconds(1);

// Raw bytes encoded at a time for a line with a codec.
constexpr std::size_t kEncodeChunkBytes = 4096;

int poll_one(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  const int rc = ::poll(&p, 1, timeout_ms);
  return rc > 0 ? p.revents : 0;
}

}  // namespace

HostLine::HostLine(std::string name, LineSetting setting, Waiter& waiter, NoticeSink notices)
    : SerialBackend(setting.form == LineForm::Device ? kDeviceOutputBufferBytes : kOutputBufferBytes,
                    this),
      name_(std::move(name)),
      setting_(std::move(setting)),
      waiter_(waiter),
      notices_(std::move(notices)),
      codec_({.telnet = setting_.telnet,
              .utf8 = setting_.utf8,
              .delbs = setting_.delbs,
              .home = setting_.home}) {
  // Until it opens the line takes nothing (and drops nothing a client sends
  // before its first access: there is none).
  output_.set_dropping(true);
}

HostLine::~HostLine() {
  timer_.pause();
  if (state_ == State::kUp) flush_for(kFinalFlushMs);
  {
    std::lock_guard lock(send_mutex_);
    endpoint_.reset();
  }
  connector_.reset();
}

// ---- opening ----

void HostLine::open_now() {
  switch (setting_.form) {
    case LineForm::Descriptor: adopt(setting_.fd, setting_.fd, false); break;
    case LineForm::Stdio: adopt(STDIN_FILENO, STDOUT_FILENO, false); break;
    case LineForm::Device: {
      const int fd = ::open(setting_.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        fail("cannot open " + setting_.path + ": " + std::strerror(errno));
        return;
      }
      adopt(fd, fd, true);
      break;
    }
    case LineForm::TcpListen:
    case LineForm::TcpConnect:
      connector_ = std::make_unique<TcpConnector>(setting_, notices_);
      state_ = State::kConnecting;
      waiter_.wait_until([this] {
        check_signal();
        return connector_->done();
      });
      finish_connecting();
      break;
  }
}

void HostLine::finish_connecting() {
  const std::unique_ptr<TcpConnector> connector = std::move(connector_);
  if (!connector->error().empty()) {
    fail(connector->error());
    return;
  }
  const int fd = connector->take_socket();
  adopt(fd, fd, true);
}

void HostLine::fail(const std::string& what) {
  if (notices_) notices_(name_ + ": " + what + " (the line has no carrier)");
  state_ = State::kDown;
  update_modem();
}

void HostLine::adopt(int in_fd, int out_fd, bool owned) {
  std::string error;
  auto endpoint = make_endpoint(in_fd, out_fd, owned, setting_.form == LineForm::Stdio, error);
  if (!endpoint) {
    fail(error);
    return;
  }
  // A terminal keeps the rate it runs at until the driver programs another.
  if (const auto found = endpoint->device_format()) format_ = *found;
  {
    std::lock_guard lock(send_mutex_);
    endpoint_ = std::move(endpoint);
    codec_.greet(replies_);
  }
  state_ = State::kUp;
  dirty_ = true;
  output_.set_dropping(false);
  update_modem();
  if (!replies_.empty()) flush();
  // Opening counts as a wait: the door's first byte goes out at once.
  output_.notify_next_push();
}

// ---- state ----

void HostLine::check_signal() const {
  if (signal_check_) signal_check_();
}

void HostLine::update_modem() {
  const bool up = state_ == State::kUp;
  modem_polled_ = up && endpoint_->has_modem_lines();
  // A line without a CTS of its own holds the sender off while it has no room.
  cts_follows_room_ = up && !modem_polled_;
  set_modem(up ? ModemStatus{.cts = true, .dsr = true, .ring = false, .carrier = true}
               : ModemStatus{.cts = true});
}

ModemStatus HostLine::read_modem_status() {
  const ModemStatus m = endpoint_->modem_lines();
  watch_modem_ = !m.cts;
  return m;
}

void HostLine::lose_carrier() {
  timer_.pause();
  state_ = State::kDown;
  dirty_ = true;
  {
    // Nobody is there to receive it.
    std::lock_guard lock(send_mutex_);
    output_.clear();
    wire_.clear();
    wire_at_ = 0;
    replies_.clear();
    sender_idle_.store(true, std::memory_order_release);
    send_blocked_.store(false, std::memory_order_relaxed);
  }
  output_.set_dropping(true);
  update_modem();
}

void HostLine::note_send_failure() {
  if (send_failed_.exchange(false, std::memory_order_relaxed) && state_ == State::kUp)
    lose_carrier();
}

// ---- input ----

void HostLine::attach(SerialClient* client) {
  client_ = client;
  push_input();
}

void HostLine::push_input() {
  while (client_ && !input_.empty() && client_->can_receive()) client_->receive(*input_.pop());
}

bool HostLine::read_input() {
  std::array<std::uint8_t, kInputBufferBytes> raw;
  const std::size_t room = input_.room();
  if (room == 0) return false;
  const LineEndpoint::Io got = endpoint_->read(raw.data(), room);
  switch (got.status) {
    case LineEndpoint::IoStatus::kDone: break;
    case LineEndpoint::IoStatus::kWouldBlock: return false;
    case LineEndpoint::IoStatus::kEnd:
    case LineEndpoint::IoStatus::kFailed: lose_carrier(); return false;
  }
  // Decoding never makes more bytes than it is given, so `room` holds.
  decoded_.clear();
  std::string reply;
  codec_.decode(std::span(raw.data(), got.bytes), decoded_, reply);
  for (const char c : decoded_) input_.push(static_cast<std::uint8_t>(c));
  if (!reply.empty()) {
    {
      std::lock_guard lock(send_mutex_);
      replies_ += reply;
      sender_idle_.store(false, std::memory_order_release);
    }
    flush();
  }
  if (!decoded_.empty()) {
    dirty_ = true;
    push_input();
  }
  return true;
}

// ---- output ----

void HostLine::send_locked() {
  if (!endpoint_) return;
  bool blocked = false;
  bool failed = false;
  const auto write = [&](const std::uint8_t* data, std::size_t size) -> std::size_t {
    write_calls_.fetch_add(1, std::memory_order_relaxed);
    const LineEndpoint::Io put = endpoint_->write(data, size);
    if (put.status == LineEndpoint::IoStatus::kFailed) failed = true;
    if (put.bytes < size) blocked = true;
    return put.bytes;
  };
  while (!blocked && !failed) {
    if (!replies_.empty()) {
      replies_.erase(0, write(reinterpret_cast<const std::uint8_t*>(replies_.data()), replies_.size()));
      continue;
    }
    if (wire_at_ < wire_.size()) {
      wire_at_ += write(reinterpret_cast<const std::uint8_t*>(wire_.data()) + wire_at_,
                        wire_.size() - wire_at_);
      continue;
    }
    wire_.clear();
    wire_at_ = 0;
    const std::span<const std::uint8_t> pending = output_.front();
    if (pending.empty()) break;
    if (codec_.sends_as_is()) {
      // Both ends of the ring in one call: a full buffer is one write.
      const TransmitBuffer::Pieces pieces = output_.pieces();
      const iovec parts[2] = {
          {const_cast<std::uint8_t*>(pieces.first.data()), pieces.first.size()},
          {const_cast<std::uint8_t*>(pieces.second.data()), pieces.second.size()}};
      write_calls_.fetch_add(1, std::memory_order_relaxed);
      const std::size_t size = pieces.first.size() + pieces.second.size();
      const LineEndpoint::Io put = endpoint_->write_parts(parts, pieces.second.empty() ? 1 : 2);
      if (put.status == LineEndpoint::IoStatus::kFailed) failed = true;
      if (put.bytes < size) blocked = true;
      output_.pop(put.bytes);
    } else {
      const std::size_t take = std::min(pending.size(), kEncodeChunkBytes);
      codec_.encode(pending.first(take), wire_);
      output_.pop(take);
    }
  }
  if (failed) send_failed_.store(true, std::memory_order_relaxed);
  send_blocked_.store(blocked && !failed, std::memory_order_relaxed);
  sender_idle_.store(replies_.empty() && wire_at_ == wire_.size(), std::memory_order_release);
}

void HostLine::flush() {
  if (state_ != State::kUp) return;
  {
    std::lock_guard lock(send_mutex_);
    send_locked();
  }
  note_send_failure();
}

void HostLine::make_room() {
  {
    std::lock_guard lock(send_mutex_);
    send_locked();
    // A driver that sends past "no room" still loses nothing.
    if (!output_.has_room()) output_.grow();
  }
  note_send_failure();
}

void HostLine::next_push_done() {
  flush();
  if (state_ == State::kUp && background_send_) timer_.run();
}

void HostLine::on_tick() {
  std::lock_guard lock(send_mutex_);
  // Bytes that were there at the previous tick have waited long enough.
  if (output_.tail() < tick_mark_ || wire_at_ < wire_.size() || !replies_.empty()) send_locked();
  tick_mark_ = output_.head();
}

void HostLine::flush_for(int timeout_ms) {
  const auto until = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    flush();
    if (state_ != State::kUp || output_empty()) return;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - SteadyClock::now()).count();
    if (left <= 0) return;
    poll_one(endpoint_->out_fd(), POLLOUT, static_cast<int>(left));
  }
}

// ---- line settings and modem control ----

void HostLine::set_line_format(const LineFormat& format) {
  format_ = format;
  if (state_ == State::kUp) endpoint_->apply_format(format);
}

void HostLine::set_modem_control(bool dtr, bool rts) {
  if (state_ == State::kUp && dtr_ && !dtr) hang_up();
  if (state_ == State::kUp) endpoint_->set_modem_control(dtr, rts);
  dtr_ = dtr;
  rts_ = rts;
}

void HostLine::hang_up() {
  // What the door sent before the drop still reaches the caller, as on a modem.
  flush_for(kFinalFlushMs);
  timer_.pause();
  bool over = false;
  {
    std::lock_guard lock(send_mutex_);
    over = endpoint_->hang_up();
    if (over) endpoint_.reset();
  }
  if (over) lose_carrier();
}

// ---- waiting ----

void HostLine::collect_fds(std::vector<pollfd>& fds) {
  if (state_ == State::kConnecting) {
    connector_->collect_fds(fds);
    return;
  }
  if (state_ != State::kUp) return;
  // A full input buffer keeps the descriptor out entirely: a hang-up would
  // otherwise report POLLHUP on every pass without anything read. Output is
  // polled for only when the host took less than offered: pending output
  // otherwise goes at the next wait, tick or full buffer, in large writes.
  const short in_events = input_.full() ? 0 : POLLIN;
  const short out_events = send_blocked_.load(std::memory_order_relaxed) ? POLLOUT : 0;
  const int in_fd = endpoint_->in_fd();
  const int out_fd = endpoint_->out_fd();
  if (in_fd == out_fd) {
    if (in_events | out_events) fds.push_back({in_fd, static_cast<short>(in_events | out_events), 0});
    return;
  }
  if (in_events) fds.push_back({in_fd, in_events, 0});
  if (out_events) fds.push_back({out_fd, out_events, 0});
}

void HostLine::on_fds(std::span<const pollfd> fds) {
  if (state_ == State::kConnecting) {
    connector_->on_fds(fds);
    return;
  }
  if (state_ != State::kUp) return;
  note_send_failure();  // the timer's thread may have found the caller gone
  const int in_fd = endpoint_ ? endpoint_->in_fd() : -1;
  const int out_fd = endpoint_ ? endpoint_->out_fd() : -1;
  for (const pollfd& p : fds) {
    if (p.revents == 0 || state_ != State::kUp) continue;
    const bool trouble = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    const bool reading = p.fd == in_fd && (p.events & POLLIN);
    if (reading) {
      const bool got = read_input();
      // A hang-up with nothing left to read: EOF does not always show as a
      // 0 read (a pty whose other side closed gives EIO, a device POLLHUP).
      if (trouble && !got && state_ == State::kUp) lose_carrier();
    }
    if (state_ == State::kUp && p.fd == out_fd && (p.revents & (POLLOUT | POLLHUP | POLLERR))) flush();
    // Trouble on a descriptor we only write to: nobody reads it any more.
    if (state_ == State::kUp && p.fd == out_fd && trouble && !reading) lose_carrier();
  }
}

std::optional<WakeSource::RealTime> HostLine::deadline() const {
  if (state_ != State::kUp) return std::nullopt;
  if (watch_modem_) return SteadyClock::now() + kModemWatchPeriod;
  // DCD and RI of a serial device give no descriptor event: an idle door
  // looks at them each second.
  if (modem_polled_) return SteadyClock::now() + kModemLinesPeriod;
  return std::nullopt;
}

void HostLine::before_block() {
  if (state_ != State::kUp) return;
  flush();
  // The door waits: the line sends for itself, and the first byte after the
  // wait goes out at once.
  timer_.pause();
  output_.notify_next_push();
}

}  // namespace platform
