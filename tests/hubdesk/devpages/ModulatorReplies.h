/*
 * Turns plain structs of values into parameter replies, so a test changes one field and gets a
 * whole new reply. Each builder adds the items in a fixed order, under the ids that the matching
 * request lists where that request is spelled out here. FakeModulator keeps one struct of each
 * kind and builds the reply anew for each request, so a changed value shows at the next read.
 * dvbtAnswers takes finished bytes instead and returns fixed rules that keep no state.
 */
#pragma once
// The replies of the two NIT-carrying modulators' parameter reads, laid out
// by value: the DVB-T modulator's identity block and the QAM modulator 4 in
// 1's common values and channel rows, with the requests that ask for them.
#include "hubdesk/devpages/DeviceFrames.h"
#include "tests/support/ChecksummedReply.h"
#include "tests/support/FakeRules.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <vector>

namespace modreplies {

using testsupport::ChecksummedReply;
using testsupport::withCrc;

// The length 0x17 is 23: the class byte, nine two-byte item ids and the four CRC bytes. A change
// to the id list must change it too.
inline const QByteArray kGetOutput = withCrc("01 02 00 17 0E 00 00 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08");
inline const QByteArray kGetChannels = withCrc("01 02 00 3D 0E"
                                        " 01 00 01 01 01 02 01 03 01 04 01 05 01 08"
                                        " 02 00 02 01 02 02 02 03 02 04 02 05 02 08"
                                        " 03 00 03 01 03 02 03 03 03 04 03 05 03 08"
                                        " 04 00 04 01 04 02 04 03 04 04 04 05 04 08");

// Takes the low 16 bits, high byte first: 800 is 0x0320 and gives 03 20.
inline QByteArray be16(uint16_t v) {
    return QByteArray(1, char(v >> 8)) + char(v & 0xFF);
}
inline QByteArray twoBytes(uint8_t a, uint8_t b) {
    return QByteArray(1, char(a)) + char(b);
}

// The device's common values as it holds them.
struct Output {
    // Both halves share item 0x0000, so the defaults travel as 03 20 00 FA.
    uint16_t mhz = 800, mhzFraction = 250;
    uint8_t constellation = 4;
    uint16_t mbaud = 6, thousandths = 50;
    uint8_t bandwidth = 1;
    uint8_t gain = 10, gainFraction = 5;
    uint8_t mode = 4;
    uint8_t version = 0x23;
};
inline ChecksummedReply outputReply(const Output& o) {
    // Items 0x0007 and 0x0008 have no field in Output; they are answered with fixed bytes because
    // kGetOutput asks for them.
    ChecksummedReply r(0x0E);
    r.item(0x0000, be16(o.mhz) + be16(o.mhzFraction))
        .item8(0x0001, o.constellation)
        .item(0x0002, be16(o.mbaud) + be16(o.thousandths))
        .item8(0x0003, o.bandwidth)
        .item(0x0004, twoBytes(o.gain, o.gainFraction))
        .item8(0x0005, o.mode)
        .item8(0x0006, o.version)
        .item8(0x0007, 0x10)
        .item8(0x0008, 0x11);
    return r;
}

struct Channel {
    uint8_t on = 1;
    uint8_t gain = 5, gainFraction = 0;
    uint8_t overflow = 0, lock = 1;
    uint16_t rate1 = 30, rate1b = 412, rate2 = 38, rate2b = 1;
    uint8_t nit = 0;
};
using Channels = std::array<Channel, 4>;
inline ChecksummedReply channelReply(const Channels& channels) {
    ChecksummedReply r(0x0E);
    for (uint16_t c = 1; c <= 4; ++c) {
        const Channel& ch = channels[c - 1];
        // The channel number is the id's high byte, so channel 3's lock is item 0x0303. Ids 6 and
        // 7 are skipped, as in kGetChannels.
        const uint16_t a = uint16_t(c << 8);
        r.item8(a | 0, ch.on)
            .item(a | 1, twoBytes(ch.gain, ch.gainFraction))
            .item8(a | 2, ch.overflow)
            .item8(a | 3, ch.lock)
            .item(a | 4, be16(ch.rate1) + be16(ch.rate1b))
            .item(a | 5, be16(ch.rate2) + be16(ch.rate2b))
            .item8(a | 8, ch.nit);
    }
    return r;
}

// The modulator's values as it holds them.
struct Identity {
    uint8_t constellation = 2, alpha = 4, codeRate = 3, guard = 1, mode = 1, bandwidth = 2;
    uint32_t centre = 36125, rf = 474000;
    uint8_t gain = 35, version = 0x23, overflow = 127, lock = 0;
    uint32_t inRate = 19906000, outRate = 24128000;
};
inline ChecksummedReply identityReply(const Identity& i) {
    // Item 0x0102 comes from the struct alone; FakeModulator's setLocked changes its separate
    // status reply, not this one.
    ChecksummedReply r(0x0D);
    r.item8(0x0000, i.constellation)
        .item8(0x0001, i.alpha)
        .item8(0x0002, i.codeRate)
        .item8(0x0003, i.guard)
        .item8(0x0004, i.mode)
        .item8(0x0005, i.bandwidth)
        .item32(0x0006, i.centre)
        .item32(0x0007, i.rf)
        .item8(0x0008, i.gain)
        .item8(0x000C, i.version)
        .item8(0x0101, i.overflow)
        .item8(0x0102, i.lock)
        .item32(0x0103, i.inRate)
        .item32(0x0104, i.outRate);
    return r;
}

// What a DVB-T modulator answers to "Read Setting" and "Send Setting": its
// identity, each set taken (`setReply`), the output NIT's state 00 with
// every packet frame taken, and an area without a NIT for the read.
inline std::vector<testsupport::FakeRule> dvbtAnswers(const QByteArray& identity, const QByteArray& setReply) {
    using testsupport::FakeRule;
    using testsupport::hexBytes;
    const QByteArray header = hexBytes("01 06 00 00");
    const QByteArray done = hexBytes("01 08 00 00");
    std::vector<FakeRule> rules{FakeRule::exact(frames::DeviceIdentityRequest(), identity),
                                FakeRule::prefix(hexBytes("01 01 00 38 0D"), setReply),
                                FakeRule::exact(withCrc("01 02 00 07 0D 01 07"),
                                                ChecksummedReply(0x0D).data(hexBytes("01 07 00 05 00")))};
    // The length tells the frames apart: 0x0409 is 1033, five leading bytes, 1024 of data and four
    // of CRC; 0x039D leaves 916, the last chunk of an 8084-byte area.
    for (const char* head : {"01 01 04 09 0D", "01 01 03 9D 0D", "01 01 00 3A 0D"})
        rules.push_back(FakeRule::prefix(hexBytes(head), header + done));
    // Four chunk gets for address 1, each answered with 1024 bytes of FF. The inner length 04 04
    // counts the data plus its own four leading bytes. The command goes into the request as hex
    // text but into the reply as a raw byte.
    for (char command = 0x13; command <= 0x16; ++command)
        rules.push_back(
            FakeRule::exact(withCrc(("01 02 00 07 0D 01 " + QByteArray::number(command, 16)).constData()),
                            ChecksummedReply(0x0D).data(QByteArray("\x01", 1) + command + hexBytes("04 04") +
                                                        QByteArray(1024, char(0xFF)))));
    return rules;
}

} // namespace modreplies
