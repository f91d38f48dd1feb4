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
};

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
        if (tooLong || noRoom) {
            it = entries.erase(it);
        } else {
            used += n;
            ++it;
        }
    }
    return left;
}
