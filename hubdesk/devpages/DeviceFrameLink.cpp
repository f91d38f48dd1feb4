// Device frames on the link: each routine writes its frame on the main
// window's TCP client and reads the reply through the link's readers. Every
// failed read leaves by plat::SocketError, so callers treat a bad reply like
// a time-out and never use a partial block.
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/Hubdesk.h"
#include "hubdesk/devpages/DeviceFrames.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>

void DeviceParameterPages::ShowPlain(const QString& text) {
    plat::messageBox(text, QCoreApplication::applicationName(), plat::MsgIcon::None, plat::MsgButtons::OK, &frm);
}

QByteArray DeviceParameterPages::ReadReplyBytes(int count) {
    QByteArray out;
    out.reserve(count);
    TFrmMain::DeviceBlock block;
    while (out.size() < count) {
        const int chunk = std::min<int>(int(block.size()), count - int(out.size()));
        if (!frm.ReadDeviceReply(0, chunk, block))
            throw plat::SocketError(plat::SocketError::Kind::Timeout, "device reply incomplete");
        out.append(reinterpret_cast<const char*>(block.data()), chunk);
    }
    return out;
}

QByteArray DeviceParameterPages::ReadChecksummedReply(const QByteArray& request, int dataBytes) {
    frm.IdTCPClient.write(request);
    ReadReplyBytes(4); // reply header, not examined
    QByteArray block = ReadReplyBytes(frames::kReplyHeadSize);
    const int len = frames::ChecksummedReplyLen(block);
    // The block must fit the reply buffer: a longer one is not read on.
    if (len > frames::kMaxReplyLen)
        throw plat::SocketError(plat::SocketError::Kind::Other, "device reply longer than its buffer");
    if (len > 0)
        block += ReadReplyBytes(len);
    switch (frames::CheckChecksummedReply(block, dataBytes)) {
    case frames::ReplyFault::None:
        return block.mid(frames::kReplyHeadSize);
    case frames::ReplyFault::Crc:
        // Corrupted values must not reach a page that sends them back.
        ShowPlain(QStringLiteral("CRC error"));
        throw plat::SocketError(plat::SocketError::Kind::Other, "CRC error");
    case frames::ReplyFault::Short:
    case frames::ReplyFault::Length:
        break;
    }
    throw plat::SocketError(plat::SocketError::Kind::Other, "device reply too short");
}

int DeviceParameterPages::SendAcknowledged(const QByteArray& frame) {
    frm.IdTCPClient.write(frame);
    ReadReplyBytes(4); // not examined
    return frm.WaitTcpAck();
}

void DeviceParameterPages::ReadDeviceIdentity(QString& text) {
    const QByteArray data = ReadChecksummedReply(frames::DeviceIdentityRequest(), frames::DeviceIdentityDataBytes());
    text = frames::DeviceIdentityText(data);
}

int DeviceParameterPages::ReadDvbtModulatorStatus() {
    const QByteArray data = ReadChecksummedReply(frames::DvbtModulatorStatusRequest(), frames::kDvbtStatusByte + 1);
    return uint8_t(data[frames::kDvbtStatusByte]);
}

int DeviceParameterPages::SendEncoderRegisterBatch(const QStringList& entries) {
    auto failed = [this] {
        ShowPlain(QStringLiteral("Error!"));
        frm.SendButton->setEnabled(true);
        return 1;
    };
    try {
        // Built whole before anything goes out: a bad entry sends nothing.
        const auto frame = frames::EncoderRegisterBatchFrame(entries);
        if (!frame)
            throw std::invalid_argument("register entry is not channel\\value\\");
        frm.IdTCPClient.write(*frame);
        ReadReplyBytes(4); // not examined
        const int version = EncoderVersionForSend();
        const frames::BatchPacing pacing = frames::EncoderBatchPacing(version, int(entries.size()));
        for (int ms : pacing.pausesMs)
            frm.WaitMs(ms);
        if (pacing.waitCompletion && frm.WaitEncoderAck() != 0)
            return failed();
    } catch (const std::exception&) {
        ReplyHeaderCache.fill(0);
        return failed();
    }
    // The next status read fetches what the encoder holds now.
    ReplyHeaderCache.fill(0);
    return 0;
}

int DeviceParameterPages::EncoderVersionForSend() {
    if (frm.HardwareVersionText.isEmpty())
        frm.HardwareVersionText = QStringLiteral("0");
    bool numeric = false;
    const int version = frm.HardwareVersionText.toInt(&numeric);
    if (!numeric)
        throw std::invalid_argument("hardware version is not a number");
    return version;
}

int DeviceParameterPages::WriteModulatorRegisters(int mode, const std::array<int32_t, 5>& values) {
    frm.IdTCPClient.write(frames::ModulatorRegisterFrame(mode, values));
    ReadReplyBytes(4); // not examined
    return 0;
}

void DeviceParameterPages::ReadModulatorRegister(int field, QString& text) {
    frm.IdTCPClient.write(frames::ModulatorRegisterReadRequest());
    ReadReplyBytes(4); // not examined
    const QByteArray block =
        ReadReplyBytes(field == 7 ? frames::kModulatorExtendedBlockSize : frames::kModulatorBlockSize);
    bool numeric = false;
    const int version = frames::ModulatorVersionText(block).toInt(&numeric);
    // Newer modulators send a 32nd byte; taking it keeps the next exchange
    // on its own reply.
    if (numeric && version >= frames::kModulatorExtendedVersion && field != 7)
        ReadReplyBytes(1);
    text = frames::ModulatorFieldText(block, field);
}
