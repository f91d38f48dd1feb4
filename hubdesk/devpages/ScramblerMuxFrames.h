#pragma once
// The scrambling multiplexer's commands (class 0x0A) as plain functions:
// requests and set frames with their exact length fields, and the records
// they carry in both directions (program record, CA settings, AC record,
// program-AC associations, channel information). Channels are 0 and 1, CA
// indexes 0 to 3. Builders throw frames::BadValue for a value that does not
// fit, before anything is built.
#include "hubdesk/devpages/CommandFrames.h"

#include <QDateTime>
#include <QMap>

namespace frames {

// ---- Get requests.
QByteArray ScramblerInputSearchRequest(int channel);
// command 0x0002 (input) or 0x000E (output)
QByteArray ScramblerChannelInfoRequest(int channel, uint8_t command);
// command 0x0003 (input) or 0x000F (output)
QByteArray ScramblerProgramRecordRequest(int channel, int program, uint8_t command);
// selector 0x10 + channel, or 0x99 for the output NIT.
QByteArray ScramblerNitRequest(uint8_t selector, uint8_t section);
constexpr uint8_t kOutputNitSelector = 0x99;
QByteArray ScramblerPidMapRequest(int channel);
QByteArray ScramblerCaSettingsRequest(int ca);
QByteArray ScramblerCryptoPeriodRequest();
QByteArray ScramblerAcRecordRequest(uint8_t index);
QByteArray ScramblerCaAssociationsRequest(int channel, int ca);
QByteArray ScramblerRateRequest();
QByteArray ScramblerAcIndexesRequest();
// The transport stream parameters and the TS-over-IP settings.
QByteArray ScramblerTsParametersRequest();
QByteArray ScramblerNetConfigRequest();
// What a get request's reply repeats before its data: the request's length.
inline int ReplySkip(const QByteArray& request) { return int(request.size()); }

// ---- Replies.
constexpr int kChannelInfoBytes = 70;
// Item 2..7 of the channel information block; item 6 also gives its PIDs
// (each + 16 × channel) in outPids.
QString ChannelInfoText(const QByteArray& block, int item, int channel, QStringList& outPids);
constexpr int kProgramRecordReadBytes = 252;
QString ProgramRecordText(const QByteArray& record);
constexpr int kScramblerPidPairs = 16;
constexpr int kCaSettingsBytes = 37;
QString CaSettingsText(const QByteArray& block);
constexpr int kCryptoPeriodBytes = 11;
QString CryptoPeriodText(const QByteArray& data);
constexpr int kAcRecordReadBytes = 273;
QString AcRecordText(uint8_t index, const QByteArray& record);
constexpr int kAssociationEntries = 70;
constexpr int kAssociationBytes = 7 * kAssociationEntries;
// Entries of program 0000 or FFFF are skipped; ecmPids gets the others' ECM PIDs.
QString AssociationsText(const QByteArray& block, QStringList& ecmPids);
constexpr int kRateBytes = 8;
// which 0: the output rate in Mbit/s (38.5 for 3850); 1..4: the link
// status of CA1..CA4.
double ScramblerRateValue(const QByteArray& data, int which);
constexpr int kAcIndexesBytes = 201;
QString AcIndexesText(const QByteArray& data);
constexpr int kTsParametersBytes = 12;
// "tsid;onid;rate;tdt;tot;version;": ids as 4 hex digits, the version a x
// 100 + b x 10 for b below 10, else a x 100 + b.
QString TsParametersText(const QByteArray& data);
constexpr int kNetConfigBytes = 31;
// Stream IP, mask, gateway, stream MAC, destination IP, port, target MAC
// (pairs joined by macSeparator) and the scramble flag, each ";"-ended.
QString NetConfigText(const QByteArray& block, QChar macSeparator);
constexpr int kAckBytes = 15;
// 0 when bytes 8-14 are "hasrece", else 1.
int AckResult(const QByteArray& reply);

// ---- Records from texts.
// The 250-byte program record; items gives each key's item text (missing: empty).
QByteArray ProgramRecordBlock(const QMap<QString, QString>& items);
// The keys whose items make a program record.
const QStringList& ProgramRecordKeys();
QByteArray CaSettingsBlock(const QString& text);
// index, AC count, descriptor count, 255 AC bytes, 16 descriptor bytes.
QByteArray AcRecordBlock(const QString& text);
QByteArray AssociationsBlock(const QString& channelPart);

// ---- Set frames.
// EMM PIDs of one channel: the channel entries of O_EMM_PID, N_EMM_PID, sf_flag.
QByteArray ScramblerChannelEmmFrame(int channel, const QString& oldPids, const QString& newPids, const QString& sfFlag);
QByteArray ScramblerProgramRecordFrame(int channel, int program, const QByteArray& record250);
QByteArray ScramblerNitBlockFrame(uint8_t block, const QByteArray& data1024);
QByteArray ScramblerPidMapFrame(int channel, const QString& channelItems);
// "tsid;onid;rate;tdt;tot;" and the time sent: local time plus hours.
QByteArray ScramblerTsParametersFrame(const QString& text, const QDateTime& localNow, const QString& hours);
QByteArray ScramblerCaSettingsFrame(int ca, const QString& text);
QByteArray ScramblerCryptoPeriodFrame(const QString& seconds);
QByteArray ScramblerAcRecordFrame(const QString& text);
QByteArray ScramblerCaAssociationsFrame(int channel, int ca, const QString& channelPart);
QByteArray ScramblerClearAcTableFrame();
QByteArray ScramblerSetMuxFrame();
QByteArray ScramblerCommand0010Frame();

} // namespace frames
