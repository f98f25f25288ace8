#include "doorkit/node_status.h"

#include "doorkit/kit.h"
#include "platform/dos/record_file.h"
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
  platform::RecordFile file(kit.machine.dos());
  if (file.Rewrite(name, kNodeRecordSize) != 0) return;
  file.Write(encode(node));
  file.Close();
}

}  // namespace doorkit
