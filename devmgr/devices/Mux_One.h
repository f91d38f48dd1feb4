#pragma once
// Device window: Single-channel multiplexer, served over UDP (multiplexer,
// model 2). Its commands are datagrams it queues and sends one at a time
// through the UDP server: the first when an operation starts, each further
// one when a datagram of the device arrives. A channel's capture comes in
// segments, each requested at the head of the queue after the one before.
#include "devmgr/core/Base_Form.h"
#include "devmgr/core/ReadBackArea.h"
#include "devmgr/tseditors/TPid.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <set>
#include <vector>

namespace plat {
class TPageControl;
}
class TTS_Class;
struct TPmtInfo;
struct TPatInfo;
struct TCatInfo;
struct TSdtInfo;
struct TServiceInfo;
struct TNitInfo;
struct TKeptCopies;

// One PMT read from an input: its program number and the signature of its
// PID set that the service map carries.
struct PmtPidSum {
    int32_t ProgramNumber = 0;
    uint32_t Sum = 0;
};

class TFromMux_One : public TBaseForm {
    Q_OBJECT
public:
    // FormCreate.
    explicit TFromMux_One(QWidget* parent = nullptr);
    // FormDestroy: frees the editor's owner, and with it the editor.
    ~TFromMux_One() override;

    static constexpr int kCaptureBytes = 20000;
    // A segment: the payload a datagram the window reads can carry; the
    // segment byte counts at most 256.
    static constexpr int kSegmentBytes = 2000 - 13;
    static constexpr int kSegments = 256;
    // Event of the window's own: send the next queued datagram.
    static constexpr std::intptr_t SendNextEvent = 0x407;

    // -1 when no search runs; 9 when one starts, lowered by replies that
    // find the queue empty.
    int SearchCountdown = -1;
    // Inputs 0-7, then the output (index 8): the capture of the channel's
    // last read that came whole (empty after one that did not).
    std::array<QByteArray, 9> ChannelCaptures;
    // The last text message of the device (at most 100 bytes).
    QByteArray DeviceMessage;
    int OutputVersion = 0;
    std::array<std::vector<PmtPidSum>, 8> PmtPidSums;

    // Made at the first show.
    plat::TPageControl* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr; // "ASI参数"
    // Owner of the embedded transport-stream editor.
    TTS_Class* TsClass = nullptr;

    void ConnectUdp() override;
    void ReadConfig() override;
    // "保存配置": the output as the settings image, in write datagrams.
    void WriteConfig() override;
    // The pieces of the settings image WriteConfig sends, in its order: the
    // settings section with the PID map words, the EMM map, the output's
    // PAT, CAT, SDT and PMTs, the service map and the NITs; a table with
    // nothing to send gives nothing.
    // A write's plan leaves its programs (by number) out of the PID map
    // words, the PAT, the SDT, the PMTs and the service map.
    std::vector<uint32_t> BuildPidMapWords(const std::set<uint16_t>& leftOut = {}) const;
    QByteArray BuildSettingsSection(const std::vector<uint32_t>& words);
    QByteArray BuildEmmMapSection();
    QByteArray MakeOutputPat(const std::set<uint16_t>& leftOut = {}) const;
    QByteArray MakeOutputCat() const;
    QByteArray MakeOutputSdt(const std::set<uint16_t>& leftOut = {}) const;
    // A PMT whose program has no entry in the output PAT is left out and its
    // program number added to withoutPat.
    QByteArray MakeOutputPmts(QStringList& withoutPat, const std::set<uint16_t>& leftOut = {}) const;
    QByteArray BuildServiceMapSection(const std::set<uint16_t>& leftOut = {});
    // The write's plan: the programs whose PMT cannot be built, and those
    // (last first) for which the PID map or the service map has no room,
    // each with why in `reasons`. None when no choice of programs lets the
    // private sections fit: the image cannot go, and `reasons` says why.
    std::optional<std::set<uint16_t>> PlanOutputPrograms(QStringList& reasons) const;
    // The PID map's or service map's section that the device's buffer cannot
    // hold with these programs left out; none when both fit.
    const char* ProgramTableWithoutRoom(const std::set<uint16_t>& leftOut) const;
    // The PMTs of the output the image sends (send-PMT flag on, a PAT
    // entry); the program numbers of those without PAT entry to withoutPat.
    std::vector<const TPmtInfo*> SentPmts(QStringList& withoutPat) const;
    QByteArray MakeOutputNit() const;
    void HandleDeviceMessage(TMessage& message) override;

    // Behind the editor's "读取节目" and "搜索节目" buttons.
    void ReadProgramsClick();
    void SearchProgramsClick();

