// Taking a transport stream's slot out of a NIT's service-list or private
// descriptor lists. Slot k of the three lists of a kind belongs to one
// stream, so the lists are closed up together: a stream whose descriptor
// text is empty (its last descriptor removed) keeps its ids and its place
// beside them.
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/nit/NitValues.h"

namespace nv = nitvalues;

namespace {

constexpr int kSections = 4;

QStringList slotKeys(int kind) {
    if (kind == 1)
        return {"service_list_ts_id", "service_list_net_id", "service_list"};
    return {"private_des_ts_id", "private_des_net_id", "private_des"};
}

// The three lists of the kind with slot `slot` of section s taken out and
// the streams left closed up; firstOnly writes each value as that section
// followed by three empty ones.
void closeUpSlots(NitEditors& nit, int kind, int slot, int s, bool firstOnly) {
    const QStringList keys = slotKeys(kind);
    QString values[3];
    QStringList columns[3], kept[3];
    for (int l = 0; l < 3; ++l) {
        values[l] = nit.ReadValue(keys[l]);
        columns[l] = nv::Slots(nv::Section(values[l], s), nv::DescriptorSlots);
    }
    for (int k = 1; k <= nv::DescriptorSlots; ++k) {
        // A slot without a transport stream id is free, whatever the other
        // two lists hold there.
        if (k == slot || columns[0][k - 1].isEmpty())
            continue;
        for (int l = 0; l < 3; ++l)
            kept[l] << columns[l][k - 1];
    }
    for (int l = 0; l < 3; ++l) {
        while (kept[l].size() < nv::DescriptorSlots)
            kept[l] << QString();
        const QString rebuilt = nv::JoinSlots(kept[l]);
        nit.WriteValue(keys[l], firstOnly ? nv::AsFirstSection(rebuilt) : nv::WithSection(values[l], s, rebuilt));
    }
}

} // namespace

int NitEditors::DeleteTsSlot(int kind, int slot) {
    closeUpSlots(*this, kind, slot, 1, true);
    return 0;
}

int NitEditors::DeleteTsSlotInSection(int kind, int slot, int section) {
    if (section >= 1 && section <= kSections)
        closeUpSlots(*this, kind, slot, section, false);
    return 0;
}
