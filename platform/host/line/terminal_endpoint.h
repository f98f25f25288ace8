// A terminal: a pty, or a serial device opened by path (with CLOCAL and
// without HUPCL, so closing it leaves DTR as the door left it). It runs raw
// (no echo, no line editing, no signal keys, no output processing) with the
// rate, data bits, parity and stop bits the driver programs. A device with
// modem lines (a serial port) has DTR and RTS follow the driver and reports
// DCD, RI, DSR and CTS; a hang-up lowers DTR. A pty has none: carrier while its
// other side is open, and a hang-up closes the door's end. An inherited
// terminal gets its settings back at every end, a crash included.
#pragma once

#include <optional>

#include "platform/host/line/line_endpoint.h"
#include "platform/host/line/terminal_modes.h"

namespace platform {

class TerminalEndpoint final : public LineEndpoint {
 public:
  TerminalEndpoint(int fd, bool owned);
  ~TerminalEndpoint() override { let_go(false); }

  bool hang_up() override;
  void set_modem_control(bool dtr, bool rts) override;
  void apply_format(const LineFormat& format) override;
  std::optional<LineFormat> device_format() const override { return found_format_; }
  bool has_modem_lines() const override { return modem_lines_; }
  ModemStatus modem_lines() override;
  const char* kind() const override { return modem_lines_ ? "serial device" : "pty"; }

 protected:
  void restore_more() override;
  bool zero_read_is_end() const override { return !modem_lines_; }

 private:
  bool modem_lines_ = false;
  std::optional<TerminalModes> inherited_;  // an inherited terminal's settings
  std::optional<LineFormat> found_format_;
};

}  // namespace platform
