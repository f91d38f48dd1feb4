#pragma once
// The QPSK demodulators' frames (device classes 0x05 four-channel and 0x06
// six-channel) and the decoders of their replies, as plain functions over
// bytes and texts. Several frames carry length fields that do not count
// every byte written; the devices take them so and they are built as the
// devices expect. Builders throw frames::BadValue (hubdesk/devpages/
// CommandFrames.h), naming the value, before any byte is built.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>

namespace demod {

inline constexpr int FourChannel = 0x05;
inline constexpr int SixChannel = 0x06;
inline constexpr int ChannelBlockBytes = 63;
inline constexpr int ProgramRecordBytes = 151;
// Program and provider names: bytes of code page 936 in the record.
inline constexpr int NameFieldBytes = 20;
inline constexpr int PassPidReplyBytes = 49;
// Pass-through entries one channel's frame holds.
inline constexpr int PassPidSlots = 10;
inline constexpr int Demod4EntryBytes = 25;
// The NIT frame: 9-byte head and six packets, written without the last four
// bytes of the sixth packet, so a section may take at most 1099 bytes.
inline constexpr int NitFrameBytes = 1133;
inline constexpr int NitSectionLimit = 1099;

// The data reply header 01 06 00 00.
QByteArray DataHeader();
// The six-channel demodulator's acknowledgement of an output send step:
// 01 03 00 06 06 FF 00 02 "ok".
QByteArray OkReply();
// The tuner set's success reply 01 01 "OK".
QByteArray TunerOkReply();

// 01 02 00 05 <device> FF 00 01 <op>: status (op = channel), TS data 0x51,
// real time 0x52, search 0x10 + i, channel block 0x20 + i, four-channel
// programs channel + 4.
QByteArray GetRequest(int device, int op);
// 01 02 00 06 06 FF 00 02 (0x30 + i) j.
QByteArray ProgramRequest(int channelIndex, int programIndex);
// 01 02 00 06 06 FF 00 01 (0x40 + i): nine bytes although the length says six.
QByteArray PassPidRequest(int channelIndex);

// The tuner set: 01 01 00 0D <device> FF 00 09 n, frequency, symbol rate
// and local oscillator (decimal texts, two bytes each), polarisation and
// LNB (one byte each): 17 bytes; with22k adds field 6 as an 18th byte
// (the lengths stay 00 0D and 00 09).
QByteArray TunerFrame(int device, int channel, const QString& fields, bool with22k);
// 01 01 00 0D 06 FF 00 09 51, tsid, onid (hex, two bytes each), rate
// (decimal, three bytes): 16 bytes.
QByteArray TsDataFrame(const QString& fields);
// Ten slots of old and new PID from a pass_pid entry (groups of eight hex
// digits, the first ten sent): 49 bytes.
QByteArray PassPidFrame(int channelIndex, const QString& entry);
QByteArray ClearPassPidFrame(int channelIndex);
// Ten old EMM PIDs from an O_EMM_PID entry ("," ended, the first ten) and
// their new PIDs (+ 16 × i): 49 bytes.
QByteArray EmmPidFrame(int channelIndex, const QString& entry);
QByteArray BeginChannelFrame(int channelIndex);
QByteArray EndChannelFrame();
QByteArray ApplyOutputFrame();
// The program send: 10-byte head and the record: 161 bytes.
QByteArray ProgramFrame(int channelIndex, int programIndex, const QByteArray& record);
// The NIT section on PID 0x0010 in six packets, null packets after it; a
// section of more than NitSectionLimit bytes throws BadValue.
QByteArray NitFrame(const QByteArray& section);
QByteArray EmptyNitFrame();

// ---- Reply decoders (the results as ";"-ended field texts).
// Four-channel status: the bytes after the 9-byte head; version byte v.
// Bytes the status carries: 11 for v = 1, else 12.
int Demod4StatusBytes(int version);
QString Demod4StatusText(const QByteArray& status, int version);
// Six-channel status: raw fields, the ninth when 12 bytes were read.
QString TunerStatusText(const QByteArray& status);
// TS data from the 18 bytes after the header: tsid; onid; rate; version.
// A version byte whose hex digits are not both decimal throws
// std::invalid_argument.
QString TsDataText(const QByteArray& data);
// The device's output rate of the same bytes, whole (the text shows at most
// 150000).
uint32_t TsDataRate(const QByteArray& data);
// Real-time counters from the 14 bytes: selector 0 the overflow byte, 1 the
// packet count (least significant byte first).
int RealTimeValue(const QByteArray& data, int selector);
// A channel block (63 bytes) by selector 1..5.
QString ChannelInfoText(const QByteArray& block, int selector);
// The input EMM PIDs of a block (nonzero slots) as 4 hex digits.
QStringList ChannelInputEmmPids(const QByteArray& block);
// The search reply's seven characters (bytes 9-15 of 16).
QString SearchResultText(const QByteArray& reply);
// The 8-character entries of a pass-through reply (49 bytes).
QStringList PassPidEntries(const QByteArray& reply);

// The 19 program keys a record fills, in record order, and the output flag.
const QStringList& ProgramRecordKeys();
// A program record as its 20 field texts (the 19 keys' items and "1"/"0").
QString ProgramRecordText(const QByteArray& record);
// A record from the 19 key items (ProgramRecordKeys order), byte 150 = 01.
// Names in code page 936, cut at 20 bytes, never inside a character; list
// items past their slots are left out. A value not in its key's form
// throws BadValue naming the key.
QByteArray EncodeProgramRecord(const QStringList& items);
// The nonzero bytes as code page 936 text.
QString NameText(const QByteArray& bytes);

// The four-channel program reply: whole 25-byte entries only.
struct Demod4Programs {
    QString names; // each followed by ","
    QString video; // 4 hex digits and ","
    QString audio; // each PID with ".", then ","
    int count = 0;
};
Demod4Programs DecodeDemod4Programs(const QByteArray& entries);

} // namespace demod
