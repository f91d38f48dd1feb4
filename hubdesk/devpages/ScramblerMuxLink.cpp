// The scrambling multiplexer's commands on the link: gets with their header
// test, sets confirmed by the "hasrece" acknowledgement, and the step marks
// of the hidden logs.
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "platform/Controls.h"
#include <cstdint>
#include "hubdesk/devpages/ScramblerMuxFrames.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"

namespace {

// The explicit length 4 is needed because the value holds zero bytes; built from the literal
// alone, the array would stop at the first zero and keep just two bytes. The sets that test their
// answer compare the whole result of SendFrame with it, so a shorter or different head fails the
// test.
const QByteArray kDataHeader("\x01\x06\x00\x00", 4);

// Channels are 0 and 1 here, while EndedItem is given a position counted from 1. Channel 1
// therefore asks for item 2 of a text that keeps one backslash-ended entry per channel.
QString channelEntry(const QString& value, int channel) {
    return frames::EndedItem(value, QLatin1Char('\\'), channel + 1);
}

} // namespace

// Appends and never clears: "p ok" followed by "TS1ok" leaves "p ok;TS1ok;" in the edit.
void ScramblerMuxPage::MarkStep(plat::TEdit* log, const QString& mark) {
    log->SetText(log->Text() + mark + QLatin1Char(';'));
}

// Says nothing to the user, so a caller that has more to do on failure can call it directly; the
// others go through Acknowledged. The lost flag is not looked at, because a timeout and a lost
// link end the same way, with result 1.
int ScramblerMuxPage::WaitReceivedAck() {
    bool lost = false;
    const auto reply = PollReply(frames::kAckBytes, nullptr,
                                 [this] {
                                     // Both bars move while the poll waits, and only if
                                     // AckProgressFlag was set to 1 beforehand. Single sends leave
                                     // them still.
                                     if (AckProgressFlag == 1) {
                                         StepBar(frm.parts.mux().ProgressBar12);
                                         StepBar(frm.parts.mux().ProgressBar13);
                                     }
                                 },
                                 lost);
    if (reply)
        return frames::AckResult(*reply);
    // Reached only when no reply came. An acknowledgement that arrived but reads otherwise returns
    // above and does not end the exchange.
    frm.link.EndExchange();
    return 1;
}

int ScramblerMuxPage::Acknowledged() {
    const int r = WaitReceivedAck();
    if (r != 0)
        ShowPlain(QStringLiteral("Error!"));
    return r;
}

// ---- Gets

// The gets of a read that stores bring what they ask for whole or throw:
// a refused item, record or block fails the read with the rest.

void ScramblerMuxPage::ReadScramblerChannelInfo(int channel, int item, QString& text, int command) {
    // The exchange comes before anything is stored, so when it throws, text and the output PID
    // table keep what they had.
    const QByteArray block =
        Exchange(frames::ScramblerChannelInfoRequest(channel, uint8_t(command)), frames::kChannelInfoBytes, true);
    QStringList pids;
    // pids is filled for item 6 alone, so for the other items the loop below does nothing. The
    // PIDs arrive already shifted by 16 per channel: 0x0100 on channel 1 comes as 0x0110. They
    // must not be shifted again.
    text = frames::ChannelInfoText(block, item, channel, pids);
    for (const QString& pid : pids)
        frm.parts.mux().AddOutputPid(channel + 1, pid);
}

void ScramblerMuxPage::ReadScramblerProgramRecord(int channel, int program, QString& text, int command) {
    text = frames::ProgramRecordText(Exchange(frames::ScramblerProgramRecordRequest(channel, program, uint8_t(command)),
                                              frames::kProgramRecordReadBytes, true));
}

// The selector is 0x10 for channel 0 and 0x11 for channel 1. The section number is cut to one
// byte, and data is replaced only once the exchange has returned.
void ScramblerMuxPage::ReadScramblerChannelNit(int channel, int section, QByteArray& data) {
    // Another head before the section is no section of the device's.
    data = Exchange(frames::ScramblerNitRequest(uint8_t(0x10 + channel), uint8_t(section)), 1024, true);
}

void ScramblerMuxPage::ReadScramblerOutputNit(int section, QByteArray& data) {
    data = Exchange(frames::ScramblerNitRequest(frames::kOutputNitSelector, uint8_t(section)), 1024, true);
}

