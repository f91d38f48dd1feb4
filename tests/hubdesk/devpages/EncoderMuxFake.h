/*
 * Turns the settings of a Device into request and reply rules on a FakeTcpDevice. Fields are set
 * first, then start() adds the rules: the encoder's channel, stream and network replies are built
 * once there, while the multiplexer's replies are computed from the fields at each request. The
 * byte helpers lay out the replies, and recordSets() stores arriving set frames for a test to
 * compare. One mutex covers the recorded frames and the fields the computed replies read, so after
 * start() a test goes through change(), sets() and clearSets().
 */
#pragma once
// A low-rate encoder with its multiplexer on a loopback address of its own:
// the encoder channels, stream and network settings "Read Setting" reads,
// the multiplexer's status, input summary, input programs and search, and
// every set frame recorded and answered.
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/devpages/LowRateEncoderValues.h"
#include "platform/Codepage.h"
#include "tests/support/FakeTcpDevice.h"

#include <QList>

#include <array>

#include <functional>
#include <mutex>
#include <vector>

namespace encmuxfake {

using testsupport::ComputedReply;
using testsupport::FakeRule;
using testsupport::hexBytes;

// Only the low 16 bits go out, high byte first: 0x0102 gives 01 02.
inline QByteArray be16(int v) {
    return QByteArray(1, char((v >> 8) & 0xFF)) + char(v & 0xFF);
}
// Two big-endian halves, high one first: 31250 is 0x7A12 and gives 00 00 7A 12.
inline QByteArray be32(uint32_t v) {
    return be16(int(v >> 16)) + be16(int(v & 0xFFFF));
}
// count 16-bit slots, the values first, zeros after.
inline QByteArray pidSlots(const QList<int>& values, int count) {
    QByteArray out;
    for (int v : values)
        out += be16(v);
    // {0x102} with count 4 gives 01 02 and six zero bytes. The list must not exceed count: nothing
    // is cut, so a longer one would shift the fields after it.
    return out + QByteArray(2 * (count - int(values.size())), '\0');
}

// One input program as the multiplexer reports it.
struct Program {
    QString name, provider = QStringLiteral("Hub");
    int type = 1, caState = 0;
    QList<int> caIds;
    int inNo = 1, outNo = 1, inPmt = 0x100, outPmt = 0x100, inPcr = 0x101, outPcr = 0x101, inVideo = 0x101,
        outVideo = 0x101;
    QList<int> inAudio{0x102}, outAudio{0x102}, inPri, outPri, inEcm, outEcm;
    int output = 0;
};
// The block has a fixed size of 151 bytes as long as the lists fit their slots: 40 for the texts,
// 2 for type and state, 20 for caIds, 16 for the eight numbers, 32 and 40 for the PID slots, 1 for
// output.
inline QByteArray programBlock(const Program& p) {
    // Padding and cutting work on the encoded bytes, so a Chinese character counts as two of the
    // 20.
    QByteArray b = plat::toCp936(p.name).leftJustified(20, '\0', true) +
                   plat::toCp936(p.provider).leftJustified(20, '\0', true);
    b += char(p.type);
    b += char(p.caState);
    b += pidSlots(p.caIds, 10);
    for (int v : {p.inNo, p.outNo, p.inPmt, p.outPmt, p.inPcr, p.outPcr, p.inVideo, p.outVideo})
        b += be16(v);
    b += pidSlots(p.inAudio, 4) + pidSlots(p.outAudio, 4) + pidSlots(p.inPri, 4) + pidSlots(p.outPri, 4) + pidSlots(p.inEcm, 10) +
         pidSlots(p.outEcm, 10);
    b += char(p.output);
    return b;
}

const QByteArray kHeader = hexBytes("01 06 00 00");

// Each set frame (its first bytes, its size) recorded whole into `frames`
// under m and answered with what reply(frame) gives (nothing: no answer).
using SetReply = std::function<std::vector<testsupport::ReplyPiece>(const QByteArray& frame)>;
inline void recordSets(testsupport::FakeTcpDevice& dev, std::mutex& m, QList<QByteArray>& frames,
                       std::initializer_list<std::pair<const char*, int>> sets, const SetReply& reply) {
    // The size comes from the table because the head does not tell it: frames beginning 01 01 00
    // 04 0B FF 00 are 8, 16, 38 or 48 bytes long.
    for (auto [head, size] : sets)
        dev.addRule(FakeRule::computed(hexBytes(head), [&m, &frames, reply, size = size](const QByteArray& pending)
                                                           -> std::optional<ComputedReply> {
            // TCP may deliver a frame in pieces; nothing is recorded until all of it is pending.
            if (pending.size() < size)
                return std::nullopt;
            // Still held while reply() runs, so reply() may read the guarded fields but must not
            // lock m itself.
            std::lock_guard lk(m);
            frames << pending.left(size);
            return ComputedReply{size, reply(pending.left(size))};
        }));
}
// Channel n's values: program 010n, PIDs 0n10.. .
inline QString channelText(int n) {
    // Each arg() fills the lowest marker left, so n replaces all the %1 first. Channel 2 gives
    // Enc2, 0102, 0210, 0211 twice and 0212; n must be a single digit to keep the numbers at four
    // characters.
    return QStringLiteral("5;0;16;1;1;3;3;128;64;32;0;2;9;Enc%1;Hub;010%1;0%1%2;0%1%3;0%1%3;0%1%4;1;")
        .arg(n)
        .arg(QStringLiteral("10"))
        .arg(QStringLiteral("11"))
        .arg(QStringLiteral("12"));
}

// How the device's input search ends.
enum class SearchEnd { Found, Lost, LostAfterHeader };

class Device {
public:
    testsupport::FakeTcpDevice dev;
    std::mutex m;
    // What the multiplexer reports; programCount may differ from the list.
    int programCount = 0;
    // Indexed by the program number in the request, from 0.
    QList<Program> programs;
    QList<int> caIds, inputEmm, outputEmm;
    uint32_t firstRate = 1000, secondRate = 31250;
    // Compared with a request byte of 0 to 255, so -1 matches no program.
    int refusedProgram = -1; // its reply has another head
    int droppedProgram = -1; // the link closes at its request
    int delayMs = 0;         // before every multiplexer reply
    bool silentPrograms = false; // program frames get no reply
    bool shortClosing = false;   // the closing command gets its head only
    SearchEnd searchEnd = SearchEnd::Found;
    QList<QByteArray> setFrames;
    // What "Read Setting" reads, as set before start().
    std::array<QString, 4> channels{channelText(1), channelText(2), channelText(3), channelText(4)};
    QByteArray tsConfig = hexBytes("00 A1 00 01 01 A5 E0 09 02 03");
    QByteArray netConfig = hexBytes("C0 A8 01 0A FF FF FF 00 C0 A8 01 01 00 1A 2B 3C 4D 5E"
                                    " EF 01 02 03 04 D2 00 11 22 33 44 55");

