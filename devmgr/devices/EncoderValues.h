#pragma once
// The MPEG-2 and H.264 encoders' plain logic, without a window: what the two
// windows differ in (one row each of TEncoderModel), the channel records, the
// dispatch table of the reply items, the command texts (read-all list,
// channel command, TS parameters), the write-all steps, version and edition,
// the rate text and PID map rows, the uniqueness rules over a view of the
// window's values, and the PAT of each IP output.
#include "devmgr/core/RegisterImage.h"
#include "sectora/PsiRecords.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <cstdint>
#include <optional>
#include <vector>

namespace enc {

constexpr int kChannels = 4;

// EncoderChannelParams: 72 bytes a channel, big-endian numbers.
using TChannelRecord = std::array<uint8_t, 72>;
namespace rec {
constexpr int VideoMode = 0;
constexpr int VideoRate = 1; // 4 bytes
constexpr int AudioCode = 5;
constexpr int PmtPid = 6;
constexpr int VideoPid = 8;
constexpr int AudioPid = 10;
constexpr int PcrPid = 12;
constexpr int ProgramNumber = 54;
constexpr int Carried = 56;
constexpr int VideoInput = 57;
constexpr int VideoStandard = 58;
constexpr int InputState = 59;
constexpr int Picture = 60; // 12 bytes
} // namespace rec

uint32_t Get(const TChannelRecord& r, int at, int width);
void Set(TChannelRecord& r, int at, int width, uint32_t value);

// What a reply item does once it is kept.
enum class TEffect {
    KeptOnly,
    VideoMode,
    VideoRate,
    AudioCode,
    PmtPid,
    VideoPid,
    AudioPid,
    PcrPid,
    Picture,
    ProgramNumber,
    TsRate,
    TsId,
    Onid,
    VideoInputs,
    Edition,
    VideoStandards,
    InputStates,
    AlarmState,
    OutputRate,
    OutputFlags,
    InputRate,
    PidMap,
    BasicIpOutput,
    IpOutputBlock,
    Version,
    ReadBackBlock,
    SearchStatus,
    SectionReply,
};

// One row of the dispatch table: the item's id, the data bytes kept, the
// effect, the channel (0..3, -1 for device items), the data bytes the
// effect reads (a shorter item is kept, zero-filled, and has no effect) and
// when the item came whole.
struct TDispatchRow {
    int id = 0;
    int kept = 0;
    TEffect effect = TEffect::KeptOnly;
    int channel = -1;
    int needs = 0;
    TWhole whole = TWhole::KeptSize();
};

// The picture values of a channel in its record, and the codes of the video
// inputs that carry a CVBS picture with their default settings.
struct TPictureDefaults {
    int inputCode;
    int brightness, contrast, hue;
};

// Every difference of the two windows.
struct TEncoderModel {
    int model;
    const char* caption;
    // Per-channel picture item: 0x0980 + n with 12 bytes, or 0x0970 + n with 3.
    int pictureItem;
    int pictureBytes;
    bool h264Picture;
    int readAllCount;
    // Version byte 0 that the window accepts.
    int versionByte;
    // Length fields of the channel command, and of the command that the
    // configuration send queues for a changed channel.
    int channelCommandLength;
    int changedCommandLength;
    bool signedOutputRate;
    bool macCheck;
    // ComboBox1: the audio rates, code = index + offset.
    QStringList audioRates;
    int audioCodeOffset;
    uint8_t defaultAudioCode;
    int videoRateMin, videoRateMax;
    const char* videoRateHint;
    const char* pidMapCaption;
    QStringList loggedInReads;
    // The picture group shows when version byte `pictureRuleByte` is at
    // least `pictureRuleMin` (byte 0 ≠ 0: byte 0, minimum 1).
    int pictureRuleByte;
    int pictureRuleMin;
    // Video input codes: label text by code (empty: none), CVBS codes.
    std::array<const char*, 6> videoInputs;
    std::array<TPictureDefaults, 2> pictureDefaults;
    // Record bytes of brightness, contrast and hue.
    int brightnessAt, contrastAt, hueAt;
    // Value labels of contrast and hue.
    const char* contrastLabel;
    const char* hueLabel;
    // Whether the audio layer, sampling rate and mode selectors exist.
    bool audioSelectors;
    // The PSI upload: each enabled channel's PMT (video and audio stream)
    // goes with the sections; the NIT's trailing word is set to 0 first.
    bool channelPmts;
    bool nitWordZero;
    // The NIT page's logical channel service id edit, and the caption of
    // its menu item (both languages).
    const char* logicalChannelIdEdit;
    const char* logicalChannelMenuZh;
    const char* logicalChannelMenuEn;
};

extern const TEncoderModel Mpeg2Model;
extern const TEncoderModel H264Model;

bool IsCvbs(const TEncoderModel& m, int code);

TChannelRecord DefaultRecord(const TEncoderModel& m, int channel);
// Record bytes 6-13 and 54-55 to 0 (a channel the device does not have).
void ClearRecord(TChannelRecord& r);

std::vector<TDispatchRow> DispatchTable(const TEncoderModel& m);
// The 58 reads of the read-all, in order.
QStringList ReadAllCommands(const TEncoderModel& m);

// The output flag byte of item 0x09AC from the four records.
uint8_t OutputFlags(const std::array<TChannelRecord, kChannels>& records);
// The configuration command of channel k (0..3); without the picture item
// for the configuration send of the H.264 window. Only the items `sendable`
// takes, when given, the length field less the items left out; empty when
// none goes. The output flag byte is `outputFlags` when given, else the
// records' (OutputFlags).
QString ChannelCommand(const TEncoderModel& m, const std::array<TChannelRecord, kChannels>& records, int k,
                       bool withPicture = true, const std::function<bool(int id)>& sendable = {},
                       std::optional<uint8_t> outputFlags = {});
// "01010010" and items 0x09A1..0x09A3 (the length field as the device takes
// it), or those of them `sendable` takes; empty when none goes.
QString TsParameterCommand(quint32 rateKbps, uint16_t tsId, uint16_t onid,
                           const std::function<bool(int id)>& sendable = {});
// The bytes of a channel record an item of the channel fills.
std::vector<int> RecordBytesOf(const TEncoderModel& m, TEffect effect);
// v / 1000 in its shortest form and "/Mbps".
QString RateText(qint64 kbps);

// "2.01.5.14" from the four version bytes; none when a byte is not BCD.
std::optional<QString> VersionLabel(const QByteArray& bytes);
// The channels that version byte 3 announces (0 for an unknown byte).
int ChannelCountOf(uint8_t byte3);

// Item 0x09A6's first byte.
struct TEdition {
    bool ipOutput = false; // the IP output page is shown
    bool iptv = false;     // the IP board carries IPTV
};
TEdition EditionOf(uint8_t edition);

// The write-all sequence, one step a call.
struct TWriteAction {
    enum Kind { Channel, TsParameters, IpOutput, PsiUpload, End } kind = End;
    int channel = 0; // 0..3 for Channel
};
// The action of `step` with `channelCount` channels; steps past the last
// channel go on to the TS parameters (and the step says so).
TWriteAction WriteStepAction(int& step, int channelCount);

// The rows of the PID map list: marked entries only, old and new PID.
std::vector<std::pair<QString, QString>> PidMapRows(const QByteArray& data);

// ---- uniqueness ----

// Field codes of the channel edits (PCR, PMT, program number, video, audio).
struct TChannelCodes {
    int pcr, pmt, program, video, audio;
};
constexpr TChannelCodes kChannelCodes[kChannels] = {
    {4, 5, 7, 8, 9}, {10, 11, 13, 22, 23}, {14, 15, 17, 24, 25}, {18, 19, 21, 26, 27}};
constexpr int kCodeOutputPcr = 0;
constexpr int kCodeOutputPmt = 1;
constexpr int kCodeStream = 2;
constexpr int kCodeOutputProgram = 3;
constexpr int kCodeEmm = 28;
constexpr int kCodeCaDescriptor = 29;
constexpr int kCodePidMap = 39;
constexpr int kKindPid = 1;
constexpr int kKindProgram = 2;

// One program node under "PMT": its input and output entries.
struct TProgramView {
    const TPatInfo* inputPat = nullptr;
    TPatInfo* outputPat = nullptr;
    const TPmtInfo* inputPmt = nullptr;
    TPmtInfo* outputPmt = nullptr;
};

// What the checks compare: the four channel records, the programs, the CA
// records under "CAT" and the new PIDs of the PID map list. The CA records
// as the input carried them (by position) tell which EMM stream each is.
struct TValueView {
    std::array<TChannelRecord*, kChannels> channels{};
    std::vector<TProgramView> programs;
    std::vector<TCatInfo*> cat;
    std::vector<const TCatInfo*> inputCat;
    QStringList pidMapNewPids;
};

// value: four hex digits; kind 1 PID, 2 program number. Without ownCaPids
// the CA descriptors of `program` are not compared (its CA descriptors may
// share one ECM PID).
bool IsValueInUse(const TValueView& view, const QString& value, int kind, int position, int code, int program,
                  bool ownCaPids = true);
// The next value after `start` that is not in use, searching one cycle of
// the kind's range at most; none when every value is taken.
std::optional<QString> NextFreeValue(const TValueView& view, const QString& start, int kind, int position, int code,
                                     int program);
// Every use of `oldPid` in the outputs becomes `newPid` (never the null PID).
void ReplacePid(TValueView& view, const QString& oldPid, const QString& newPid);

// Whose PID a tick moves off a clash: a program of the view, or a CA record
// under "CAT" (the other stays -1).
struct TPidOwner {
    int program = -1;
    int cat = -1;
};
// `oldPid` becomes `newPid` in the owner's own uses (a program's PAT entry,
// PCR, streams and CA descriptors; a CA record's EMM PID). Elsewhere only a
// use that carries the same input stream as one the owner moved goes along
// (a PMT PID, or a PID the PID map routes, that the input shared), so one
// input stream keeps one output PID; another stream keeps the PID it holds.
// Never the null PID.
void MovePidOffClash(TValueView& view, TPidOwner owner, const QString& oldPid, const QString& newPid);

// ---- the IP output's PATs ----

// The PAT entries of one output's PID list: a program or channel whose PMT
// PID is directly followed by its PCR PID.
struct TPatEntry {
    uint16_t programNumber = 0;
    uint16_t pmtPid = 0;
};
std::vector<TPatEntry> OutputPatEntries(const std::vector<uint16_t>& pids, const TValueView& view,
                                        int channelCount);

// Item 0x09F3: six PAT packets (or null packets) and a null packet from the
// 1320-byte IP output block (none when the block is shorter). A PAT that
// does not fit one packet is left out alone: its output gets a null packet
// and its number (1 to 6) goes to leftOut.
std::optional<QByteArray> IpOutputPatBlock(const QByteArray& block, const TValueView& view, int channelCount,
                                           int version, uint16_t tsId, std::vector<int>* leftOut = nullptr);

} // namespace enc
