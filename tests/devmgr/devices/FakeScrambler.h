#pragma once
// A multiplexer-scrambler on a loopback address: every setting in item 0x0AFF
// under a sub-parameter. It answers each get with a data frame of its item,
// completes each set with "01080000" (the finish of a program write with the
// "hasrece" acknowledgement), keeps what it is sent (TS parameters, key
// period, CA sets, CAT and program records) and serves it back, and answers
// a program search with "hasprog" or "nothing". What SetPassThrough,
// SetAcInfo, SetAssociation and SetNit write is served on their gets.
#include "FakeFramedDevice.h"

#include <QByteArray>

#include <algorithm>
#include <map>
#include <array>
#include <optional>
#include <vector>

namespace devmgrtest {

struct FakeScramblerChannel {
    int rate = 3801; // 10 kbit/s
    // CA system id, input and output EMM PID of the CAT entries 0..9.
    std::array<int, 10> caIds{}, inEmm{}, outEmm{};
    int catFlags = 0;
    // Program records, bytes 0..259 as the device keeps them.
    std::vector<QByteArray> programs;
    bool searchFinds = true;
};
struct FakeScramblerState {
    int tsId = 0x0001, onId = 0x0002;
    quint32 outputRate = 38000;
    // The insertion bytes as the device keeps them (nonzero: on).
    uint8_t tdt = 1, tot = 0;
    QByteArray version = QByteArray::fromHex("0201");
    int keyPeriod = 10;
    std::array<QByteArray, 4> caSets; // 38 bytes from the CA index on
    QByteArray status = QByteArray::fromHex("0201000000001388");
    std::array<FakeScramblerChannel, 2> channels;
    QByteArray tsTime; // the 12 ASCII digits of the last write
    // The 16 pass-through entries of channel 1 and 2.
    std::array<QByteArray, 2> passThrough{QByteArray(64, '\0'), QByteArray(64, '\0')};
    // The access criteria in their order: index, the two lengths, data, description.
    std::vector<QByteArray> acInfos;
    // The 490-byte association blocks by channel byte and CA set.
    std::map<std::pair<int, int>, QByteArray> associations;
    // The 1024-byte NIT area of input 1, input 2 and the output (SetNit
    // writes the output's); empty: the channel reports no NIT.
    std::array<QByteArray, 3> nits;
    // Gets of these sub-parameters answer with half their item's data.
    std::vector<int> halved;
    // Program records (channel byte, index) answered with half their data.
    std::vector<std::pair<int, int>> halvedPrograms;
    // Gets (sub-parameter and arguments) answered with this many data bytes
    // of their item; a negative count: with the completion alone.
    std::map<QByteArray, int> cutGets;
};

class FakeScrambler : public FakeFramedDevice<FakeScramblerState> {
public:
    using Channel = FakeScramblerChannel;
    using State = FakeScramblerState;

    explicit FakeScrambler(testsupport::FakeTcpDevice& device) {
        for (int ca = 0; ca < 4; ++ca) {
            QByteArray set(38, '\0');
            set[0] = char(ca);
            set[19] = 0x00, set[20] = char(0x20 + ca); // EMM PID
            state_.caSets[ca] = set;
        }
        const auto answerOf = [this](const QByteArray& frame) { return answer(frame); };
        answerFrames(device, "01 02", 0, answerOf);
        answerFrames(device, "01 01", 0, answerOf);
        // Their length fields do not count all their bytes.
        answerFrames(device, "01 01 00 1A 0A FF 00 16 00 06", 32, answerOf);
        answerFrames(device, "01 01 00 08 0A FF 00 02 00 08", 21, answerOf);
    }

