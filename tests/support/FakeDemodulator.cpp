/*
 * Simulates the demodulator as one computed rule over a table of settings. Pending bytes are cut
 * into a frame by its kind, the frame is logged, a script may answer it, and otherwise a get is
 * answered from the tables and a set with a fixed reply. Sets do not change the tables; the
 * setters do. The rule and the setters share one state under one mutex, so a test may alter
 * answers while the device runs.
 */
#include "tests/support/FakeDemodulator.h"

#include <map>
#include <mutex>

namespace testsupport {

struct FakeDemodulator::State {
    mutable std::mutex m;
    int deviceClass = 6;
    int statusVersion = 2;
    int versionCode = 26;
    int tsid = 0x0001, onid = 0x0002, rate = 38000;
    int realTimeStatus = 0, stuffing = 0;
    std::map<int, Tuner> tuners;
    std::map<int, QByteArray> blocks;
    std::map<std::pair<int, int>, QByteArray> programs;
    std::map<int, QByteArray> pass;
    std::map<int, QByteArray> demod4;
    int searchDelayMs = 20;
    Script script;
    QList<QByteArray> frames;

    // Bytes of the frame at the start of pending; 0 while unknown.
    int frameBytes(const QByteArray& b) const {
        // The item number sits in byte 8, so no frame kind can be told from fewer than nine bytes.
        if (b.size() < 9)
            return 0;
        const int op = uint8_t(b[1]), l = uint8_t(b[2]) * 256 + uint8_t(b[3]), item = uint8_t(b[8]);
        // A get takes 9 bytes, or 10 when length 6 and a 2 in byte 7 announce a second index, as
        // in the program record get.
        if (op == 0x02)
            return l == 6 && uint8_t(b[7]) == 0x02 ? 10 : 9;
        switch (l) {
        case 0x046D: return 1133;
        case 0x0D:
            if (item == 0x51)
                return 16;
            // The tuner frame is 18 bytes for class 5 with status version 2 and, on other classes,
            // for version codes above 32; otherwise it is 17. With the default code 26 a
            // six-channel device expects 17.
            return (deviceClass == 5 ? statusVersion == 2 : versionCode > 32) ? 18 : 17;
        case 0x2D: return 49;
        case 0x05: return item == 0x52 ? 9 : 49;
        case 0x06: return item == 0x61 ? 10 : 161;
        case 0x07: return 11;
        // An unlisted length gives no size to wait for, so everything pending is taken as one
        // frame.
        default: return int(b.size());
        }
    }
};

namespace demodfake {

const QByteArray kHeader = hexBytes("01 06 00 00");
const QByteArray kOk = hexBytes("01 03 00 06 06 FF 00 02 6F 6B");

QByteArray be16(int v) {
    return QByteArray(1, char((v >> 8) & 0xFF)) + char(v & 0xFF);
}
// Packs two decimal digits into one byte, 12 becoming 0x12; valid for 0 to 99.
int bcd(int v) {
    return ((v / 10) << 4) | (v % 10);
}

} // namespace demodfake

FakeDemodulator::FakeDemodulator(FakeTcpDevice& dev, int deviceClass) : s_(std::make_shared<State>()) {
    s_->deviceClass = deviceClass;
    dev.setGreeting(demodfake::kHeader);
    // The rule holds its own reference to the state, so it stays valid even if the fake is
    // destroyed before the device.
    const std::shared_ptr<State> s = s_;
    dev.addRule(FakeRule::computed(hexBytes("01"), [s](const QByteArray& pending) -> std::optional<ComputedReply> {
        // The lock is held while the script runs too, so a script must not call this fake's own
        // methods: the mutex is not recursive and would deadlock.
        std::lock_guard lk(s->m);
        const int bytes = s->frameBytes(pending);
        if (bytes == 0 || pending.size() < bytes)
            return std::nullopt;
        const QByteArray f = pending.left(bytes);
        s->frames << f;
        // A script returning nothing falls through to the tables. Its consumed count is
        // overwritten with the real frame length, so scripts need not set it.
        if (s->script)
            if (auto r = s->script(f)) {
                r->consumed = bytes;
                return r;
            }
        auto reply = [bytes](QByteArray out, int delay = 0) { return ComputedReply{bytes, {{out, delay}}}; };
        const int op = uint8_t(f[1]), item = uint8_t(f[8]);
        const QByteArray zeros4 = hexBytes("01 01 00 00");
        if (op == 0x02) {
            // The item is 0x30 plus the channel index and byte 9 is the program index. The record
            // is padded or cut to 151 bytes, so an unset program reads as zeros.
            if (bytes == 10) // program record
                return reply(demodfake::kHeader + QByteArray(10, '\0') +
                             s->programs[{item - 0x30, uint8_t(f[9])}].leftJustified(151, '\0', true));
            // Four-channel gets: items 1 to 4 are tuner status, with the version leading the head;
            // the following items are program lists, item 5 being channel 1.
            if (s->deviceClass == 5) {
                if (item >= 1 && item <= 4) {
                    QByteArray head(9, '\0');
                    head[0] = char(s->statusVersion);
                    return reply(demodfake::kHeader + head + Status(s->tuners[item], s->statusVersion == 1 ? 11 : 12));
                }
                const QByteArray entries = s->demod4[item - 4];
                QByteArray head(8, '\0');
                // The length counts the zero byte before the entries as well: two entries of 25
                // bytes give 51, so bytes 6 and 7 are 00 33.
                head[6] = char(((entries.size() + 1) >> 8) & 0xFF);
                head[7] = char((entries.size() + 1) & 0xFF);
                return reply(demodfake::kHeader + head + QByteArray(1, '\0') + entries);
            }
            if (item >= 1 && item <= 6)
                return reply(demodfake::kHeader + QByteArray(9, '\0') + Status(s->tuners[item], s->versionCode > 32 ? 12 : 11));
            if (item == 0x51) {
                QByteArray r(9, '\0');
                r += demodfake::be16(s->tsid) + demodfake::be16(s->onid);
                r.append(char((s->rate >> 16) & 0xFF)).append(char((s->rate >> 8) & 0xFF)).append(char(s->rate & 0xFF));
                // The version code is split into tens and units, one byte each: 26 is sent as 02
                // 06.
                r.append(char(demodfake::bcd(s->versionCode / 10))).append(char(demodfake::bcd(s->versionCode % 10)));
                return reply(demodfake::kHeader + r);
            }
            if (item == 0x52) {
                // Byte 9 the status, bytes 10-12 the stuffing packets, low byte first.
                QByteArray r(14, '\0');
                r[9] = char(s->realTimeStatus);
                r[10] = char(s->stuffing & 0xFF);
                r[11] = char((s->stuffing >> 8) & 0xFF);
                r[12] = char((s->stuffing >> 16) & 0xFF);
                return reply(demodfake::kHeader + r);
            }
            // The search reply comes in two pieces, the header at once and the rest after the
            // search delay, so a client has to keep reading past the header.
            if (item >= 0x10 && item <= 0x15)
                return ComputedReply{bytes,
                                     {{demodfake::kHeader, 0}, {QByteArray(9, '\0') + QByteArray("SEARCH!"), s->searchDelayMs}}};
            if (item >= 0x20 && item <= 0x25) {
                // An unset channel answers with a full-size block of zeros, not with an empty one.
                const QByteArray block = s->blocks.count(item - 0x20) ? s->blocks[item - 0x20] : Block(0, {}, {}, {});
                return reply(demodfake::kHeader + QByteArray(9, '\0') + block);
            }
            if (item >= 0x40 && item <= 0x45)
                return reply(demodfake::kHeader + s->pass[item - 0x40].leftJustified(49, '\0', true));
            // An unknown item is consumed without a reply, so the client sees silence and later
            // frames still parse.
            return ComputedReply{bytes, {}};
        }
        // Anything that is not a get is answered by its frame length alone, apart from the 49-byte
        // frames, where items 0x20 to 0x25 get the other header.
        switch (bytes) {
        case 17:
        case 18: return ComputedReply{bytes, {{zeros4, 0}, {hexBytes("01 01 4F 4B"), 0}}};
        case 10:
        case 11: return reply(zeros4 + demodfake::kOk);
        case 9: return reply(zeros4 + demodfake::kOk);
        case 49:
            if (item >= 0x20 && item <= 0x25)
                return reply(demodfake::kHeader + QByteArray(10, '\0'));
            return reply(zeros4 + QByteArray(10, '\0'));
        default: return reply(zeros4 + QByteArray(10, '\0'));
        }
    }));
}

void FakeDemodulator::SetStatusVersion(int v) {
    std::lock_guard lk(s_->m);
    s_->statusVersion = v;
}
void FakeDemodulator::SetVersionCode(int code) {
    std::lock_guard lk(s_->m);
    s_->versionCode = code;
}
void FakeDemodulator::SetTsData(int tsid, int onid, int rate) {
    std::lock_guard lk(s_->m);
    s_->tsid = tsid;
    s_->onid = onid;
    s_->rate = rate;
}
void FakeDemodulator::SetRealTime(int status, int stuffing) {
    std::lock_guard lk(s_->m);
    s_->realTimeStatus = status;
    s_->stuffing = stuffing;
}
// The channel is the status get's item number and so counts from 1, while block, program and
// pass-through indexes count from 0.
void FakeDemodulator::SetTuner(int channel, const Tuner& t) {
    std::lock_guard lk(s_->m);
    s_->tuners[channel] = t;
}
void FakeDemodulator::SetChannelBlock(int i, const QByteArray& block) {
    std::lock_guard lk(s_->m);
    s_->blocks[i] = block;
}
void FakeDemodulator::SetProgram(int i, int j, const QByteArray& record) {
    std::lock_guard lk(s_->m);
    s_->programs[{i, j}] = record;
}
void FakeDemodulator::SetPassReply(int i, const QByteArray& reply49) {
    std::lock_guard lk(s_->m);
    s_->pass[i] = reply49;
}
void FakeDemodulator::SetDemod4Programs(int n, const QByteArray& entries) {
    std::lock_guard lk(s_->m);
    s_->demod4[n] = entries;
}
void FakeDemodulator::SetSearchDelayMs(int ms) {
    std::lock_guard lk(s_->m);
    s_->searchDelayMs = ms;
}
void FakeDemodulator::SetScript(Script script) {
    std::lock_guard lk(s_->m);
    s_->script = std::move(script);
}
QList<QByteArray> FakeDemodulator::Frames() const {
    std::lock_guard lk(s_->m);
    return s_->frames;
}
void FakeDemodulator::ClearLog() {
    std::lock_guard lk(s_->m);
    s_->frames.clear();
}

// Lays out 2 zero bytes, the program count and three lists of 20 bytes, 63 in all. Each list holds
// ten 16-bit ids; shorter ones are padded with zeros and further ids are cut off.
QByteArray FakeDemodulator::Block(int programs, const QList<int>& caIds, const QList<int>& inputEmm,
                                  const QList<int>& outputEmm) {
    QByteArray b(2, '\0');
    b.append(char(programs));
    for (const QList<int>* list : {&caIds, &inputEmm, &outputEmm}) {
        QByteArray part;
        for (int v : *list)
            part += demodfake::be16(v);
        b += part.leftJustified(20, '\0', true);
    }
    return b;
}

// Three 16-bit values and six single bytes make 12; asking for 11 drops the tone. A frequency of
// 12000 is sent as 2E E0.
QByteArray FakeDemodulator::Status(const Tuner& t, int bytes) {
    QByteArray s = demodfake::be16(t.frequency) + demodfake::be16(t.symbolRate) + demodfake::be16(t.local);
    for (int v : {t.polarisation, t.lnb, t.lock, t.power, t.quality, t.tone})
        s.append(char(v));
    return s.left(bytes);
}

} // namespace testsupport