// Asks for 64 bytes, 16 pairs of 4 each. The new PIDs found in them are also entered in the output
// PID table, whose channels count from 1.
void ScramblerMuxPage::ReadScramblerPidMap(int channel, QString& text) {
    // Another header is a failed read: the map shown and sent stays.
    const QByteArray pairs = Exchange(frames::ScramblerPidMapRequest(channel), 4 * frames::kScramblerPidPairs, true);
    QStringList newPids;
    text = frames::PidMapPairsText(pairs, newPids);
    for (const QString& pid : newPids)
        frm.parts.mux().AddOutputPid(channel + 1, pid);
}

void ScramblerMuxPage::ReadScramblerCaSettings(int ca, QString& text, Refusal refusal) {
    // Written before the exchange, so the mark shows that the read was begun, not that it
    // succeeded. The number counts from 0: CA1 logs "CA0ok1".
    MarkStep(Edit5, QStringLiteral("CA%1ok1").arg(ca));
    const QByteArray request = frames::ScramblerCaSettingsRequest(ca);
    if (refusal == Refusal::Fails)
        text = frames::CaSettingsText(Exchange(request, frames::kCaSettingsBytes, true));
    else if (const auto block = RefusableExchange(request, frames::kCaSettingsBytes))
        text = frames::CaSettingsText(*block);
}

// On a refusal text is not assigned at all, so the boxes come out empty only if the caller passed
// an empty text.
void ScramblerMuxPage::ReadScramblerCryptoPeriod(QString& text) {
    MarkStep(Edit5, QStringLiteral("Pub ok1"));
    // Read only for the page's boxes: a refusal leaves them empty.
    if (const auto data = RefusableExchange(frames::ScramblerCryptoPeriodRequest(), frames::kCryptoPeriodBytes))
        text = frames::CryptoPeriodText(*data);
}

void ScramblerMuxPage::ReadScramblerAcRecord(int index, QString& text) {
    const QByteArray record =
        Exchange(frames::ScramblerAcRecordRequest(uint8_t(index)), frames::kAcRecordReadBytes, true);
    text = frames::AcRecordText(uint8_t(index), record);
}

// Takes 490 bytes, 70 entries of 7. Unused entries give no ECM PID, so they mark nothing as used.
void ScramblerMuxPage::ReadScramblerCaAssociations(int channel, int ca, QString& text) {
    QStringList ecmPids;
    text = frames::AssociationsText(
        Exchange(frames::ScramblerCaAssociationsRequest(channel, ca), frames::kAssociationBytes, true), ecmPids);
    for (const QString& pid : ecmPids) {
        frm.parts.mux().AddOutputPid(2, pid);
        // The argument ca counts from 0 and the ECM PID table from 1, hence the added one.
        frm.parts.scrConsole().MarkEcmPidUsed(ca + 1, pid);
    }
}

// Each call asks the device again, so the output rate and the four link states together cost five
// exchanges. For which 0, a raw 3850 comes back as 38.5.
double ScramblerMuxPage::ReadScramblerRate(int which) {
    return frames::ScramblerRateValue(Exchange(frames::ScramblerRateRequest(), frames::kRateBytes, false), which);
}

void ScramblerMuxPage::ReadScramblerAcIndexes(QString& text) {
    text = frames::AcIndexesText(Exchange(frames::ScramblerAcIndexesRequest(), frames::kAcIndexesBytes, true));
}

// ---- Sets

// The sets below are steps of longer sends that go on without a refused
// one: each refusal says what it left out.

int ScramblerMuxPage::SendScramblerChannelEmm(int channel) {
    const QString ch = QString::number(channel + 1);
    const auto frame = Built(
        [&] {
            const MuxPrograms& mux = frm.parts.mux();
            return frames::ScramblerChannelEmmFrame(
                channel, channelEntry(mux.ReadValue(QStringLiteral("O_EMM_PID")), channel),
                channelEntry(mux.ReadValue(QStringLiteral("N_EMM_PID")), channel),
                channelEntry(mux.ReadValue(QStringLiteral("sf_flag")), channel));
        },
        LeftOut(QStringLiteral("The EMM settings of CH") + ch + QStringLiteral(" were not sent."),
                QStringLiteral("CH") + ch + QStringLiteral(" 的EMM设置未发送。")));
    if (!frame)
        return 1;
    // A different head ends the step here, without waiting for the acknowledgement and without
    // "Error!" from this method.
    if (SendFrame(*frame) != kDataHeader)
        return 1;
    MarkStep(Edit39, QStringLiteral("ch ok"));
    const int r = Acknowledged();
    // Appended whatever the acknowledgement said: a second "ch ok" means the wait is over, not
    // that the device accepted the PIDs.
    MarkStep(Edit39, QStringLiteral("ch ok"));
    return r;
}