    static QByteArray dataFrame(int sub, const QByteArray& data) {
        const QByteArray item = be(0x0AFF, 2) + be(quint32(data.size() + 2), 2) + be(quint32(sub), 2) + data;
        return QByteArray::fromHex("0103") + be(quint32(item.size()), 2) + item;
    }
    // A program record: PMT, PCR, video PIDs, audio slots, in and out alike.
    static QByteArray program(int channel, int index, const QByteArray& name, int number, int pmt, int pcr,
                              int video, std::vector<int> audios, bool multiplexed = false) {
        QByteArray r(260, '\0');
        const auto put16 = [&r](int at, int v) {
            r[at] = char(v >> 8);
            r[at + 1] = char(v);
        };
        put16(0, 0x0AFF), put16(2, 256), put16(4, 0x0003);
        r[6] = char(channel), r[7] = char(index);
        r.replace(8, name.size(), name);
        r.replace(32, name.size(), name);
        r[56] = 1, r[58] = 4, r[59] = 0x01;
        put16(85, number), put16(87, number);
        put16(89, pmt), put16(91, pmt);
        put16(94, pcr), put16(96, pcr);
        put16(99, video), put16(101, video);
        r[103] = char(multiplexed ? 1 : 0);
        quint32 flags = 0;
        for (int i = 0; i < int(audios.size()); ++i) {
            put16(104 + 2 * i, audios[i]), put16(124 + 2 * i, audios[i]);
            flags |= 1u << (2 * i);
        }
        if (multiplexed)
            r.replace(144, 4, be(flags, 4));
        put16(258, multiplexed ? 1 : 0);
        return r;
    }

private:
    QByteArray answer(const QByteArray& frame) {
        static const QByteArray done = QByteArray::fromHex("01080000");
        const int sub = (uint8_t(frame[8]) << 8) | uint8_t(frame[9]);
        const QByteArray args = frame.mid(10);
        if (frame[1] != 0x02)
            return set(sub, args, done);
        const QByteArray whole = get(sub, args);
        if (const auto cut = state_.cutGets.find(frame.mid(8)); cut != state_.cutGets.end() && whole.size() >= 10) {
            if (cut->second < 0)
                return done;
            const QByteArray data = whole.mid(8, cut->second);
            const QByteArray item = be(0x0AFF, 2) + be(quint32(data.size()), 2) + data;
            return QByteArray::fromHex("0103") + be(quint32(item.size()), 2) + item;
        }
        const bool halvedProgram =
            sub == 0x0003 && args.size() >= 2 &&
            std::ranges::find(state_.halvedPrograms, std::pair<int, int>{uint8_t(args[0]), uint8_t(args[1])}) !=
                state_.halvedPrograms.end();
        if (whole.size() < 10 ||
            (!halvedProgram && std::find(state_.halved.begin(), state_.halved.end(), sub) == state_.halved.end()))
            return whole;
        const QByteArray data = whole.mid(8);
        const QByteArray item = be(0x0AFF, 2) + be(quint32(data.size() / 2), 2) + data.left(data.size() / 2);
        return QByteArray::fromHex("0103") + be(quint32(item.size()), 2) + item;
    }

    QByteArray channelData(int ch) const {
        const Channel& c = state_.channels[ch];
        QByteArray d = QByteArray(1, char(0x10 + ch)) + QByteArray(2, '\0') + be(quint32(c.programs.size()), 2) +
                       be(quint32(c.rate), 4);
        for (const auto* list : {&c.caIds, &c.inEmm, &c.outEmm})
            for (int v : *list)
                d += be(quint32(v), 2);
        return d + be(quint32(c.catFlags), 2);
    }

    QByteArray get(int sub, const QByteArray& args) {
        State& s = state_;
        const int ch = args.isEmpty() ? 0 : uint8_t(args[0]) - 0x10;
        switch (sub) {
        case 0x0007:
            return dataFrame(0x0007, be(quint32(s.tsId), 2) + be(quint32(s.onId), 2) + be(s.outputRate, 4) +
                                         char(s.tdt) + char(s.tot) + s.version);
        case 0x0009: return dataFrame(0x0009, be(quint32(s.keyPeriod), 2) + QByteArray(9, '\0'));
        case 0x0008: return dataFrame(0x0008, s.caSets.at(uint8_t(args.at(0)) % 4));
        case 0x000D: return dataFrame(0x000D, s.status);
        case 0x0002:
            if (ch < 0 || ch > 1)
                return QByteArray();
            return dataFrame(0x0002, channelData(ch));
        case 0x0003: {
            if (ch < 0 || ch > 1 || args.size() < 2)
                return QByteArray();
            const auto& programs = s.channels[ch].programs;
            const int index = uint8_t(args[1]);
            return index < int(programs.size()) ? dataFrame(0x0003, programs[index].mid(6)) : QByteArray();
        }
        case 0x0001:
            return searchAnswer(ch, s.channels[std::clamp(ch, 0, 1)].searchFinds);
        case 0x0005: {
            const int at = args.isEmpty() ? 0 : uint8_t(args[0]) == 0x99 ? 2 : uint8_t(args[0]) == 0x11 ? 1 : 0;
            const QByteArray& nit = s.nits[size_t(at)];
            return dataFrame(0x0005, args.left(2) + (nit.isEmpty() ? QByteArray(8, '\0') : nit));
        }
        case 0x0006:
            if (ch < 0 || ch > 1)
                return dataFrame(0x0006, args.left(1) + QByteArray(64, '\0'));
            return dataFrame(0x0006, args.left(1) + s.passThrough[ch]);
        case 0x0011: {
            QByteArray list(1, char(s.acInfos.size()));
            for (const QByteArray& ac : s.acInfos)
                list += ac.at(0);
            return dataFrame(0x0011, list + QByteArray(3, '\0'));
        }
        case 0x000A:
            for (const QByteArray& ac : s.acInfos)
                if (!args.isEmpty() && ac.at(0) == args.at(0))
                    return dataFrame(0x000A, ac);
            return QByteArray();
        case 0x000B: {
            if (args.size() < 2)
                return QByteArray();
            const auto it = s.associations.find({uint8_t(args[0]), uint8_t(args[1])});
            return dataFrame(0x000B, args.left(2) + (it == s.associations.end() ? QByteArray(490, '\0') : it->second));
        }
        default: return QByteArray();
        }
    }

