#pragma once
// Loading section entries into a device's packet slots: what does not fit is
// left out alone, the other entries keep their order.
#include "devmgr/psi/PsiUpload.h"

#include <QStringList>

#include <algorithm>

// What FitSlots left out of a section list, and what the whole list needed.
struct TSlotsLeftOut {
    bool longEntry = false; // an entry past what a slot code counts
    bool overflow = false;  // an entry the places left could not take
    int packets = 0;        // all entries together
    int longest = 0;        // packets of the longest entry
    QStringList noRoom;     // the entries left out for want of places
};

// How a box names a section entry: its table, a PMT with its program.
inline QString SlotEntryName(const QString& entry) {
    const QString id = entry.mid(10, 2).toUpper();
    if (id == QLatin1String("00"))
        return QStringLiteral("PAT");
    if (id == QLatin1String("01"))
        return QStringLiteral("CAT");
    if (id == QLatin1String("02"))
        return QStringLiteral("PMT ") + QString::number(entry.mid(16, 4).toInt(nullptr, 16));
    if (id == QLatin1String("42") || id == QLatin1String("46"))
        return QStringLiteral("SDT");
    if (id == QLatin1String("40") || id == QLatin1String("41"))
        return QStringLiteral("NIT");
    return QStringLiteral("0x") + id;
}

// The entries a device's slots can hold, in list order: an entry longer
// than a slot code counts, or one the places still free cannot take, is
// left out alone and the others keep their order.
inline TSlotsLeftOut FitSlots(QStringList& entries, int places) {
    TSlotsLeftOut left;
    int used = 0;
    for (auto it = entries.begin(); it != entries.end();) {
        const int n = psi::EntryPacketCount(*it);
        left.packets += n;
        left.longest = std::max(left.longest, n);
        const bool tooLong = n > psi::kMaxEntryPackets;
        const bool noRoom = !tooLong && used + n > places;
        left.longEntry |= tooLong;
        left.overflow |= noRoom;
        if (noRoom)
            left.noRoom << *it;
        if (tooLong || noRoom) {
            it = entries.erase(it);
        } else {
            used += n;
            ++it;
        }
    }
    return left;
}
