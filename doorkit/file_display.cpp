#include "doorkit/file_display.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "doorkit/expand_codes.h"
#include "doorkit/kit.h"
#include "doorkit/marked_text.h"
#include "doorkit/output.h"
#include "doorkit/startup.h"
#include "platform/dos/file_name.h"
#include "platform/dos/io_error.h"
#include "platform/dos/text_file.h"
#include "support/ascii.h"
#include "support/text.h"

namespace doorkit {
namespace {

using support::ShortString;
using support::ascii::kEsc;
using support::ascii::kLf;

// clang-format off
constexpr char        kAllSuffix[] = "ALL";
constexpr const char* kVariants[]  = {".PCB", ".ANS", ".ASC"};
// clang-format on

bool ends_in_all(const ShortString& name) {
  return name.size() >= 3 && support::UpperCaseStr(name.substr(name.size() - 3)) == kAllSuffix;
}

ShortString without_all(const ShortString& name) {
  return name.substr(0, name.size() - 3);
}

bool any_variant_exists(Kit& kit, const ShortString& base) {
  for (const char* ext : kVariants) {
    if (FileExists(kit, (base + ext).view())) return true;
  }
  return false;
}

// ".PCB" when there is one, else the caller's emulation, whether or not that
// file exists; a name with an extension stays as it is.
ShortString with_variant(Kit& kit, const ShortString& name) {
  if (!platform::FSplit(name.view()).ext.empty()) return name;
  const ShortString pcb = name + kVariants[0];
  if (FileExists(kit, pcb.view())) return pcb;
  return name + "." + kit.drop.Emulation;
}

constexpr std::string_view kReading = "reading ";

// Past the line end. At the end of the file nothing is read, but a read error
// met by the end tests (which cannot report one) is raised here.
void ReadPastLineEnd(platform::TextFile& file) {
  platform::raise_on_error(file.ReadLn(), kReading, file.name());
}

// Characters that end a stretch of the chunk: ESC starts a chunk, LF is dropped.
constexpr std::array<bool, 256> kEndsStretch = [] {
  std::array<bool, 256> t{};
  t[static_cast<unsigned char>(kEsc)] = t[static_cast<unsigned char>(kLf)] = true;
  return t;
}();
bool ends_stretch(char ch) { return kEndsStretch[static_cast<unsigned char>(ch)]; }

// The first character of `run` from `pos` on that ends a stretch or may start
// a code, or run.size().
std::size_t stretch_end(std::string_view run, std::size_t pos) {
  return find_own_code_start<kEsc, kLf>(run, pos);
}

// A chunk held whole through DoorWrite; one found to hold no code skips the
// expansion's own search for codes.
void WriteChunk(Kit& kit, const ShortString& text, bool as_itself) {
  if (as_itself) {
    DoorWriteAsItself(kit, text.view());
  } else {
    DoorWrite(kit, MarkedText(text));  // the door's own text: no character is a user's
  }
}

// One line of the file as DoorWrite chunks; the line end stays unread. The
// characters are taken as the file has them buffered, each as if read one by
// one: an ESC, or any character met with the chunk full, first writes the
// chunk; an LF is never added. A chunk that lies whole in the buffer and
// holds no code is written from there. `text`, empty, is the work area for
// the chunk's characters from before a dropped LF or an earlier run; it is
// the caller's so that it is not made again for every line.
void ShowLine(Kit& kit, platform::TextFile& file, ShortString& text) {
  bool as_itself = true;  // no character of the chunk may start a code
  for (std::string_view run = file.peek_line(); !run.empty(); run = file.peek_line()) {
    std::size_t from = 0;  // run[from, i) is the rest of the chunk
    std::size_t i = 0;
    const auto write = [&] {
      const std::string_view rest = run.substr(from, i - from);
      if (text.empty() && as_itself) {
        DoorWriteAsItself(kit, rest);
      } else {
        text += rest;
        WriteChunk(kit, text, as_itself);
        text.clear();
      }
      from = i;
      as_itself = true;
    };
    while (i < run.size()) {
      const char ch = run[i];
      if (ch == kEsc || text.size() + (i - from) == ShortString::capacity()) write();
      if (ends_stretch(ch)) {
        if (ch == kLf) {
          text += run.substr(from, i - from);
          from = i + 1;
        }
        ++i;
        continue;
      }
      if (is_own_code_start(ch)) as_itself = false;
      // Ordinary characters, as many as fit: none of them can end the chunk.
      const std::size_t room = ShortString::capacity() - (text.size() + (i - from));
      i = stretch_end(run.substr(0, std::min(run.size(), i + room)), i + 1);
    }
    text += run.substr(from);
    file.skip(run.size());
  }
  WriteChunk(kit, text, as_itself);
  text.clear();
}

}  // namespace

ShortString LanguageDir(const Kit& kit) {
  const std::size_t language = kit.drop.Language;
  return language < kit.config.LanguageDirs.size() ? ShortString(kit.config.LanguageDirs[language])
                                                   : ShortString();
}

bool DisplayFile(Kit& kit, const ShortString& name) {
  ShortString file_name = name;
  if (ends_in_all(file_name)) {
    const ShortString base = without_all(file_name) + kit.drop.ConfAccess;
    if (any_variant_exists(kit, base)) file_name = base;
  }
  file_name = with_variant(kit, file_name);

  SessionState& s = kit.session();
  platform::TextFile file(kit.machine.dos());
  const bool opened = file.Reset(file_name.view()) == 0;
  if (opened) {
    ShortString chunk;
    while (!file.Eof() && s.StopOutput == 0 && s.FlagG == 0) {
      ShowLine(kit, file, chunk);
      ReadPastLineEnd(file);
      if (!file.Eof()) DoorWriteLnAsItself(kit, {});
      if (s.StopOutput != 0) {
        s.StopOutput = 0;
        break;
      }
    }
    if (file.Eof()) ReadPastLineEnd(file);
    file.Close();
  }
  // A non-stop answer lasts to the end of the file; the next one pages again.
  if (s.PauseOn == 0) s.LineCount = 1;
  s.PauseOn = 1;
  return opened;
}

bool DisplayFileRaw(Kit& kit, const ShortString& name) {
  ShortString file_name = name;
  if (ends_in_all(file_name) && !any_variant_exists(kit, file_name))
    file_name = without_all(file_name) + kit.drop.ConfAccess;
  file_name = with_variant(kit, file_name);

  SessionState& s = kit.session();
  platform::TextFile file(kit.machine.dos());
  const bool opened = file.Reset(file_name.view()) == 0;
  if (opened) {
    while (!file.Eof() && s.FlagG == 0) {
      if (s.StopOutput != 0) {
        s.StopOutput = 0;
        break;
      }
      ShortString line;
      platform::raise_on_error(file.ReadLn(line), kReading, file.name());
      RawWriteLn(kit, line);
    }
    if (file.Eof()) ReadPastLineEnd(file);
    file.Close();
  }
  s.PauseOn = 1;
  return opened;
}

}  // namespace doorkit