    static QByteArray searchAnswer(int ch, bool finds) {
        const QByteArray item = be(0x0AFF, 2) + be(8, 2) + char(0x10 + ch) + QByteArray(finds ? "hasprog" : "nothing");
        return QByteArray::fromHex("0103") + be(quint32(item.size()), 2) + item;
    }

    QByteArray set(int sub, const QByteArray& d, const QByteArray& done) {
        State& s = state_;
        switch (sub) {
        case 0x0006:
            s.tsId = (uint8_t(d[0]) << 8) | uint8_t(d[1]);
            s.onId = (uint8_t(d[2]) << 8) | uint8_t(d[3]);
            s.outputRate = (quint32(uint8_t(d[4])) << 24) | (uint8_t(d[5]) << 16) | (uint8_t(d[6]) << 8) |
                           uint8_t(d[7]);
            s.tdt = uint8_t(d[8]), s.tot = uint8_t(d[9]);
            s.tsTime = d.mid(10, 12);
            break;
        case 0x0008: s.keyPeriod = (uint8_t(d[0]) << 8) | uint8_t(d[1]); break;
        case 0x0007: s.caSets.at(uint8_t(d[0]) % 4) = d.left(38); break;
        case 0x0001: {
            Channel& c = s.channels.at(uint8_t(d[0]) - 0x10);
            for (int i = 0; i < 10; ++i) {
                c.inEmm[i] = (uint8_t(d[1 + 2 * i]) << 8) | uint8_t(d[2 + 2 * i]);
                c.outEmm[i] = (uint8_t(d[21 + 2 * i]) << 8) | uint8_t(d[22 + 2 * i]);
            }
            c.catFlags = (uint8_t(d[41]) << 8) | uint8_t(d[42]);
            break;
        }
        case 0x0002: {
            Channel& c = s.channels.at(uint8_t(d[0]) - 0x10);
            const int index = uint8_t(d[1]);
            if (index < int(c.programs.size())) {
                QByteArray& r = c.programs[index];
                r.replace(8, 248, d.mid(2, 248));
                r.replace(258, 2, d.mid(250, 2));
            }
            break;
        }
        case 0x0010:
            // A program write starts: every program is taken out until sent.
            for (Channel& c : s.channels)
                for (QByteArray& r : c.programs)
                    r[258] = 0, r[259] = 0;
            break;
        case 0x000E:
            return QByteArray::fromHex("0103000B0AFF000768617372656365");
        case 0x0005:
            if (uint8_t(d[0]) == 0x10 || uint8_t(d[0]) == 0x11)
                s.passThrough[uint8_t(d[0]) - 0x10] = d.mid(1, 64);
            break;
        case 0x000B: s.acInfos.clear(); break;
        case 0x0004: s.nits[2] = d.mid(1, 1024); break;
        case 0x000A: s.associations[{uint8_t(d[0]), uint8_t(d[1])}] = d.mid(2, 490); break;
        case 0x0009: {
            const QByteArray ac = d.left(274);
            auto same = std::find_if(s.acInfos.begin(), s.acInfos.end(),
                                     [&](const QByteArray& a) { return a.at(0) == ac.at(0); });
            if (same != s.acInfos.end())
                *same = ac;
            else
                s.acInfos.push_back(ac);
            break;
        }
        default: break;
        }
        return done;
    }

};

} // namespace devmgrtest
