// Empty NIT values written before a device's NIT is read back, so what is
// read lands in clean slots.
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/nit/NitKeys.h"
#include "hubdesk/nit/NitValues.h"

using namespace nitvalues;

// Fills every key of a chosen group with an empty value in the connected device's section of the
// settings file. The three resets differ in the groups they pass and in how many sections the
// empty lists have. Network keys get four empty sections each time. With no device section,
// nothing is written.
void NitEditors::WriteEmptyNit(const QStringList& networkKeys, const QStringList& listKeys, const QString& emptyList) {
    const QString device = frm.link.DeviceSection();
    if (device.isEmpty())
        return;
    TMyIniFile ini(frm.store.SettingsPath);
    WriteKeys(ini, device, networkKeys, EmptySections(4));
    WriteKeys(ini, device, listKeys, emptyList);
}

void NitEditors::ResetNitSettings() {
    WriteEmptyNit(nitkeys::OutputNetwork(), nitkeys::OutputLists(), EmptyListEverySection(DeliverySlots, 4));
}

void NitEditors::ResetNitSettingsOneSection() {
    WriteEmptyNit(nitkeys::OutputNetwork(), nitkeys::OutputLists(), EmptyListFirstSection(DeliverySlots));
}

void NitEditors::ResetInputNitSettings() {
    // Writes 37 values against the output side's 38, as the input network group has no net_lcn_des
    // twin.
    WriteEmptyNit(nitkeys::InputNetwork(), nitkeys::InputLists(), EmptyListFirstSection(DeliverySlots));
}
