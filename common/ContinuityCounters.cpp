/*
 * Renumbers packets held as bytes or as hex text. Both forms read PID, payload flag and old
 * counter from the four header bytes, let stampHeader choose the value and replace only the low
 * four bits of the fourth byte. next_ keeps the value each PID's next payload packet will get, so
 * the order of calls decides the numbering.
 */
#include "common/ContinuityCounters.h"

#include "common/HexText.h"

namespace hd {

namespace {

constexpr std::size_t kPacketSize = 188;
constexpr int kNullPid = 0x1FFF;

} // namespace

int ContinuityCounters::Next(int pid) {
    uint8_t& counter = next_[std::size_t(pid) & 0x1FFF];
    const int value = counter;
    counter = uint8_t((counter + 1) & 0x0F);
    return value;
}

// The counter for one packet header; `old` stays on a null packet.
int ContinuityCounters::stampHeader(int pid, bool payload, int old) {
    if (pid == kNullPid) return old;
    if (payload) return Next(pid);
    // next_ is one ahead of the last value given; adding 15 modulo 16 steps back by one, so 5
    // gives 4 and 0 gives 15.
    return (next_[std::size_t(pid)] + 15) & 0x0F;
}

void ContinuityCounters::Stamp(uint8_t* packets, std::size_t size) {
    if (!packets) return;
    for (std::size_t at = 0; at + kPacketSize <= size; at += kPacketSize) {
        uint8_t* p = packets + at;
        if (p[0] != 0x47) continue;
        const int pid = ((p[1] & 0x1F) << 8) | p[2];
        const int counter = stampHeader(pid, (p[3] & 0x10) != 0, p[3] & 0x0F);
        p[3] = uint8_t((p[3] & 0xF0) | counter);
    }
}

void ContinuityCounters::Stamp(QByteArray& packets) {
    Stamp(reinterpret_cast<uint8_t*>(packets.data()), std::size_t(packets.size()));
}

void ContinuityCounters::StampHex(QString& text) {
    constexpr qsizetype kDigits = 2 * kPacketSize;
    for (qsizetype at = 0; at + kDigits <= text.size(); at += kDigits) {
        const QStringView head = QStringView(text).mid(at, 8);
        const auto header = ParseHex(head, 8);
        if (!header || (*header >> 24) != 0x47) continue;
        const int pid = int((*header >> 8) & 0x1FFF);
        const int counter = stampHeader(pid, (*header & 0x10) != 0, int(*header & 0x0F));
        // Digit 7 is the low half of the fourth byte, hence the counter alone.
        text[at + 7] = ToHex(quint64(counter), 1)[0];
    }
}

} // namespace hd
