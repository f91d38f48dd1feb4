// A parsed NIT stored into the selected device's NIT values. The record is
// decoded whole first (NitRecordStore.h); then every key the store changes is
// read once, changed in memory and written once, all in one write of the
// file.
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/SectionScratch.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/nit/NitRecordStore.h"
#include "hubdesk/nit/NitValues.h"

#include <QHash>

#include <algorithm>

using nitrecord::StoreKind;

bool NitEditors::StoreNitRecord() {
    return StoreNit(StoreKind::Output, 1);
}

bool NitEditors::StoreNitRecordInSection(int s) {
    return StoreNit(StoreKind::OutputInSection, s);
}

bool NitEditors::StoreInputNitRecord(int s) {
    return StoreNit(StoreKind::Input, s);
}

bool NitEditors::StoreSingleMuxNitRecord() {
    return StoreNit(StoreKind::SingleMuxOutput, 1);
}

bool NitEditors::StoreNit(StoreKind kind, int s) {
    const QString device = Device();
    if (device.isEmpty() || s < 1)
        return false;
    const std::optional<nitrecord::StorePlan> plan = nitrecord::PlanNitStore(frm.sections.NitRecord, kind);
    if (!plan)
        return false;

    const QString prefix = kind == StoreKind::Input ? QStringLiteral("in_") : QString();
    TMyIniFile ini(frm.store.SettingsPath);
    QHash<QString, QString> stored; // by output key name
    const auto storedValue = [&](const QString& key) -> QString {
        auto it = stored.constFind(key);
        if (it == stored.constEnd())
            it = stored.insert(key, ini.ReadString(device, prefix + key, QString()));
        return *it;
    };
    QList<std::pair<QString, QString>> writes; // key with prefix, new value

    // The sections replaced whole.
    const auto wholeSection = [&](const QString& key, const QString& text) {
        writes.append({prefix + key, nitvalues::WithSection(storedValue(key), s, text)});
    };
    wholeSection(QStringLiteral("net_id"), plan->networkId);
    wholeSection(QStringLiteral("net_name"), plan->networkDescriptors);
    if (plan->logicalChannels)
        wholeSection(QStringLiteral("net_lcn_des"), *plan->logicalChannels);

    // Slots: every key of a group the record reaches gets section s with at
    // least the slots a reset gives it and the highest slot written.
    QHash<const nitrecord::SlotGroup*, int> highest;
    for (const nitrecord::SlotWrite& w : plan->slotWrites)
        highest[w.group] = std::max(highest.value(w.group), w.slot);
    QHash<QString, QStringList> slotFields; // by output key name
    QStringList keyOrder;
    for (auto it = highest.cbegin(); it != highest.cend(); ++it)
        for (const QString& key : it.key()->keys) {
            const QString section = nitvalues::Section(storedValue(key), s);
            const int count = std::max({nitvalues::SlotCount(section), nitvalues::DeliverySlots, it.value()});
            slotFields.insert(key, nitvalues::Slots(section, count));
            keyOrder << key;
        }
    for (const nitrecord::SlotWrite& w : plan->slotWrites)
        slotFields[w.key][w.slot - 1] = w.text;
    for (const QString& key : keyOrder)
        writes.append({prefix + key, nitvalues::WithSection(storedValue(key), s, nitvalues::JoinSlots(slotFields[key]))});
    if (kind == StoreKind::Output)
        writes.append({QStringLiteral("nit_version"), QString::number(frm.sections.NitVersion)});

    // A value the store could not read back whole is never written: then
    // nothing is.
    for (const auto& [key, value] : writes)
        if (value.size() > nitvalues::MaxValueLength)
            return false;
    try {
        plat::IniBatch batch(frm.store.SettingsPath);
        for (const auto& [key, value] : writes)
            ini.WriteString(device, key, value);
        batch.commit();
    } catch (const EIniFileException&) {
        return false;
    }
    return plan->complete;
}
