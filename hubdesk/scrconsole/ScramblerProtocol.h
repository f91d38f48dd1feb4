#pragma once
// The standalone scrambler's UDP protocol on port 2007: requests, replies,
// the 520-byte configuration image, program lists, AC lists and tables,
// output rate and alarms. Plain functions over bytes; the console window
// sends, receives and shows.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace scr {

constexpr quint16 kScramblerPort = 2007;
// Replies are read into a buffer of this size; anything longer is cut.
constexpr int kReplyBufferSize = 1024;
constexpr int kConfigDatagramSize = 523;
constexpr int kAcTableDatagramSize = 1006;
constexpr int kProgramPositions = 32;

// A scrambler's address as the socket writes a sender's: the list keeps
// dotted decimal, so "192.168.001.010" is 192.168.1.10, not the octal
// reading of the resolver. Any other text comes back trimmed.
QString ScramblerAddress(const QString& text);

enum class ScramblerCommand {
    AnalyseInput,
    ReadProgramList,
    ReadConfiguration,
    ReadAcList,
    ReadOutputRate,
    SaveToFlash,
    RebootDevice,
    ReadAlarms,
};
QByteArray Request(ScramblerCommand command);

enum class ReplyKind {
    Ignored,
    Saved,         // 0x09
    Rebooting,     // 0x15
    ProgramList,   // 0x40 0x01 / 0x02
    Configuration, // 0x40 0x03
    AcList,        // 0x40 0x05
    OutputRate,    // 0x40 0x07
    Alarms,        // 0x95
};
// By byte 1 and, under 0x40, byte 2. A reply too short for what it carries
// (a configuration under 523 bytes, a rate under 5, a program list part
// without its 6-byte header) is ignored, as is a datagram too short to have
// the bytes that tell its kind. A program list part is told by its kind
// alone: its entries may go on in the next part.
ReplyKind ClassifyReply(const QByteArray& datagram);

// One scrambler channel's settings between reading and writing them.
class TCH {
public:
    TCH();
    QString ECMG_IP;
    qint32 ECMG_PORT = 0;
    QString SUPER_CAS_ID;
    QString ECM_CHANNEL_ID;
    qint32 EMMG_PORT = 0;
    QString EMM_PID;
    QString EMMG_MODE; // "00" TCP, anything else UDP
    bool ENABLED = false;
    QStringList AC_LIST;     // 32 decimal texts
    QStringList ECMPID_LIST; // 32 texts of 4 hex digits
    quint32 RESERVED_WORD = 0;

    // A blank text leaves the old address.
    void SetEcmgIp(const QString& text);
    void UPDATE_AC_LIST(int index, const QString& text);
    void UPDATE_ECMPID_LIST(int index, const QString& text);
    // One of the record's published methods; it does nothing.
    void GET_HEX_STRING() {}
};

struct ScramblerConfig {
    std::array<TCH, 4> Channels;
    // 32 texts of eight "0"/"1", most significant bit first.
    QStringList ProgramScrambleBits;
    quint32 OutputRateKbps = 0;
    quint32 KeyPeriod = 0;
};

// The image at datagram bytes 3..522 of a configuration reply; nothing when
// the datagram is shorter than 523 bytes.
std::optional<ScramblerConfig> ParseChannelConfig(const QByteArray& datagram);
// ProgramScrambleBits, OutputRateKbps and KeyPeriod from the datagram.
void ParseProgramBits(const QByteArray& datagram, ScramblerConfig& config);
// Value of a text of "0"/"1", the first character the most significant;
// other characters count as 0.
int BinTextToInt(const QString& text);

// Why a configuration or AC table was not written: the channel (1..4, 0 for
// none) and the field, with the value's allowed range.
struct WriteRefusal {
    enum Field { EcmgIp, SuperCasId, EcmgPort, EcmChannelId, EmmPid, EmmgPort, EcmPid, AcNumber, OutputRate, KeyPeriod,
                 AcRowNumber, AcRowIndex, AcRowValue, AcTableFull };
    Field field;
    int channel = 0; // 1..4, or the table row (1-based) for the AC rows
    QString text;    // what was typed
    // The text forms no number at all (rather than one too large for its
    // field): the write stops with nothing shown.
    bool notNumber = false;
};

