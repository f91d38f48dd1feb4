// Empty NIT, selection, output and descriptor-list values written before a
// NIT import or a capture, and when the selection leaves a single-channel
// multiplexer that was read, so what comes next lands in empty lists.
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/nit/NitKeys.h"
#include "hubdesk/nit/NitValues.h"

using namespace nitvalues;

// Which key groups a reset empties besides the output network, cable,
// satellite and descriptor-list keys every reset writes.
struct NitEditors::TableReset {
    bool logicalChannels;   // "net_lcn_des"
    bool terrestrial;       // the output terrestrial keys
    bool singleMux;         // output, input NIT and [Mux_Descriptor] pdes keys
    bool programDescriptors; // [Mux_Descriptor] Descriptor
    // The device whose selection flags ("o_mux_info") are emptied; none when
    // empty.
    QString selectionDevice;
};

void NitEditors::WriteTableReset(const QString& device, const TableReset& reset) {
    if (device.isEmpty())
        return;
    TMyIniFile ini(frm.store.SettingsPath);
    const plat::IniBatch batch(frm.store.SettingsPath);
    const QString e4 = EmptySections(4);
    const QString l40 = EmptyListFirstSection(DeliverySlots);
    const QString l80 = EmptyListFirstSection(DescriptorSlots);
    if (!reset.selectionDevice.isEmpty())
        ini.WriteString(reset.selectionDevice, QStringLiteral("o_mux_info"), QStringLiteral("0").repeated(560));
    if (reset.logicalChannels)
        ini.WriteString(device, QStringLiteral("net_lcn_des"), e4);
    WriteKeys(ini, device, nitkeys::Network(), e4);
    WriteKeys(ini, device, nitkeys::QamQpsk(), l40);
    if (reset.terrestrial)
        WriteKeys(ini, device, nitkeys::Cofdm(), l40);
    WriteKeys(ini, device, nitkeys::DescriptorLists(), l80);
    if (reset.singleMux) {
        WriteKeys(ini, device, {"OUT_CA_Sys_ID", "OUT_EMM_PID"}, QString());
        ini.WriteString(device, QStringLiteral("OUT_SDT_INFO"), QStringLiteral("1,0001,"));
        WriteKeys(ini, device, nitkeys::InputNetwork(), EmptySections(8));
        WriteKeys(ini, device, nitkeys::In(nitkeys::QamQpsk()), EmptyListEverySection(DeliverySlots, 8));
        WriteKeys(ini, device, nitkeys::In(nitkeys::DescriptorLists()), EmptyListEverySection(DescriptorSlots, 8));
        ini.WriteString(QStringLiteral("Mux_Descriptor"), QStringLiteral("pdes"), QString());
    }
    if (reset.programDescriptors)
        ini.WriteString(QStringLiteral("Mux_Descriptor"), QStringLiteral("Descriptor"), QString());
}

void NitEditors::ClearOutputNit() {
    WriteTableReset(frm.link.DeviceSection(), {false, true, false, false, QString()});
}

void NitEditors::ClearOutputNitSingleMux() {
    ClearOutputNit();
}

void NitEditors::ResetSingleMuxTables() {
    const QString device = frm.link.DeviceSection();
    WriteTableReset(device, {true, true, true, false, device});
}

void NitEditors::ResetDeviceTables(const QString& name) {
    // The selection flags emptied are those of the device now selected.
    WriteTableReset(name, {false, false, true, true, frm.link.DeviceSection()});
}
