/*
 * Writes one time-stamped line to the node's text log, opening and closing the file within the
 * call, so no handle stays open between lines.
 */
#include "doorkit/activity_log.h"

#include <cstdint>

#include "doorkit/kit.h"
#include "doorkit/startup.h"
#include "platform/dos/text_file.h"
#include "support/text.h"

namespace doorkit {

void WriteLog(Kit& kit, const support::ShortString& text) {
  if (kit.drop.LocalOnly != 0) return;
  const support::ShortString name =
      kit.config.LogPath + "\\LOG" + support::IntToText(kit.drop.NodeNumber, 0) + ".TXT";
  platform::TextFile log(kit.machine.dos());
  // Rewrite starts an empty file, so it is left for the case where none exists.
  const std::uint16_t opened = FileExists(kit, name) ? log.Append(name) : log.Rewrite(name);
  if (opened != 0) {
    kit.machine.dos().explain_failure(name.view());  // skipped: say why, on the host's side
    return;
  }
  log.WriteLn((support::ClockHHMMSS(kit.machine.clock()) + "  " + text).view());
  log.Close();
}

}  // namespace doorkit
