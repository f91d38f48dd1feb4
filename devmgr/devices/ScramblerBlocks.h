#pragma once
// The multiplexer-scrambler's wire format: every setting travels in item
// 0x0AFF under a sub-parameter (the get of a setting is its set + 1). The
// read-back blocks keep a reply item from its parameter id on (id, length,
// sub-parameter, data); their fields are big-endian, names 24 bytes of code
// page 936. The command texts are built here, one function per command, with
// the literal length fields the device expects (some do not add up).
#include "devmgr/core/RegisterImage.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace scrambler {

constexpr int ParameterId = 0x0AFF;
constexpr uint8_t Input1 = 0x10;
constexpr uint8_t Input2 = 0x11;
constexpr uint8_t Output = 0x99;
constexpr int Slots = 10;
constexpr int NameBytes = 24;

// Sub-parameters of the set commands, and of the gets (a setting's get is
// its set + 1; the program search is get 0x0001).
enum TSetSub : int {
    SetCat = 0x0001,
    SetProgram = 0x0002,
    SetNit = 0x0004,
    SetPassThrough = 0x0005,
    SetTsParameters = 0x0006,
    SetCaSet = 0x0007,
    SetKeyPeriod = 0x0008,
    SetAcInfo = 0x0009,
    SetAssociation = 0x000A,
    ClearAcList = 0x000B,
    FinishWrite = 0x000E,
    StartProgramWrite = 0x0010,
};
enum TGetSub : int {
    SearchPrograms = 0x0001,
    GetChannelSummary = 0x0002,
    GetProgram = 0x0003,
    GetNit = 0x0005,
    GetPassThrough = 0x0006,
    GetTsParameters = 0x0007,
    GetCaSet = 0x0008,
    GetKeyPeriod = 0x0009,
    GetAcInfo = 0x000A,
    GetAssociation = 0x000B,
    GetStatus = 0x000D,
    GetAcList = 0x0011,
};

// Sub-parameters of the replies that fill a block, with its copied size.
enum TReplySub : int {
    SubChannel = 0x0002,
    SubProgram = 0x0003,
    SubNit = 0x0005,
    SubPassThrough = 0x0006,
    SubTsParameters = 0x0007,
    SubCaSet = 0x0008,
    SubKeyPeriod = 0x0009,
    SubAcInfo = 0x000A,
    SubAssociation = 0x000B,
    SubStatus = 0x000D,
    SubAcIndex = 0x0011,
};
// Bytes copied for a reply of this sub-parameter; 0 for one no block keeps.
int BlockSize(int sub);
// Data bytes after the sub-parameter that say which channel, CA set,
// record or criterion a reply is of (its get's arguments); 0 for a
// setting the device holds once.
int KeyBytes(int sub);
// When a reply of a sub-parameter a block keeps came whole, judged on its
// data from the sub-parameter on: at the block's size, but for the NIT (a
// channel without one, or its section whole) and the AC index list (the
// indexes it counts).
TWhole ReplyWhole(int sub);

// Bytes of a block with big-endian readers and writers. Writes outside the
// block are ignored, reads give 0.
class TBlockBytes {
public:
    explicit TBlockBytes(int size) : m_bytes(size, '\0') {}
    const QByteArray& Bytes() const { return m_bytes; }
    int Size() const { return int(m_bytes.size()); }
    // The first bytes of `item` (id, length, data) over the block's; the
    // rest keeps what earlier replies left.
    void CopyFrom(const QByteArray& item);

    int U8(int at) const;
    int U16(int at) const;
    quint32 U32(int at) const;
    void SetU8(int at, int v);
    void SetU16(int at, int v);
    void SetU32(int at, quint32 v);
    // The bytes from `at` on; what falls outside the block is dropped.
    void SetBytes(int at, const QByteArray& bytes);
    // A name field: up to `n` bytes, ended early by a zero byte, code page 936.
    QString Name(int at, int n = NameBytes) const;
    // The trimmed text in code page 936, cut before a character that would
    // not fit whole, zero-padded.
    void SetName(int at, const QString& text, int n = NameBytes);
    QString Hex(int at, int n) const;

private:
    QByteArray m_bytes;
};

// The trimmed text in code page 936, at most n bytes, never half a
// two-byte character.
QByteArray NameBytesOf(const QString& text, int n = NameBytes);

