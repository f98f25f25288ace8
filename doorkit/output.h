// The door's output routines: every text the door shows goes through them,
// to the local screen, the capture file and the caller, in that order.
#pragma once

#include <cstdint>

#include "doorkit/marked_text.h"
#include "support/short_string.h"

namespace doorkit {

struct Kit;

void DoorWrite(Kit& kit, const MarkedText& text);
void DoorWriteLn(Kit& kit, const MarkedText& text);
void CursorGoto(Kit& kit, int x, int y);
void PressAnyKey(Kit& kit);

}  // namespace doorkit
