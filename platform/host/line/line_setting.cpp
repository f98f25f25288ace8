/*
 * Turns the text of a line setting into a LineSetting, and a host and port back into text. The
 * text is cut at commas: the first part picks the form and fills the fields that form uses, and
 * each later part is an option that sets one more field of the same record. The first fault ends
 * the parse with a message in `error` and nullopt, so a half-filled record never gets out. Nothing
 * is opened or looked up here.
 */
#include "platform/host/line/line_setting.h"

#include <charconv>
#include <vector>

namespace platform {

namespace {

// Takes the whole text or nothing: from_chars stops at the first character that is no digit, so
// "80x" leaves ptr short of the end and fails, and a value too big for Int shows in ec. A signed
// Int lets "-1" through, so its callers check the range themselves.
template <typename Int>
bool parse_number(std::string_view text, Int& out, int radix = 10) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out, radix);
  return ec == std::errc() && ptr == end;
}

// Empty parts are kept: "stdio," gives "stdio" and "", and the empty one is then refused as an
// unknown option. Even an empty text gives one part, which the parser's parts.front() relies on.
// The parts are views into the caller's text.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(sep);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// "HOST:PORT" or "[V6]:PORT".
bool parse_host_port(std::string_view text, bool port_zero_allowed, LineSetting& s,
                     std::string& error) {
  std::string_view host;
  std::string_view port;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    // The size test comes before text[close + 1], which a text ending in "]" does not have.
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      error = "an IPv6 address is written [ADDR]:PORT";
      return false;
    }
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
    // Only an IPv6 address goes in brackets; anything else would be printed
    // back without them, as a different setting.
    if (host.find(':') == std::string_view::npos || host.find('[') != std::string_view::npos) {
      error = "only an IPv6 address is written in brackets, [ADDR]:PORT";
      return false;
    }
  } else {
    const auto colon = text.find(':');
    // A second colon means an IPv6 address without brackets: in "::1:23" nothing tells where the
    // port begins.
    if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) {
      error = "expected ADDR:PORT (an IPv6 address in brackets)";
      return false;
    }
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  if (host.empty()) {
    error = "the address is missing";
    return false;
  }
  std::uint16_t number = 0;
  // The 16-bit type sets the upper limit: 65536 does not fit and fails to parse.
  if (!parse_number(port, number) || (number == 0 && !port_zero_allowed)) {
    error = "the port is not a number from " + std::string(port_zero_allowed ? "0" : "1") +
            " to 65535";
    return false;
  }
  s.host = std::string(host);
  s.port = number;
  return true;
}

bool parse_option(std::string_view option, LineSetting& s, std::string& error) {
  if (option == "telnet") {
    s.telnet = true;
  } else if (option == "utf8") {
    s.utf8 = true;
  } else if (option == "delbs") {
    s.delbs = true;
  } else if (option == "home") {
    s.home = true;
  } else if (option.starts_with("base=")) {
    std::string_view hex = option.substr(5);
    // from_chars knows no 0x prefix: it would stop at the x and the number would be refused.
    if (hex.starts_with("0x") || hex.starts_with("0X")) hex.remove_prefix(2);
    std::uint16_t base = 0;
    if (hex.size() > 4 || !parse_number(hex, base, 16)) {
      error = "base= wants a hexadecimal I/O address such as 3F8";
      return false;
    }
    s.base = base;
  } else if (option.starts_with("irq=")) {
    int irq = 0;
    if (!parse_number(option.substr(4), irq) || irq < 0 || irq > 15) {
      error = "irq= wants a number from 0 to 15";
      return false;
    }
    s.irq = irq;
  } else {
    error = "unknown option \"" + std::string(option) + "\"";
    return false;
  }
  return true;
}

}  // namespace

std::optional<LineSetting> parse_line_setting(std::string_view text, std::string& error) {
  const auto parts = split(text, ',');
  const std::string_view form = parts.front();
  LineSetting s;
  if (form.starts_with("fd:")) {
    s.form = LineForm::Descriptor;
    if (!parse_number(form.substr(3), s.fd) || s.fd < 0) {
      error = "fd: wants a descriptor number";
      return std::nullopt;
    }
  } else if (form == "stdio") {
    s.form = LineForm::Stdio;
  } else if (form.starts_with("tcp-listen:")) {
    s.form = LineForm::TcpListen;
    if (!parse_host_port(form.substr(11), true, s, error)) return std::nullopt;
  } else if (form.starts_with("tcp:")) {
    s.form = LineForm::TcpConnect;
    if (!parse_host_port(form.substr(4), false, s, error)) return std::nullopt;
  } else if (form.starts_with("/")) {
    s.form = LineForm::Device;
    s.path = std::string(form);
  } else {
    error = "expected fd:N, stdio, tcp-listen:ADDR:PORT, tcp:HOST:PORT or a device path";
    return std::nullopt;
  }
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (!parse_option(parts[i], s, error)) return std::nullopt;
  }
  return s;
}

std::string host_and_port(const std::string& host, std::uint16_t port) {
  // Only an IPv6 host holds a colon after parsing, so "::1" and 23 print as "[::1]:23".
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace platform
