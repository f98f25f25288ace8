// The forms of a DOORKIT_COM<n> value: the host line behind serial port n.
//
//   fd:N                    an inherited descriptor (socket, pipe pair end, tty)
//   stdio                   standard input and output
//   tcp-listen:ADDR:PORT    a listener that waits for one caller ([::1]:PORT for IPv6)
//   tcp:HOST:PORT           a connection out
//   /a/path                 a serial device (a pty too)
// each optionally followed by ",telnet", ",utf8", ",delbs", ",home", ",base=HEX", ",irq=N".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class LineForm { Descriptor, Stdio, TcpListen, TcpConnect, Device };

struct LineSetting {
  LineForm form = LineForm::Stdio;
  int fd = -1;               // Descriptor
  std::string host;          // TcpListen, TcpConnect; IPv6 without brackets
  std::uint16_t port = 0;    // TcpListen (0: any free port), TcpConnect
  std::string path;          // Device
  bool telnet = false;
  bool utf8 = false;
  bool delbs = false;                 // the caller's DEL arrives as BS
  bool home = false;                  // every ESC[2J sent is followed by ESC[H
  std::optional<std::uint16_t> base;  // chip's I/O base instead of the port table's
  std::optional<int> irq;             // chip's IRQ (0..15) instead of the port table's
};

// nullopt when malformed; `error` then says what is wrong (without the variable's name).
std::optional<LineSetting> parse_line_setting(std::string_view text, std::string& error);

// "ADDR:PORT" as a listener prints it: IPv6 in brackets.
std::string host_and_port(const std::string& host, std::uint16_t port);

}  // namespace platform