int ScramblerMuxPage::SendScramblerProgramRecord(int channel, int program) {
    const QString ch = QString::number(channel + 1);
    const QString n = QString::number(program + 1);
    const auto frame = Built(
        [&] {
            QMap<QString, QString> items;
            // The record is gathered from the program values at the moment of sending. They are
            // kept under numbers from 1, while the frame takes channel and program from 0.
            for (const QString& key : frames::ProgramRecordKeys())
                items.insert(key, frm.parts.mux().ProgramValue(key, channel + 1, program + 1));
            return frames::ScramblerProgramRecordFrame(channel, program, frames::ProgramRecordBlock(items));
        },
        LeftOut(QStringLiteral("Program ") + n + QStringLiteral(" of CH") + ch + QStringLiteral(" was not sent."),
                QStringLiteral("CH") + ch + QStringLiteral(" 的第") + n + QStringLiteral("个节目未发送。")));
    if (!frame)
        return 1;
    MarkStep(Edit39, QStringLiteral("p ok"));
    // The head that comes back is not compared here; the acknowledgement alone decides the result.
    SendFrame(*frame);
    return Acknowledged();
}

// The data goes out as given, without the Built wrapper, so an exception from the frame builder
// would reach the caller instead of becoming a message.
int ScramblerMuxPage::SendScramblerNitBlock(int block, const QByteArray& data1024) {
    SendFrame(frames::ScramblerNitBlockFrame(uint8_t(block), data1024));
    return Acknowledged();
}

int ScramblerMuxPage::SendScramblerPidMap(int channel) {
    const QString ch = QString::number(channel + 1);
    const auto frame =
        Built([&] { return frames::ScramblerPidMapFrame(channel, channelEntry(frm.state.PidMapText, channel)); },
              LeftOut(QStringLiteral("The PID map of CH") + ch + QStringLiteral(" was not sent."),
                      QStringLiteral("CH") + ch + QStringLiteral(" 的PID映射未发送。")));
    if (!frame)
        return 1;
    SendFrame(*frame);
    return Acknowledged();
}

int ScramblerMuxPage::SendScramblerTsParameters(const QString& text) {
    // The clock and the hour offset are read while the frame is built, directly before it is sent,
    // so the time in it is current. Building it earlier would send the device an older time.
    const auto frame =
        BuiltFitting([&] { return frames::ScramblerTsParametersFrame(text, Clock(), frm.parts.mux().tdttime->Text()); },
                     LeftOut(QStringLiteral("The TS parameters were not sent."), QStringLiteral("TS参数未发送。")));
    if (!frame)
        return 1;
    MarkStep(Edit39, QStringLiteral("TS1ok"));
    SendFrame(*frame);
    return Acknowledged();
}

int ScramblerMuxPage::SendScramblerCaSettings(int ca, const QString& text) {
    const QString n = QString::number(ca + 1);
    const auto frame = BuiltFitting([&] { return frames::ScramblerCaSettingsFrame(ca, text); },
                                    LeftOut(QStringLiteral("The CA") + n + QStringLiteral(" settings were not sent."),
                                            QStringLiteral("CA") + n + QStringLiteral(" 设置未发送。")));
    if (!frame)
        return 1;
    // The mark counts from 0 and the message from 1: for ca 0 the log gets "CA0ok" while a refusal
    // speaks of CA1.
    const QString mark = QStringLiteral("CA%1ok").arg(ca);
    MarkStep(Edit39, mark);
    SendFrame(*frame);
    const int r = Acknowledged();
    MarkStep(Edit39, mark);
    return r;
}

