// The stored NIT's network user descriptors, and the scrambling
// multiplexer's output selection as the NIT files see it.
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/nit/NitKeys.h"
#include "hubdesk/nit/NitValues.h"
#include "hubdesk/nitstore/NitStore.h"

using namespace nitvalues;

QString NitStore::GetNetUserDescriptor(int n) {
    const QString device = frm.link.DeviceSection();
    if (device.isEmpty())
        return QString();
    const QString netName = TMyIniFile(frm.store.SettingsPath).ReadString(device, QStringLiteral("net_name"), QString());
    const QStringList users = UserDescriptors(Section(netName, 1));
    // n counts from 1, so n = 1 gives users[0]; zero, a negative n or one past the last descriptor
    // gives an empty string.
    return n >= 1 && n <= users.size() ? users[n - 1] : QString();
}

int NitStore::IsProgramNotSelectedScrambler(int channel, int position) {
    frm.parts.mux().CollectSelectionFlagsScrambler();
    // The flags lie in one text, 70 characters to a channel: channel 1, position 2 reads character
    // 72. Position 70 has to be refused, or channel 0 would read channel 1's first flag. Where the
    // text is too short, mid gives an empty string and the answer is 1.
    const int at = channel * 70 + position; // from 0
    return channel >= 0 && position >= 0 && position < 70 && frm.state.SelectionFlagsText.mid(at, 1) == QLatin1String("1") ? 0 : 1;
}
