#pragma once
// Reading back the commands of a 49-slot upload: the packets of its seven
// block commands, its slot table and bitmap, and a PID table's pairs.
#include "common/HexText.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

namespace fixtures {

inline std::vector<uint8_t> BytesOf(const QString& hex) {
    const auto bytes = hd::HexToByteArray(hex);
    if (!bytes)
        return {};
    return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

// The 49 packets of the seven block commands (9 bytes of frame and item
// header, then 7 × 188).
inline std::vector<uint8_t> SlotPackets(const QStringList& commands) {
    std::vector<uint8_t> packets;
    for (int b = 0; b < 7 && b < commands.size(); ++b) {
        const std::vector<uint8_t> c = BytesOf(commands[b]);
        if (c.size() == 9 + 1316)
            packets.insert(packets.end(), c.begin() + 9, c.end());
    }
    return packets;
}

// The 49 table bytes of the slot table command (8 bytes of headers first).
inline std::vector<uint8_t> SlotTable(const QStringList& commands) {
    const std::vector<uint8_t> c = commands.size() > 7 ? BytesOf(commands[7]) : std::vector<uint8_t>{};
    return c.size() == 8 + 49 ? std::vector<uint8_t>(c.begin() + 8, c.end()) : std::vector<uint8_t>{};
}

// The slot table as hex, two digits a slot.
inline QString SlotTableHex(const QStringList& commands) {
    return commands.value(7).mid(16);
}

// The first 5 bytes of a slot's packet as hex.
inline QString SlotHeader(const QStringList& commands, int slot) {
    return commands.value(slot / 7).mid(18 + (slot % 7) * 376, 10);
}

// A PID table command's output, input and pairs.
struct PidTable {
    int output = -1;
    int input = -1;
    std::vector<std::pair<int, int>> pairs;
};
inline PidTable ReadPidTable(const QString& command) {
    PidTable t;
    const std::vector<uint8_t> c = BytesOf(command);
    if (c.size() != 8 + 1026)
        return t;
    t.output = c[8];
    t.input = c[9];
    for (size_t at = 10; at + 4 <= c.size(); at += 4) {
        if (c[at] == 0xFF && c[at + 1] == 0xFF)
            break;
        t.pairs.emplace_back((c[at] << 8) | c[at + 1], (c[at + 2] << 8) | c[at + 3]);
    }
    return t;
}

} // namespace fixtures
