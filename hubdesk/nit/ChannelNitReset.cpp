// A QAM modulator 4 in 1 channel's share of the NIT keys emptied before its
// NIT is read again or its section node is deleted.
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/nit/NitKeys.h"
#include "hubdesk/nit/NitValues.h"

// Empties one channel's section in a whole group of NIT keys and leaves the sections of the other
// channels in the same values alone. Both entry points hand their key groups to ResetChannelKeys,
// which ignores an empty device name or a channel outside 1 to 4.
void NitEditors::ResetChannelNit(int channel) {
    ResetChannelKeys(channel, nitkeys::OutputNetwork(), nitkeys::OutputLists());
}

void NitEditors::ResetChannelInputNit(int channel) {
    ResetChannelKeys(channel, nitkeys::InputNetwork(), nitkeys::InputLists());
}

void NitEditors::ResetChannelKeys(int channel, const QStringList& networkKeys,
                                            const QStringList& listKeys) {
    const QString device = frm.link.DeviceSection();
    if (device.isEmpty() || channel < 1 || channel > 4)
        return;
    TMyIniFile ini(frm.store.SettingsPath);
    auto reset = [&](const QStringList& keys, const QString& empty) {
        for (const QString& key : keys) {
            const QString value = nitvalues::WithSection(ini.ReadString(device, key, QString()), channel, empty);
            // A value that would outgrow MaxValueLength is skipped, so that key keeps its stored
            // text while the loop goes on with the rest.
            if (value.size() <= nitvalues::MaxValueLength)
                ini.WriteString(device, key, value);
        }
    };
    reset(networkKeys, QString());
    reset(listKeys, QString(nitvalues::DeliverySlots, nitvalues::SlotEnd));
}
