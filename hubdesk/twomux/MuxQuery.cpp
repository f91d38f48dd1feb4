// Register reads of the two-output multiplexer over the device link.
#include "hubdesk/twomux/MuxFrames.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include <array>
#include <cstdint>
#include "hubdesk/twomux/MuxValues.h"
#include "hubdesk/twomux/TwoOutputMux.h"
#include "platform/Codepage.h"

using namespace twomux;

namespace {
const QByteArray kGreeting("\x01\x06\x00\x00", 4);

// A refused get may still bring its data head and data: they are taken
// too, so the next reply starts on its header.
void dropRefusedReply(plat::TcpClient& link) {
    if (link.waitForBytes(8) < 8)
        return;
    const QByteArray head = link.peek(8);
    const std::size_t length = (std::size_t(uint8_t(head[6])) << 8) | uint8_t(head[7]);
    link.waitForBytes(8 + length);
    link.take(8 + length);
}

} // namespace

bool TwoOutputMux::Exchange(int reg, int& length) {
    frm.link.IdTCPClient.write(GetRequest(reg));
    if (frm.link.IdTCPClient.read(4) != kGreeting) {
        dropRefusedReply(frm.link.IdTCPClient);
        return false;
    }
    const QByteArray head = frm.link.IdTCPClient.read(8);
    length = (uint8_t(head[6]) << 8) | uint8_t(head[7]);
    return true;
}

void TwoOutputMux::MuxQuery(const QString& code, int part, QString& text) {
    TryMuxQuery(code, part, text);
}

bool TwoOutputMux::TryMuxQuery(const QString& code, int part, QString& text) {
    text.clear();
    LastMuxReply.clear();
    const int reg = QueryRegister(code);
    if (reg < 0 || ((reg == 0x30 || reg == 0x31) && part != 1 && part != 2))
        return false;
    if (reg <= 7)
        return ReadInputPrograms(reg + 1);
    int length = 0;
    if (!Exchange(reg, length))
        return false;
    // The whole reply is taken, so the next one starts on its header; a
    // reply the buffer cannot hold or too short to convert gives nothing.
    const QByteArray data = frm.link.IdTCPClient.read(std::size_t(length));
    const int room = ReplyBufferBytes + (reg >= 0x20 && reg <= 0x27 ? 1024 : 0);
    if (length > room || data.size() < ResultBytes(reg))
        return false;
    LastMuxReply = data;
    text = ResultText(reg, data);
    return true;
}

bool TwoOutputMux::ReadInputPrograms(int input) {
    int length = 0;
    // The channel information keeps its fixed size whatever L says.
    std::array<QByteArray, 8> infos;
    for (int c = 1; c <= 8; ++c) {
        if (!Exchange(0x08 + c - 1, length))
            return false;
        infos[c - 1] = frm.link.IdTCPClient.read(ChannelInfoBytes);
    }
    QByteArray records;
    for (int i = 0; i < 3; ++i) {
        if (!Exchange(input - 1, length))
            return false;
        records += frm.link.IdTCPClient.read(ProgramTableBytes);
    }
    const EmmTables emm = DecodeEmmTables(infos);
    const std::array<QByteArray, 12> programs = DecodeProgramTable(records, input == 4);

    QString in, out, counts, all;
    for (int c = 0; c < 8; ++c) {
        in += emm.inputs[c] + EntryEnd;
        out += emm.outputs[c] + EntryEnd;
        counts += QString::number(emm.counts[c]) + EntryEnd;
        all += emm.outputs[c];
    }
    // Every key together, and only once the device answered every request.
    WriteAllOrNone([&] {
        WriteMuxValue(in, QStringLiteral("i_emm_pid"));
        WriteMuxValue(counts, QStringLiteral("i_emm_pid_count"));
        WriteMuxValue(counts, QStringLiteral("o_emm_pid_Count"));
        WriteMuxValue(out, QStringLiteral("o_emm_pid"));
        WriteMuxValue(all + EntryEnd + all + EntryEnd, QStringLiteral("o_pid"));
        for (int k = 0; k < 12; ++k) {
            const QString key = InputProgramKeys()[k];
            WriteMuxValue(WithEntry(ReadMuxValue(key), input, plat::fromCp936(programs[k])), key);
        }
    });
    return true;
}
