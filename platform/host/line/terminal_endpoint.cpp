#include "platform/host/line/terminal_endpoint.h"

#include <sys/ioctl.h>
#include <termios.h>

#include <array>

namespace platform {

namespace {

struct SpeedEntry {
  std::uint32_t bps;
  speed_t speed;
};
// clang-format off
constexpr std::array<SpeedEntry, 18> kSpeeds = {{
    {50, B50},       {75, B75},       {110, B110},     {134, B134},     {150, B150},
    {200, B200},     {300, B300},     {600, B600},     {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400},
}};
// clang-format on

speed_t nearest_speed(std::uint32_t bps) {
  const SpeedEntry* best = &kSpeeds.front();
  for (const SpeedEntry& e : kSpeeds) {
    const auto diff = [bps](std::uint32_t v) { return v > bps ? v - bps : bps - v; };
    if (diff(e.bps) < diff(best->bps)) best = &e;
  }
  return best->speed;
}

std::optional<std::uint32_t> bps_of(speed_t speed) {
  for (const SpeedEntry& e : kSpeeds) {
    if (e.speed == speed) return e.bps;
  }
  return std::nullopt;
}

LineFormat format_of(const termios& t) {
  LineFormat f;
  if (const auto bps = bps_of(::cfgetospeed(&t))) f.rate_bps = *bps;
  switch (t.c_cflag & CSIZE) {
    case CS5: f.data_bits = 5; break;
    case CS6: f.data_bits = 6; break;
    case CS7: f.data_bits = 7; break;
    default: f.data_bits = 8; break;
  }
  if (!(t.c_cflag & PARENB)) {
    f.parity = Parity::None;
  } else if (t.c_cflag & CMSPAR) {
    f.parity = (t.c_cflag & PARODD) ? Parity::Mark : Parity::Space;
  } else {
    f.parity = (t.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
  }
  f.stop_bits = (t.c_cflag & CSTOPB) ? 2 : 1;
  return f;
}

}  // namespace

TerminalEndpoint::TerminalEndpoint(int fd, bool owned) : LineEndpoint(fd, fd, owned) {
  int lines = 0;
  modem_lines_ = ::ioctl(fd, TIOCMGET, &lines) == 0;
  if (!owned) inherited_.emplace(fd);
  termios t{};
  if (::tcgetattr(fd, &t) == 0) {
    // What the device runs at is kept while the driver programs no rate.
    found_format_ = format_of(t);
    apply_format(*found_format_);
  }
}

void TerminalEndpoint::apply_format(const LineFormat& format) {
  termios t{};
  if (::tcgetattr(in_fd(), &t) != 0) return;
  ::cfmakeraw(&t);
  // CLOCAL: the door watches DCD itself; no HUPCL: closing leaves DTR as the door left it.
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(HUPCL | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  switch (format.data_bits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
  }
  switch (format.parity) {
    case Parity::None: break;
    case Parity::Odd: t.c_cflag |= PARENB | PARODD; break;
    case Parity::Even: t.c_cflag |= PARENB; break;
    case Parity::Mark: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case Parity::Space: t.c_cflag |= PARENB | CMSPAR; break;
  }
  if (format.stop_bits == 2) t.c_cflag |= CSTOPB;
  t.c_cc[VMIN] = 1;  // a non-blocking read without data is EAGAIN, never a 0 that looks like EOF
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, nearest_speed(format.rate_bps));
  ::cfsetospeed(&t, nearest_speed(format.rate_bps));
  ::tcsetattr(in_fd(), TCSANOW, &t);
}

void TerminalEndpoint::restore_more() {
  if (inherited_) inherited_->restore();
}

ModemStatus TerminalEndpoint::modem_lines() {
  int lines = 0;
  if (!modem_lines_ || ::ioctl(in_fd(), TIOCMGET, &lines) != 0) return ModemStatus{.cts = true};
  ModemStatus s;
  s.carrier = (lines & TIOCM_CAR) != 0;
  s.dsr = (lines & TIOCM_DSR) != 0;
  s.ring = (lines & TIOCM_RNG) != 0;
  // With no carrier nobody holds the sender off: a CTS poll must not stall.
  s.cts = (lines & TIOCM_CTS) != 0 || !s.carrier;
  return s;
}

void TerminalEndpoint::set_modem_control(bool dtr, bool rts) {
  if (!modem_lines_) return;
  int set = 0;
  int clear = 0;
  (dtr ? set : clear) |= TIOCM_DTR;
  (rts ? set : clear) |= TIOCM_RTS;
  if (set) ::ioctl(in_fd(), TIOCMBIS, &set);
  if (clear) ::ioctl(in_fd(), TIOCMBIC, &clear);
}

bool TerminalEndpoint::hang_up() {
  if (modem_lines_) {
    // The modem hangs up; the device stays, and DTR comes back with the driver.
    const int dtr = TIOCM_DTR;
    ::ioctl(in_fd(), TIOCMBIC, &dtr);
    return false;
  }
  let_go(true);
  return true;
}

}  // namespace platform