// A channel summary (sub-parameter 0x0002, 77 bytes).
struct TChannelRecord : TBlockBytes {
    TChannelRecord() : TBlockBytes(77) {}
    int Channel() const { return U8(6); }
    int ProgramCount() const { return U16(9); }
    quint32 InputRate() const { return U32(11); } // 10 kbit/s
    int CaSystemId(int i) const { return U16(15 + 2 * i); }
    int InputEmmPid(int i) const { return U16(35 + 2 * i); }
    int OutputEmmPid(int i) const { return U16(55 + 2 * i); }
    void SetOutputEmmPid(int i, int pid) { SetU16(55 + 2 * i, pid); }
    int CatFlags() const { return U16(75); }
};

// The streams of a program record by kind.
enum class TStream { Pmt, Pcr, Video, Audio, User, Ecm };

// A program (sub-parameter 0x0003, 260 bytes).
struct TProgramRecord : TBlockBytes {
    TProgramRecord() : TBlockBytes(260) {}
    int InputChannel() const { return U8(6); }
    int ProgramIndex() const { return U8(7); }
    QString InputServiceName() const { return Name(8); }
    QString OutputServiceName() const { return Name(32); }
    void SetOutputServiceName(const QString& t) { SetName(32, t); }
    QString ProviderName() const { return Name(61); }
    void SetProviderName(const QString& t) { SetName(61, t); }
    int EitScheduleFlag() const { return U8(56); }
    int EitPresentFollowingFlag() const { return U8(57); }
    int RunningStatus() const { return U8(58); }
    int ServiceType() const { return U8(59); }
    int FreeCaMode() const { return U8(60); }
    int InputProgramNumber() const { return U16(85); }
    int OutputProgramNumber() const { return U16(87); }
    void SetOutputProgramNumber(int v) { SetU16(87, v); }
    int VideoMode() const { return U8(103); }
    void SetVideoMode(int v) { SetU8(103, v); }
    quint32 AudioFlags() const { return U32(144); }
    quint32 UserFlags() const { return U32(188); }
    quint32 EcmFlags() const { return U32(252); }
    void SetAudioFlags(quint32 v) { SetU32(144, v); }
    void SetUserFlags(quint32 v) { SetU32(188, v); }
    void SetEcmFlags(quint32 v) { SetU32(252, v); }
    bool Multiplexed() const { return U16(258) != 0; }
    void SetMultiplexedFlag(int v) { SetU16(258, v); }

    // A stream's PIDs; slot 0..9 for audio, user and ECM, ignored otherwise.
    int InputPid(TStream kind, int slot = 0) const;
    int OutputPid(TStream kind, int slot = 0) const;
    void SetOutputPid(TStream kind, int slot, int pid);
};

struct TTsParamBlock : TBlockBytes {
    TTsParamBlock() : TBlockBytes(18) {}
    int TransportStreamId() const { return U16(6); }
    int OriginalNetworkId() const { return U16(8); }
    quint32 OutputRate() const { return U32(10); } // kbit/s
    bool Tdt() const { return U8(14) != 0; }
    bool Tot() const { return U8(15) != 0; }
    // Bytes 1 and 0 give "1.0".
    QString Version() const { return QString::number(U8(16)) + "." + QString::number(U8(17)); }
};

struct TCaSetBlock : TBlockBytes {
    TCaSetBlock() : TBlockBytes(44) {}
    int CaIndex() const { return U8(6); }
    int Switch() const { return U8(7); }
    QString EcmgIp() const;
    int EcmgPort() const { return U16(12); }
    int EcmChannelId() const { return U16(14); }
    quint32 SuperCasId() const { return U32(16); }
    int EmmMode() const { return U8(20); }
    int EmmgTcpPort() const { return U16(21); }
    int EmmgUdpPort() const { return U16(23); }
    int EmmPid() const { return U16(25); }
    // At most the 16 bytes the block holds.
    QString EmmDescriptorHex() const;
};

struct TKeyPeriodBlock : TBlockBytes {
    TKeyPeriodBlock() : TBlockBytes(17) {}
    int KeyPeriod() const { return U16(6); }
};

struct TStatusBlock : TBlockBytes {
    TStatusBlock() : TBlockBytes(14) {}
    bool EcmgConnected(int ca) const { return U8(6 + ca) & 0x02; }
    bool EmmgConnected(int ca) const { return U8(6 + ca) & 0x01; }
    quint32 OutputRate() const { return U32(10); } // 10 kbit/s
};

// A rate in 10 kbit/s as Mbit/s without trailing zeros ("38.01", "40").
QString RateMbps(quint32 tenKbps);

// ---- command texts ----

// A get of sub-parameter `sub` with its argument bytes.
QString GetCommand(int sub, const QByteArray& args = {});
// The 23 reads of a full read, in the device's order.
QStringList ReadCommands();
QString GetStatusCommand();
QString GetChannelSummaryCommand(int channel);
QString GetProgramCommand(int channel, int index);
QString SearchProgramsCommand(int channel);
QString GetNitCommand(int channel);
// The search: both channels' searches and NITs, then the output's NIT.
QStringList SearchCommands();
QString StartProgramWriteCommand();
QString FinishWriteCommand();

