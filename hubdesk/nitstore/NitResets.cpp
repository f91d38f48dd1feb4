// Empty NIT values written before a device's NIT is read back, so what is
// read lands in clean slots.
#include "hubdesk/mainwin/PageHost.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nit/NitKeys.h"
#include "hubdesk/nit/NitValues.h"
#include "hubdesk/nitstore/NitStore.h"

using namespace nitvalues;

void NitStore::WriteEmptyNit(const QStringList& networkKeys, const QStringList& listKeys, const QString& emptyList) {
    const QString device = frm.SelectedNodeText();
    if (device.isEmpty())
        return;
    TMyIniFile ini(frm.SettingsPath);
    WriteKeys(ini, device, networkKeys, EmptySections(4));
    WriteKeys(ini, device, listKeys, emptyList);
}

void NitStore::ResetNitSettings() {
    WriteEmptyNit(nitkeys::OutputNetwork(), nitkeys::OutputLists(), EmptyListEverySection(DeliverySlots, 4));
}

void NitStore::ResetNitSettingsOneSection() {
    WriteEmptyNit(nitkeys::OutputNetwork(), nitkeys::OutputLists(), EmptyListFirstSection(DeliverySlots));
}

void NitStore::ResetInputNitSettings() {
    WriteEmptyNit(nitkeys::InputNetwork(), nitkeys::InputLists(), EmptyListFirstSection(DeliverySlots));
}

QString NitStore::GetNetUserDescriptor(int n) {
    const QString device = frm.SelectedNodeText();
    if (device.isEmpty())
        return QString();
    const QString netName = TMyIniFile(frm.SettingsPath).ReadString(device, QStringLiteral("net_name"), QString());
    const QStringList users = UserDescriptors(Section(netName, 1));
    return n >= 1 && n <= users.size() ? users[n - 1] : QString();
}

int NitStore::IsProgramNotSelectedScrambler(int channel, int position) {
    frm.mux().CollectSelectionFlagsScrambler();
    const int at = channel * 70 + position; // from 0
    return channel >= 0 && position >= 0 && position < 70 && frm.SelectionFlagsText.mid(at, 1) == QLatin1String("1") ? 0 : 1;
}