int ScramblerMuxPage::SendScramblerCryptoPeriod(const QString& text) {
    const auto frame = BuiltFitting([&] { return frames::ScramblerCryptoPeriodFrame(text); },
                                    LeftOut(QStringLiteral("The crypto period was not sent."),
                                            QStringLiteral("密钥周期未发送。")));
    if (!frame)
        return 1;
    MarkStep(Edit39, QStringLiteral("Pub1ok"));
    SendFrame(*frame);
    return Acknowledged();
}

int ScramblerMuxPage::SendScramblerAcRecord(const QString& text) {
    // The other records of the table go out. The record is named by its
    // AC index, the grid's column of it, not by a row number.
    const QString index = text.section(QLatin1Char(','), 0, 0);
    // The index in the message is the text before the first comma, or the whole text if it has
    // none.
    const auto frame = Built([&] { return frames::ScramblerAcRecordFrame(text); },
                             {QStringLiteral("Invalid value for %1 of AC index ") + index +
                                  QStringLiteral(": \"%2\". This record was not sent."),
                              QStringLiteral("AC索引") + index + QStringLiteral("的%1无效：\"%2\"，该记录未发送。"),
                              {{QStringLiteral("AC data"), QStringLiteral("AC数据")}}});
    if (!frame)
        return 1;
    if (SendFrame(*frame) != kDataHeader)
        return 1;
    // Calls WaitReceivedAck rather than Acknowledged because a failure here must also enable the
    // "Set" button of the AC table again, besides showing "Error!".
    if (WaitReceivedAck() == 0)
        return 0;
    ShowPlain(QStringLiteral("Error!"));
    frm.parts.mux().acset->setEnabled(true);
    return 1;
}

int ScramblerMuxPage::SendScramblerCaAssociations(int channel, int ca) {
    const QString ch = QString::number(channel + 1);
    const QString n = QString::number(ca + 1);
    const auto frame = Built(
        [&] {
            // There is one text per CA, each with an entry per channel. For ca 2 and channel 1
            // this takes the second entry of the third text, and the mark below becomes "AC12ok".
            const QString part = channelEntry(frm.state.CaAssociationText[std::size_t(ca)], channel);
            return frames::ScramblerCaAssociationsFrame(channel, ca, part);
        },
        LeftOut(QStringLiteral("The AC associations of CA") + n + QStringLiteral(" on CH") + ch +
                    QStringLiteral(" were not sent."),
                QStringLiteral("CH") + ch + QStringLiteral(" 的CA") + n + QStringLiteral(" AC关联未发送。")));
    if (!frame)
        return 1;
    const QString mark = QStringLiteral("AC%1%2ok").arg(channel).arg(ca);
    MarkStep(Edit39, mark);
    SendFrame(*frame);
    const int r = Acknowledged();
    MarkStep(Edit39, mark);
    return r;
}

int ScramblerMuxPage::ClearScramblerAcTable() {
    // The result rests on this head alone: 0 means the command was answered with the expected
    // head, not that the clearing was acknowledged.
    if (SendFrame(frames::ScramblerClearAcTableFrame()) != kDataHeader)
        return 1;
    frm.link.WaitMs(3000); // the device empties its table meanwhile
    // The 15 bytes still have to be taken off the connection, or the next exchange would find them
    // in front of its own reply.
    frm.link.IdTCPClient.read(std::size_t(frames::kAckBytes)); // not examined
    return 0;
}

int ScramblerMuxPage::SetScramblerMux() {
    MarkStep(Edit39, QStringLiteral("Set_mux_ok"));
    // Two tests must pass: the head here, which fails without a message from this method, then the
    // acknowledgement, which says "Error!" when it fails.
    if (SendFrame(frames::ScramblerSetMuxFrame()) != kDataHeader)
        return 1;
    return Acknowledged();
}

int ScramblerMuxPage::SendScramblerCommand0010() {
    MarkStep(Edit39, QStringLiteral("ok"));
    if (SendFrame(frames::ScramblerCommand0010Frame()) != kDataHeader)
        return 1;
    // Read to empty the connection for the next command. The second mark follows only once this
    // read has returned, so a single "ok" from this call means it stopped before that.
    frm.link.IdTCPClient.read(std::size_t(frames::kAckBytes)); // not examined
    MarkStep(Edit39, QStringLiteral("ok"));
    return 0;
}
