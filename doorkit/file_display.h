// Showing the BBS's screen files: by base name, in the variant the caller
// gets (".PCB" for everyone, else the caller's emulation), through the door's
// output with expansion and paging, or raw line by line.
#pragma once

#include "support/short_string.h"

namespace doorkit {

struct Kit;

// A trailing "ALL" becomes the caller's conference access text when a
// variant of that file exists; a name without an extension gets ".PCB" when
// that file exists, else the emulation's extension. Each line goes out as
// DoorWrite chunks (split at ESC and at 255 characters) with a DoorWriteLn
// between lines; an "N" at the more prompt ends the display after the line.
// While FlagG is set nothing is shown. False only when the file does not open;
// a read error after that is raised. Afterwards paging is on again.
bool DisplayFile(Kit& kit, const support::ShortString& name);

// The same file choice, except that the "ALL" name is kept when one of its
// variants exists; each line (cut at 255) written with RawWriteLn: no
// expansion, never a more prompt. Afterwards paging is on again.
bool DisplayFileRaw(Kit& kit, const support::ShortString& name);

// The caller's language text directory, LanguageDirs[Language]; empty for a
// language number the configuration has no entry for.
support::ShortString LanguageDir(const Kit& kit);

}  // namespace doorkit
