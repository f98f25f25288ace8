// The door's output routines: every text the door shows goes through them,
// to the local screen, the capture file and the caller, in that order.
//
// They are re-entered (a code in a text can call PressAnyKey or CursorGoto,
// DoorWriteLn calls MorePrompt), so every work area lives in the call.
#pragma once

#include <cstdint>
#include <string_view>

#include "doorkit/marked_text.h"
#include "support/short_string.h"

namespace doorkit {

struct Kit;

// Expanded, then the local screen, the capture copy (stripped, quiet pass)
// and the caller; no line end.
void DoorWrite(Kit& kit, const MarkedText& text);
// As DoorWrite, then a line end on each target; counts the line and, with
// paging on, asks for more when the page is full.
void DoorWriteLn(Kit& kit, const MarkedText& text);
// DoorWrite of the door's own text that the caller has found to hold no
// character that may start a code (is_own_code_start): it expands to itself.
void DoorWriteAsItself(Kit& kit, std::string_view text);
// DoorWriteLn of such a text.
void DoorWriteLnAsItself(Kit& kit, std::string_view text);

// Without expansion: capture file, console (no ANSI), caller.
void RawWrite(Kit& kit, const support::ShortString& text);
// As RawWrite with line ends; counts the line but never prompts.
void RawWriteLn(Kit& kit, const support::ShortString& text);

// Each character through the local ANSI terminal.
void LocalWrite(Kit& kit, const support::ShortString& text);
// LocalWrite, then the console's own line end.
void LocalWriteLn(Kit& kit, const support::ShortString& text);

// Appends to the capture file; a failed write ends the program (raised).
void CaptureWrite(Kit& kit, const support::ShortString& text);
void CaptureWriteLn(Kit& kit, const support::ShortString& text);

// The capture copy: colour codes removed, cut at 79 characters. The marks of
// the characters that stay are kept, so user text stays inert in the quiet pass.
MarkedText StripColourCodes(const MarkedText& text);

// Console only: obeys "@CLS@" and "@X" colour codes (upper case only), at
// most the first 254 characters.
void LocalCodeWrite(Kit& kit, const support::ShortString& text);

// ESC "[" n "D" through DoorWrite.
void CursorLeft(Kit& kit, std::uint8_t n);
// ESC "[" y ";" x "H" through DoorWrite (row first).
void CursorGoto(Kit& kit, int x, int y);
// n columns left, n blanks, n columns left again.
void EraseBack(Kit& kit, std::uint8_t n);

// String 71 and a blank, one key, then the prompt is erased.
void PressAnyKey(Kit& kit);
// String 72 and a blank, an answer of up to two characters: "NS" switches
// paging off, "N" stops the file display at its next line.
void MorePrompt(Kit& kit);
// Blanks the two status rows of the local screen (the bar is already off).
void ClearStatusLines(Kit& kit);

}  // namespace doorkit