// Whether a text forms a number: decimal digits after an optional sign, or
// hex digits; blanks around it are allowed.
bool FormsDecimal(const QString& text);
bool FormsHex(const QString& text);

// The rate field's text as kbit/s: the part before the first "." (else ","),
// then three digits after it, missing ones "0" ("38.5" 38500, "38" 38000,
// "38.1234" 38123). Nothing when that is not a decimal number.
std::optional<quint32> ParseRateText(const QString& text);

struct ConfigWrite {
    QByteArray datagram; // 523 bytes when written
    std::optional<WriteRefusal> refusal;
};
// The WriteConfiguration datagram. programBytes: one byte a listed program
// in tree order (only 32 have room). A field that is not a number (marked
// notNumber), or that the wire would cut (a port or channel id above 65535,
// a key period or AC number above 255), refuses the whole write.
ConfigWrite BuildWriteConfiguration(const std::array<TCH, 4>& channels, const std::vector<quint8>& programBytes,
                                    const QString& rateText, const QString& keyPeriodText);

// A program list entry (46 bytes after the list's 6-byte header).
struct ScramblerProgramEntry {
    quint16 Number = 0;
    quint16 PmtPid = 0;
    quint16 PcrPid = 0;
    std::array<quint8, 8> Types{};
    std::array<quint16, 8> Pids{};
    QString Name;
    QString NumberText() const; // "Number:" + 4 hex digits
    QString PmtText() const;    // "PMT PID:0x" + 4 hex digits
    QString PcrText() const;    // "PCR PID:0x" + 4 hex digits
    QString NameText() const;   // "Name:" + name
    // The listed streams in slot order (type 0 slots left out).
    QStringList StreamTexts() const;
};
QString StreamText(quint8 type, quint16 pid);
// Whether a joined program list (header included) ends at the end of an
// entry; one that ends inside an entry was cut.
bool EntriesWhole(const QByteArray& list);
// The entries of a whole program list (header included); bytes left over
// after the last whole entry are ignored.
std::vector<ScramblerProgramEntry> ParseProgramList(const QByteArray& bytes);

// Joins the parts of a program list. A part that is neither part 1 nor the
// part after the last one joined (of the same count) drops what was
// gathered until the next part 1, so a lost part never yields a list whose
// positions have moved.
class ProgramListAssembler {
public:
    // The whole list when this part completes it (a part count of 0 or 1:
    // the datagram alone), else nothing.
    std::optional<QByteArray> AppendProgramListPart(const QByteArray& datagram);
    QByteArray ProgramListBuffer;

private:
    int lastPart = 0;
    int partCount = 0;
};

struct AcEntry {
    QString Number; // decimal
    QString Index;  // as received
    QString Value;  // upper-case hex, two digits a byte
    bool operator==(const AcEntry&) const = default;
};
// The records from byte 6 until the byte after a record's first is 0xFF or
// the datagram ends; none when a record runs past its end (a cut list).
std::optional<QList<AcEntry>> ParseAcList(const QByteArray& datagram);

struct AcTableWrite {
    QByteArray datagram; // 1006 bytes when written
    std::optional<WriteRefusal> refusal;
};
// The WriteAcTable datagram: rows in order, a closing zero byte, 0xFF fill.
// A number that is not decimal or a value that is not hex (both marked
// notNumber), a number above 255, an index or value over 255 bytes (code
// page 936), or rows that do not fit refuse the write.
AcTableWrite WriteAcTable(const QList<AcEntry>& rows);

// Output rate in Mbit/s from a rate reply: value / 697 cut to three
// decimals, shortest form (26500 -> "38.02").
QString ScramblerRateText(const QByteArray& datagram);
QString RateTextOfValue(quint16 value);

struct AlarmState {
    std::array<bool, 4> EcmgFail{};
    std::array<bool, 4> EmmgFail{};
    // Per known code, in order, the language keys of its log line.
    QList<QStringList> LogKeys;
};
// Codes from byte 4, as many as byte 3 says and the datagram holds.
AlarmState ParseAlarmReply(const QByteArray& datagram);

} // namespace scr
