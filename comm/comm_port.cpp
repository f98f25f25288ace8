#include "comm/comm_port.h"

namespace comm {

// The drivers join here; until then every operation has the local column's
// behaviour, which is all a local node (Baud 0) ever needs.
CommDriverKind CommPort::driver() const { return CommDriverKind::kNone; }

bool ComCharReady(CommPort&) { return false; }
bool ComRinging(CommPort&) { return false; }
bool ComCarrier(CommPort&) { return false; }
void ComSendString(CommPort&, std::string_view) {}
void ComSendLine(CommPort&, std::string_view) {}
std::uint8_t ComReadChar(CommPort&) { return 0; }
void ComPurgeInput(CommPort&) {}
void ComFossilCheck(CommPort&) {}
void ComOpen(CommPort&) {}
void ComClose(CommPort&) {}
void ComHangup(CommPort&) {}

}  // namespace comm
