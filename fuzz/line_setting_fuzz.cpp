// DOORKIT_COM<n> values: a malformed one always says why; a well-formed one
// keeps its fields in range, and written back in its plain form it parses to
// the same setting.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_check.h"
#include "platform/host/line/line_setting.h"

namespace {

using platform::LineForm;
using platform::LineSetting;

// The form comes first, then the options in a fixed order, so a stdio setting with telnet, base
// 3F8h and irq 4 gives "stdio,telnet,base=3F8,irq=4". The base goes out in hex without a prefix
// and the irq in decimal; the parser has to read both back that way.
std::string plain_form(const LineSetting& s) {
  std::string text;
  switch (s.form) {
    case LineForm::Descriptor: text = "fd:" + std::to_string(s.fd); break;
    case LineForm::Stdio: text = "stdio"; break;
    case LineForm::TcpListen: text = "tcp-listen:" + platform::host_and_port(s.host, s.port); break;
    case LineForm::TcpConnect: text = "tcp:" + platform::host_and_port(s.host, s.port); break;
    case LineForm::Device: text = s.path; break;
  }
  if (s.telnet) text += ",telnet";
  if (s.utf8) text += ",utf8";
  if (s.delbs) text += ",delbs";
  if (s.home) text += ",home";
  if (s.base) {
    char hex[16];
    // The six characters of ",base=", up to eight hex digits of a 32-bit value and the closing NUL
    // take 15 bytes at most.
    std::snprintf(hex, sizeof hex, ",base=%X", *s.base);
    text += hex;
  }
  if (s.irq) text += ",irq=" + std::to_string(*s.irq);
  return text;
}

// Fields the form does not use count too: a path left over in a stdio setting would be missing
// from the plain form and show up here as a difference.
bool same(const LineSetting& a, const LineSetting& b) {
  return a.form == b.form && a.fd == b.fd && a.host == b.host && a.port == b.port &&
         a.path == b.path && a.telnet == b.telnet && a.utf8 == b.utf8 && a.delbs == b.delbs &&
         a.home == b.home && a.base == b.base && a.irq == b.irq;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto setting = platform::parse_line_setting(text, error);
  if (!setting) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  if (setting->form == LineForm::Descriptor) FUZZ_CHECK(setting->fd >= 0);
  if (setting->irq) FUZZ_CHECK(*setting->irq >= 0 && *setting->irq <= 15);
  if (setting->form == LineForm::Device) FUZZ_CHECK(!setting->path.empty());
  const std::string plain = plain_form(*setting);
  std::string again_error;
  const auto again = platform::parse_line_setting(plain, again_error);
  // Has to come before the comparison, which dereferences the second result.
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(same(*again, *setting));
  return 0;
}