    void start() {
        dev.setGreeting(kHeader);
        for (int n = 1; n <= 4; ++n) {
            // The read reply carries what a set frame for the same channel holds after its first
            // nine bytes, so both share one encoding.
            const QByteArray block = lowrate::ChannelSetFrame(n, channels[std::size_t(n - 1)]).mid(9);
            dev.addRule(FakeRule::exact(lowrate::ChannelReadRequest(n), kHeader + lowrate::ChannelReadRequest(n) + block));
        }
        dev.addRule(FakeRule::exact(lowrate::TsConfigRequest(), kHeader + lowrate::TsConfigRequest() + tsConfig));
        dev.addRule(FakeRule::exact(lowrate::NetConfigRequest(), kHeader + lowrate::NetConfigRequest() + netConfig));
        // Computed rather than exact, so rates altered through change() show in the next reply.
        dev.addRule(FakeRule::computed(frames::EncoderMuxStatusRequest(), [this](const QByteArray&) {
            std::lock_guard lk(m);
            return std::optional<ComputedReply>(
                ComputedReply{8, {{kHeader + frames::EncoderMuxStatusRequest() + QByteArray(1, '\x01') +
                                       be32(firstRate) + be32(secondRate),
                                   delayMs}}});
        }));
        dev.addRule(FakeRule::computed(frames::EncoderMuxSummaryRequest(), [this](const QByteArray&) {
            std::lock_guard lk(m);
            const QByteArray data =
                be16(0x0102) + char(programCount) + pidSlots(caIds, 10) + pidSlots(inputEmm, 10) + pidSlots(outputEmm, 10);
            return std::optional<ComputedReply>(
                ComputedReply{8, {{kHeader + frames::EncoderMuxSummaryRequest() + data, delayMs}}});
        }));
        dev.addRule(FakeRule::computed(
            hexBytes("01 02 00 05 0B FF 00 04"), [this](const QByteArray& pending) -> std::optional<ComputedReply> {
                // The program number is the ninth byte, after the eight that select this rule.
                if (pending.size() < 9)
                    return std::nullopt;
                std::lock_guard lk(m);
                // Taken as unsigned, so numbers from 128 up do not turn negative.
                const int p = uint8_t(pending[8]);
                if (p == droppedProgram)
                    return ComputedReply{9, {}, true};
                // A refused program still gets its full block; only the four head bytes differ.
                const QByteArray head = p == refusedProgram ? hexBytes("01 07 00 00") : kHeader;
                // Past the end of the list a default program is made up: with two programs listed,
                // number 2 is answered as P3. This lets programCount exceed the list.
                const Program program = p < programs.size() ? programs[p] : Program{QStringLiteral("P%1").arg(p + 1)};
                return ComputedReply{9, {{head + pending.left(9) + programBlock(program), delayMs}}};
            }));
        dev.addRule(FakeRule::computed(frames::EncoderMuxInputSearchRequest(), [this](const QByteArray&) {
            std::lock_guard lk(m);
            if (searchEnd == SearchEnd::Lost)
                return std::optional<ComputedReply>(ComputedReply{8, {}, true});
            // The header goes out without delayMs, and then the link closes before any result.
            if (searchEnd == SearchEnd::LostAfterHeader)
                return std::optional<ComputedReply>(ComputedReply{8, {{kHeader, 0}}, true});
            return std::optional<ComputedReply>(
                ComputedReply{8, {{kHeader + hexBytes("00 00 00 00 00 00") + "OK", delayMs}}});
        }));
        // The sets of "Send Setting" and of the multiplexer's "Send".
        recordSets(dev, m, setFrames,
                   {{"01 01 00 4B 0B", 79},
                    {"01 01 00 04 0B FF 00 07", 16},
                    {"01 01 00 04 0B FF 00 09", 38},
                    {"01 01 00 04 0B FF 00 0A", 8},
                    {"01 01 00 04 0B FF 00 03", 48},
                    {"01 01 00 05 0B FF 00 04", 160},
                    {"01 01 00 04 0B FF 00 08", 8},
                    {"01 01 00 04 0B FF 00 0B", 8}},
                   [this](const QByteArray& frame) {
                       // Among the recorded sets only the program frame is 160 bytes long, so the
                       // size identifies it. It is recorded even when left unanswered, and m is
                       // already held here by recordSets().
                       if (frame.size() == 160 && silentPrograms)
                           return std::vector<testsupport::ReplyPiece>{};
                       if (shortClosing && frame == hexBytes("01 01 00 04 0B FF 00 08"))
                           return std::vector<testsupport::ReplyPiece>{{kHeader, delayMs}};
                       return std::vector<testsupport::ReplyPiece>{{kHeader + QByteArray(8, '\0'), delayMs}};
                   });
        // Comes last, so that the rules are in place before a client can connect.
        dev.start();
    }
    QList<QByteArray> sets() {
        std::lock_guard lk(m);
        return setFrames;
    }
    void clearSets() {
        std::lock_guard lk(m);
        setFrames.clear();
    }
    // f runs with m held, so it must not call sets() or clearSets(), which lock the same
    // non-recursive mutex.
    template <class F>
    void change(F&& f) {
        std::lock_guard lk(m);
        f();
    }
};

} // namespace encmuxfake
