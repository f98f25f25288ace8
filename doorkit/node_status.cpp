#include "doorkit/node_status.h"

#include "doorkit/kit.h"
#include "platform/dos/whole_file.h"
#include "support/text.h"

namespace doorkit {

void NodeStatus(Kit& kit, std::uint8_t status, const support::ShortString& activity) {
  const DropRecord& d = kit.drop;
  NodeRecord node;
  node.UserName = d.UserName;
  node.Location = d.Location;
  node.Long1 = d.NodeLong1;
  node.Baud = kit.config.Baud;
  node.Who1Flag = d.Who1Flag;
  node.Status = status;
  node.Activity = support::FitWidth(activity, 20, true);
  node.TimeLeft = d.TimeLeft;
  node.Long2 = d.NodeLong2;
  node.CurrentConf = d.CurrentConf;
  node.Byte1 = d.NodeByte1;

  const support::ShortString name =
      kit.config.DataPath + "\\NODE." + support::IntToText(kit.DoorNode, 0);
  // The BBS reads the node record at any time: it must never find it torn.
  (void)platform::replace_whole_file(kit.machine.dos(), name.view(), encode(node));
}

}  // namespace doorkit
