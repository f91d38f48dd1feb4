#pragma once
// Loading section entries into a device's packet slots: what does not fit is
// left out alone, the other entries keep their order.
#include "common/UploadPlan.h"
#include "devmgr/psi/PsiUpload.h"

#include <QStringList>

#include <algorithm>
#include <optional>
#include <set>
#include <utility>
#include <vector>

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

// The program numbers of the PMT sections in section entries: each section
// begins a packet of its own (payload_unit_start_indicator, pointer 0).
inline std::set<uint16_t> PmtProgramsIn(const QStringList& entries) {
    std::set<uint16_t> numbers;
    for (const QString& entry : entries)
        for (qsizetype at = 0; at + 376 <= entry.size(); at += 376) {
            const QStringView packet = QStringView(entry).mid(at, 376);
            const int flags = packet.mid(2, 2).toInt(nullptr, 16);
            if ((flags & 0x40) && packet.mid(10, 2).compare(QLatin1String("02"), Qt::CaseInsensitive) == 0)
                numbers.insert(uint16_t(packet.mid(16, 4).toUInt(nullptr, 16)));
        }
    return numbers;
}

// The PMTs of an upload (by their place in `programs`, the program numbers
// in slot order) that FitSlots did not put in the slots.
struct TPmtsWithoutSlot {
    // Not built, or in an entry past what a slot code counts: never fit.
    std::vector<size_t> neverFit;
    // The last PMT that found no place left.
    std::optional<size_t> lastWithoutRoom;
};

inline TPmtsWithoutSlot PmtsWithoutSlot(const std::vector<uint16_t>& programs, const QStringList& fitted,
                                        const TSlotsLeftOut& left) {
    TPmtsWithoutSlot without;
    const std::set<uint16_t> inSlots = PmtProgramsIn(fitted);
    const std::set<uint16_t> noRoom = PmtProgramsIn(left.noRoom);
    for (size_t k = 0; k < programs.size(); ++k) {
        if (noRoom.count(programs[k]))
            without.lastWithoutRoom = k;
        else if (!inSlots.count(programs[k]))
            without.neverFit.push_back(k);
    }
    return without;
}

// What one trial of an upload's plan says of its PMTs once its sections went
// through FitSlots: `pmts` pairs each PMT of the trial, in slot order, with
// its candidate in the plan.
inline hd::TPlanTrial SlotTrial(const std::vector<std::pair<size_t, uint16_t>>& pmts, const QStringList& fitted,
                                const TSlotsLeftOut& left) {
    std::vector<uint16_t> numbers;
    for (const auto& p : pmts)
        numbers.push_back(p.second);
    const TPmtsWithoutSlot without = PmtsWithoutSlot(numbers, fitted, left);
    hd::TPlanTrial trial;
    for (size_t k : without.neverFit)
        trial.neverFit.push_back(pmts[k].first);
    if (without.lastWithoutRoom)
        trial.lastWithoutRoom = pmts[*without.lastWithoutRoom].first;
    return trial;
}

// What the slots left out over a plan's trials, told once: each kind when
// any trial met it, with the first trial's figures; the entries without
// room are the last trial's.
inline void NoteTrialLeftOut(TSlotsLeftOut& told, const TSlotsLeftOut& trial, bool first) {
    if (first) {
        told.packets = trial.packets;
        told.longest = trial.longest;
    }
    told.longEntry |= trial.longEntry;
    told.overflow |= trial.overflow;
    told.noRoom = trial.noRoom;
}

// What the places had no room for once a plan was made: the PMTs of the
// programs it left out for want of room, then the entries its last trial
// left out.
inline QStringList NoRoomNames(const std::vector<uint16_t>& programs, const TSlotsLeftOut& left) {
    QStringList names;
    for (uint16_t number : programs)
        names << QStringLiteral("PMT ") + QString::number(number);
    for (const QString& entry : left.noRoom)
        names << SlotEntryName(entry);
    names.removeDuplicates();
    return names;
}