    void SendNextDatagram();
    // ch 0-7 an input, 0x30 the output: its tables cleared, its first
    // segment queued.
    void QueueChannelRead(int ch);
    void QueueSegmentRequest(int ch, int segment, int last);
    void ClearPmtPidSums(int ch);
    // The output's reset after a search, queued.
    void QueueOutputReset();
    // The channel's capture complete: its sections into the editor's tables
    // of the channel, which are then shown.
    void ParseChannelCapture(int ch);
    // A section on PID 0x1FFF (the buffer from its packet header): the
    // device's settings (flags, rate, an input's PIDs or the output's PID
    // map) or its EMM and service maps.
    void ParsePrivateTables(QByteArrayView buffer, int ch);
    // The PID sum of a PMT read from input ch, for the service map.
    void AddPmtPidSum(int ch, const TPmtInfo* pmt);

protected:
    // The page and the editor: 8 inputs, 1 output (channel 8).
    void CreateContent() override;
    // The first show reads the device.
    void FormShow() override;
    void DeviceLoggedInDone() override;
    void DeviceDisconnectedDone() override;

private:
    // "searched" while a search runs, "havecmd" while datagrams wait (Yes
    // empties the queue); true when the operation ends there.
    bool Busy();
    bool Ask(const QString& key, plat::MsgIcon icon);
    void LogText(const QString& key, const QString& arg);
    // The next queued datagram, taken off the queue and kept as the one in
    // flight until its answer comes.
    void SendHead();
    // The datagram in flight once more (its answer could not be read).
    void SendInFlightAgain();
    void HandleDatagram(const QString& text);
    // Empties the captures of inputs 0-7 and queues their reads.
    void QueueInputReads();
    // The capture of a channel byte (00-07, 30); null for another.
    QByteArray* CaptureOf(int ch);
    // The editor's tables of a channel (0-8) cleared, and the records
    // parsed into them freed.
    void ClearChannel(int index);
    // Output 0's remap entries and program map; its first PAT list (null
    // when empty).
    const TPIDS& OutputPidMap() const;
    const TProgramMap& OutputProgramMap() const;
    const TPatInfo* OutputPat() const;
    // The packets of a private section; nothing, after the box naming the
    // table, when the device's buffer cannot hold it.
    QByteArray PrivatePiece(const char* table, const QByteArray& section);

    // Records parsed into the editor's lists, one by one: the editor links
    // its own copies behind them and unlinks them, so none is freed as a
    // list.
    struct ParsedRecords {
        std::vector<TPatInfo*> PatEntries;
        std::vector<TCatInfo*> CaRecords;
        std::vector<TPmtInfo*> Pmts;
        std::vector<TSdtInfo*> Sdts;
        std::vector<TServiceInfo*> Services;
        std::vector<TNitInfo*> Nits;
        // What the editor took into its own keeping stays.
        void Free(const TKeptCopies* kept);
    };
    std::array<ParsedRecords, 9> Parsed;
    // Sent and not answered yet; empty when nothing waits for an answer.
    QString InFlight;
    // A channel of the read under way was left unread: its end is no success.
    bool ChannelLeftOut = false;
    // The segment the datagram in flight asks for; nothing when it asks none.
    std::optional<std::pair<int, int>> AskedSegment(int& last) const;
    // The segment asked for, taken into its channel's capture; the next one
    // asked, or the capture parsed once every segment of it came.
    void TakeSegment(int ch, int segment, int last, const QByteArray& payload);
    // A channel's capture whole (index 0-8): kept and parsed; or not whole:
    // the channel stays unread.
    void CaptureCameWhole(int index, QByteArrayView capture);
    void CaptureNotWhole(int index);
    // Each channel's capture put together from the segments of its own read.
    TReadBackArea CaptureArea{*this,
                              {QStringLiteral("channel capture segments"), kSegmentBytes, kSegments, char(0), -1,
                               false, true, true},
                              [this](int index, QByteArrayView capture) { CaptureCameWhole(index, capture); },
                              [this](int index) { CaptureNotWhole(index); }};

    // The output as the device sent it, whole, since its last read was
    // queued; or changed by the user since. Else a save would write the
    // window's empty or partial output over the device's whole
    // configuration.
    bool OutputWhole = false;
    bool OutputEdited = false;
    // What the output's image would hold, as the window last filled it: a
    // difference found later is the user's edit.
    QByteArray OutputAsFilled;
    QByteArray OutputFingerprint() const;
    uint16_t FlagsAndRate() const;
    // Around the window's own changes to the output (a read filling or
    // emptying it): edits made before them are noted, theirs are not.
    void NoteUserEdits();
    void OutputFilledByWindow();
    struct WindowFill {
        explicit WindowFill(TFromMux_One& w) : window(w) { window.NoteUserEdits(); }
        ~WindowFill() { window.OutputFilledByWindow(); }
        WindowFill(const WindowFill&) = delete;
        WindowFill& operator=(const WindowFill&) = delete;
        TFromMux_One& window;
    };
};