QString KeyPeriodCommand(int seconds);
// "MMDDhhmmYYYY" of local time less `dateDif` hours.
QString DeviceTimeDigits(const QDateTime& local, int dateDif);
// Frame and item length stay 0x001A / 0x0016 as the device expects.
QString TsParametersCommand(const QString& tsIdHex, const QString& onIdHex, quint64 outputRateKbps, bool tdt,
                            bool tot, const QString& deviceTime);

struct TCaSetValues {
    int switchOn = 0;
    std::array<int, 4> ecmgIp{};
    int ecmgPort = 0;
    int ecmChannelId = 0;
    QString superCasId = QStringLiteral("00000000"); // hex, right-padded to 8
    int emmMode = 0;
    int emmgTcpPort = 0;
    int emmgUdpPort = 0;
    QString emmPid = QStringLiteral("0020"); // hex, left-padded to 4
    QString emmDescriptor;                   // hex digits as typed
};
QString CaSetCommand(int caIndex, const TCaSetValues& v);

// SetCat of a channel: the record's EMM PIDs and the CAT flags given.
QString CatCommand(int channel, const TChannelRecord& record, int catFlags);
// SetProgram: channel, program index, record bytes 8..255, then the flag.
QString ProgramCommand(int channel, const TProgramRecord& record);

// ---- the output NIT ----
constexpr int NitPayloadBytes = 1024;
// The payload of an output without NIT: FF F0 00, then FF.
QByteArray NoNitPayload();
// The payload of a NIT built as whole 188-byte packets (a shorter rest is
// dropped): each packet's header and the first one's pointer field taken
// off, the section and the packets' stuffing joined and padded with zeros
// to 1024 bytes. Refused when that is longer than 1024 bytes (six packets,
// whatever the section's own length), or when no whole packet came.
struct TNitPayload {
    enum TFault { None, NothingBuilt, TooLong };
    TFault fault = None;
    QByteArray bytes;
};
TNitPayload NitPayloadOf(const QByteArray& packets);
// SetNit with a 1024-byte payload.
QString NitCommand(const QByteArray& payload);

// ---- PID pass-through and access criteria ----

// A pass-through entry of an input channel: its PID passed on under a new one.
struct TPassThroughRow {
    int oldPid = 0;
    int newPid = 0;
};
constexpr int PassThroughEntries = 16;
QString GetPassThroughCommand(int channel);
// SetPassThrough of a channel: 16 entries, those without a row FF FF FF FF.
QString PassThroughCommand(int channel, const std::vector<TPassThroughRow>& rows);
// The entries a PassThroughBlock shows: neither PID 0000 nor FFFF.
std::vector<TPassThroughRow> PassThroughRowsOf(const TBlockBytes& block);

constexpr int AcRows = 16;
constexpr int AcDataBytes = 255;
constexpr int AcDescriptionBytes = 16;
QString GetAcInfoCommand(int index);
QString ClearAcListCommand();
// SetAcInfo: index, data and description lengths, the data zero-padded to
// 255 bytes, the description to 16 (hex texts of even length).
QString AcInfoCommand(int index, const QString& dataHex, const QString& descriptionHex);
// The AC indexes an AcIndexBlock lists (room for 200).
std::vector<int> AcIndexesOf(const TBlockBytes& block);
struct TAcInfo {
    int index = 0;
    QString dataHex;
    QString descriptionHex;
};
TAcInfo AcInfoOf(const TBlockBytes& block);

// ---- program associations ----

// One program's association for a CA set (7 bytes on the wire).
struct TAssociationItem {
    int programNumber = 0;
    int acIndex = 0;
    int caId = 0;
    int ecmPid = 0;
};
// One block a channel and CA set.
constexpr int AssociationItems = 70;
// SetAssociation: the items (the first 70 at most), then zero items.
QString AssociationCommand(int channel, int caSet, const std::vector<TAssociationItem>& items);
// The 70 items of an AssociationBlock.
std::vector<TAssociationItem> AssociationItemsOf(const TBlockBytes& block);

// A search answer ("1068617370726F67" ...): the channel and whether it
// found programs; nothing for other data.
struct TSearchAnswer {
    int channel = 0;
    bool found = false;
};
std::optional<TSearchAnswer> SearchAnswer(const QString& dataHex);
// The items text of the acknowledgement of received settings.
QString HasReceItems();

} // namespace scrambler
