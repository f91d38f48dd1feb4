/*
 * Turns register numbers and values into the multiplexer's byte frames, and its reply bytes into
 * the texts the settings hold. Requests and writes share one frame head, and slot data are first
 * cut into transport packets and then framed. On the way back a reply's length is checked against
 * the register's minimum before fixed offsets are read. Apart from two code tables built on first
 * use there is no state, so the functions can be called in any order.
 */
#include "hubdesk/twomux/MuxFrames.h"
#include "hubdesk/twomux/MuxValues.h"

#include "common/HexText.h"
#include "platform/Codepage.h"

#include <QHash>

#include <algorithm>

namespace twomux {
namespace {

// Unsigned, because a plain char may be signed and a comparison with 0xFF would then fail.
uint8_t at(const QByteArray& b, qsizetype i) {
    return uint8_t(b.at(i));
}
// Reads two bytes without a length check of its own: the caller must know that i + 1 lies inside
// the array.
unsigned be16(const QByteArray& b, qsizetype i) {
    return (unsigned(at(b, i)) << 8) | at(b, i + 1);
}
uint32_t be32(const QByteArray& b, qsizetype i) {
    return (uint32_t(be16(b, i)) << 16) | be16(b, i + 2);
}

// The first length counts the four bytes from 0x03 on as well as the data, the second the data
// alone. A read of register 0x10 is 01 02 00 04 03 10 00 00; a write of two bytes to 0x28 begins
// 01 01 00 06 03 28 00 02.
QByteArray head(int op, int reg, int n) {
    QByteArray f;
    f.append(char(0x01)).append(char(op));
    f.append(char(((n + 4) >> 8) & 0xFF)).append(char((n + 4) & 0xFF));
    f.append(char(0x03)).append(char(reg));
    f.append(char((n >> 8) & 0xFF)).append(char(n & 0xFF));
    return f;
}

// Bytes 0x00..0x20 gone from both ends.
QByteArray stripped(QByteArray b) {
    qsizetype from = 0, to = b.size();
    while (from < to && at(b, from) <= 0x20)
        ++from;
    // `to > from` stops the scan when nothing but such bytes was there, which gives an empty
    // array.
    while (to > from && at(b, to - 1) <= 0x20)
        --to;
    return b.mid(from, to - from);
}

QByteArray hex4(unsigned v) {
    return Hex4(v).toLatin1();
}

// Bits 0..29 of a selection word, bit 0 first: its 32 binary digits, most
// significant first, without the first two, reversed.
QString selectionBits(uint32_t w) {
    // The hex text must be padded to 8 digits, or dropping the first two binary digits would
    // remove real programs. w = 5 gives "101" followed by 27 zeros: programs 1 and 3.
    QString bits = HexToBitText(QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'))).mid(2);
    std::reverse(bits.begin(), bits.end());
    return bits;
}

} // namespace

QByteArray GetRequest(int reg) {
    return head(0x02, reg, 0);
}

QByteArray SetFrame(int reg, const QByteArray& data) {
    // The length fields are made from the full data before the cut: six packets give 1128 + 8 =
    // 1136 bytes, of which 1132 go out.
    const QByteArray f = head(0x01, reg, int(data.size())) + data;
    return reg == 0x2E || reg == 0x2F ? f.left(NitSlotFrameBytes) : f;
}

// Codes are upper-case hexadecimal texts, so "1A" finds 0x1A and "1a" finds nothing. The slot
// registers 0x2E and 0x2F are missing here: they can be written but not queried.
int QueryRegister(const QString& code) {
    static const QHash<QString, int> regs = [] {
        QHash<QString, int> m;
        for (int r = 0; r <= 7; ++r)
            m.insert(QString::number(r), r);
        for (int r = 0x10; r <= 0x2D; ++r)
            m.insert(QString::number(r, 16).toUpper(), r);
        for (int r : {0x30, 0x31, 0x33, 0x34, 0x70, 0x71, 0x80})
            m.insert(QString::number(r, 16).toUpper(), r);
        return m;
    }();
    return regs.value(code, -1);
}

int CommandRegister(const QString& code) {
    static const QHash<QString, int> regs = [] {
        QHash<QString, int> m;
        for (int r : {0x30, 0x31, 0x36, 0x37, 0x70, 0x71})
            m.insert(QString::number(r, 16).toUpper(), r);
        for (int r = 0x10; r <= 0x2F; ++r)
            m.insert(QString::number(r, 16).toUpper(), r);
        // FE and FF name the same two slots as 2E and 2F; CommandData tells them apart by the
        // code.
        m.insert(QStringLiteral("FE"), 0x2E);
        m.insert(QStringLiteral("FF"), 0x2F);
        return m;
    }();
    return regs.value(code, -1);
}

// The output PID counter runs on through all eight inputs. If input 1 has 0100, 0100, 0101, its
// outputs are 0020, 0020, 0021; 0022 stays free and input 2 starts at 0023.
EmmTables DecodeEmmTables(const std::array<QByteArray, 8>& infos) {
    EmmTables t;
    unsigned counter = 0x20;
    for (int c = 0; c < 8; ++c) {
        if (c > 0)
            ++counter; // one output PID left free between two inputs
        // No PID equals -1, and the reset per input gives a PID that two inputs share a separate
        // output PID in each.
        int previous = -1;
        for (int s = 0; s < 10; ++s) {
            // Ten slots from byte 27 end at byte 46, the last of the 47 information bytes. A slot
            // that is missing or starts with 0xFF is skipped and leaves `previous` as it was.
            const qsizetype o = 27 + 2 * s;
            if (infos[c].size() < o + 2 || at(infos[c], o) == 0xFF)
                continue;
            const int pid = int(be16(infos[c], o));
            ++t.counts[c];
            t.inputs[c] += Hex4(unsigned(pid)) + ItemEnd;
            // A PID repeated in the next slot keeps its output PID.
            if (pid == previous) {
                t.outputs[c] += Hex4(counter - 1) + ItemEnd;
            } else {
                t.outputs[c] += Hex4(counter) + ItemEnd;
                ++counter;
            }
            previous = pid;
        }
    }
    return t;
}

std::array<QByteArray, 12> DecodeProgramTable(const QByteArray& records, bool ch4) {
    enum { Id, State, Name, Pmt, Pcr, Video, AudioN, Audio, CaN, CaIds, Ecm, Provider };
    std::array<QByteArray, 12> t;
    // An incomplete record at the end is ignored.
    for (qsizetype r = 0; r + ProgramEntryBytes <= records.size(); r += ProgramEntryBytes) {
        const QByteArray e = records.mid(r, ProgramEntryBytes);
        if (be16(e, 0) != 0xFFFF)
            t[Id] += hex4(be16(e, 0)) + ',';
        if (at(e, 3) != 0xFF)
            t[State] += QByteArray::number(at(e, 3)) + ',';
        // Decides whether missing PCR and video PIDs get a placeholder. PIDs have 13 bits, so the
        // mask drops the three bits above them: E100 becomes 0100.
        const bool hasPmt = be16(e, 4) != 0xFFFF;
        if (hasPmt)
            t[Pmt] += hex4(be16(e, 4) & 0x1FFF) + ',';
        // A program without PCR or video PID is told by 1FFF, so the items
        // of every later program stay in step with the other keys.
        for (auto [key, offset] : {std::pair{Pcr, 6}, std::pair{Video, 8}}) {
            if (be16(e, offset) != 0xFFFF)
                t[key] += hex4(be16(e, offset) & 0x1FFF) + ',';
            else if (hasPmt)
                t[key] += "1FFF,";
        }
        if (at(e, 12) != 0xFF)
            t[AudioN] += QByteArray::number(at(e, 12)) + ',';
        if (at(e, 33) != 0xFF)
            t[CaN] += QByteArray::number(at(e, 33)) + ',';
        // Items inside a program end with "." and the program itself with ",", which is added even
        // when there are none. Two audio PIDs give "0101.0102.,", none gives ",".
        for (int s = 0; s < 10; ++s) {
            if (at(e, 13 + 2 * s) != 0xFF)
                t[Audio] += hex4(be16(e, 13 + 2 * s) & 0x1FFF) + '.';
            const unsigned id = be16(e, 34 + 2 * s);
            if (id != 0xFFFF && !(ch4 && at(e, 34 + 2 * s) == 0xFF))
                t[CaIds] += hex4(id) + '.';
            if (at(e, 54 + 2 * s) != 0xFF)
                t[Ecm] += hex4(be16(e, 54 + 2 * s) & 0x1FFF) + '.';
        }
        t[Audio] += ',';
        t[CaIds] += ',';
        t[Ecm] += ',';
        // A length of 0xFF counts as none, and 30 is the width of the field, so a larger length
        // cannot pull in the bytes behind it.
        auto length = [&e](int i) { return at(e, i) == 0xFF ? 0 : std::min<int>(at(e, i), 30); };
        // Trimming runs over the whole text so far. The comma protects what came before, so a
        // later name loses its trailing blanks but keeps leading ones.
        t[Name] = stripped(t[Name] + e.mid(74, length(10))) + ',';
        QByteArray provider = e.mid(104, length(11));
        provider.replace(char(0xFF), QByteArray());
        t[Provider] = stripped(t[Provider] + provider) + ',';
    }
    return t;
}

int ResultBytes(int reg) {
    if (reg >= 0x10 && reg <= 0x17)
        return 9;
    if (reg >= 0x18 && reg <= 0x1F)
        return 1024;
    if (reg >= 0x20 && reg <= 0x27)
        return 1144;
    if (reg >= 0x28 && reg <= 0x2B)
        return 2;
    switch (reg) {
    case 0x2C: case 0x2D: case 0x33: case 0x34: return 4;
    case 0x30: case 0x31: return 900;
    case 0x70: case 0x71: return 60;
    case 0x80: return 2;
    default: return 0;
    }
}

QString ResultText(int reg, const QByteArray& data) {
    // The offsets below rely on this check. Registers without a conversion have need 0 and give an
    // empty text.
    const int need = ResultBytes(reg);
    if (need == 0 || data.size() < need)
        return QString();
    if (reg >= 0x10 && reg <= 0x17)
        return selectionBits(be32(data, 1)) + selectionBits(be32(data, 5));
    // `need - 1024` is 0 for 0x18 to 0x1F and 120 for 0x20 to 0x27, so it cannot turn negative,
    // which mid() would take as "up to the end".
    if (reg >= 0x18 && reg <= 0x27)
        return hd::BytesToHex(data.left(1024)) + hd::BytesToHex(data.mid(1024, need - 1024));
    if (reg >= 0x28 && reg <= 0x2B)
        return QString::number(be16(data, 0));
    switch (reg) {
    case 0x2C: case 0x2D: return QString::number(int32_t(be32(data, 0)));
    case 0x33: case 0x34: {
        // Whole Mbit/s: the truncated quotient, an odd one rounded up.
        const uint64_t q = uint64_t(be32(data, 0)) * 188 * 8 / 1000000;
        // 24602 packets a second are 37001408 bit/s, so q = 37 and the text is "38"; 25266 give q
        // = 38, which stays. The product is formed in 64 bits because it can exceed 32.
        return QString::number(q % 2 ? q + 1 : q);
    }
    case 0x30: case 0x31: {
        // Record i is output program i: an empty record keeps its place
        // (an empty item) up to the last record that holds a name.
        QString out, held;
        // `held` collects all records while `out` follows only when one has a name: names in
        // records 1 and 3 give "A,,C,", and the 27 empty ones behind them are left off.
        for (int i = 0; i < 30; ++i) {
            QByteArray field = data.mid(30 * i, 30);
            field.replace(char(0xFF), QByteArray());
            // The keys' delimiters would split the item: the text leaves
            // them out (the record goes back as it came while untouched).
            held += plat::fromCp936(field).remove(ItemEnd).remove(EntryEnd) + ItemEnd;
            if (!field.isEmpty())
                out = held;
        }
        return out;
    }
    case 0x70: case 0x71: {
        QString out;
        for (int i = 0; i < 30; ++i)
            out += hd::BytesToHex(data.mid(2 * i, 2)) + ItemEnd;
        return out;
    }
    // The first byte in decimal is followed directly by the second in hexadecimal: 01 0A gives
    // "10A".
    case 0x80: return QString::number(at(data, 0)) + hd::BytesToHex(data.mid(1, 1));
    default: return QString();
    }
}

QByteArray NullPacket() {
    // Header 47 1F FF 10 is PID 0x1FFF with payload only and counter 0; receivers discard such
    // packets.
    QByteArray p(188, char(0xFF));
    p[0] = char(0x47);
    p[1] = char(0x1F);
    p[2] = char(0xFF);
    p[3] = char(0x10);
    return p;
}

QByteArray SlotPackets(const QByteArray& section, int pid) {
    QByteArray out;
    qsizetype used = 0;
    // The `i == 0` test makes one packet even for an empty section.
    for (int i = 0; used < section.size() || i == 0; ++i) {
        QByteArray p;
        p.append(char(0x47)).append(char((i == 0 ? 0x40 : 0x00) | ((pid >> 8) & 0x1F))).append(char(pid & 0xFF));
        p.append(char(0x10 | (i & 0x0F)));
        if (i == 0)
            p.append(char(0x00)); // pointer field
        // 183 bytes fit behind the first header and pointer field, 184 behind each later header:
        // 183 + 5 * 184 = 1103 for six packets.
        const qsizetype room = 188 - p.size();
        p += section.mid(used, room);
        used += room;
        p += QByteArray(188 - p.size(), char(0xFF));
        out += p;
    }
    while (out.size() < NitSlotBytes)
        out += NullPacket();
    return out;
}

QByteArray HexPairs(const QString& text) {
    QByteArray out;
    // A single digit left at the end is ignored: "123" gives just 12.
    for (qsizetype i = 0; i + 2 <= text.size(); i += 2) {
        const auto v = hd::ParseHex(QStringView(text).mid(i, 2), 2);
        out.append(char(v ? *v : 0xFF));
    }
    return out;
}

} // namespace twomux
