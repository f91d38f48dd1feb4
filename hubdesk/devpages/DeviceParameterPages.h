#pragma once
// "Read Setting" and "Send Setting" of every device kind of the main window,
// dispatched to the page of the selected kind, and the pages not split into
// classes of their own yet: the MPEG-2 encoder pages and their controls,
// the encoder status block, the multiplexers' command sets, the empty key
// shapes written before a fresh read, and the tree helpers the pages share.
// The page classes (QamModulatorPage, QpskModulatorPage, DvbtModulatorPage,
// H264EncoderPage, Qam4ModulatorPage) are made and handed out here.
#include "hubdesk/devpages/DevicePage.h"
#include "platform/Controls.h"
#include "platform/MaskEdit.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFrame;
class QGroupBox;
class QLabel;
class QProgressBar;
class QWidget;
class TIPEdit;
namespace plat {
class TStringGrid;
}

class DvbtModulatorPage;
class H264EncoderPage;
class Mpeg2EncoderPage;
class Qam4ModulatorPage;
class QamModulatorPage;
class QpskModulatorPage;

class DeviceParameterPages : public DevicePage {
public:
    // Puts the page controls on their pages of the main window, and makes
    // the page classes.
    explicit DeviceParameterPages(PageHost& frm);
    ~DeviceParameterPages() override;

    // ===== The page classes (one a device page) =====
    QamModulatorPage& qamPage() const { return *m_qam; }
    QpskModulatorPage& qpskPage() const { return *m_qpsk; }
    DvbtModulatorPage& dvbtPage() const { return *m_dvbt; }
    H264EncoderPage& h264Page() const { return *m_h264; }
    Qam4ModulatorPage& qam4Page() const { return *m_qam4; }
    Mpeg2EncoderPage& mpeg2Page() const { return *m_mpeg2; }

    // ===== Read Setting (ReadSetting.cpp) =====
    // Brings the selected device's page up to date from the device. A read
    // that fails on the way leaves one "Read error!" row in the alarm list.
    void refurClick();

    // ===== Send Setting (SendSetting.cpp) =====
    // Writes what the selected device's page shows into the device. Refuses
    // silently while another exchange holds the link and holds it to its
    // end; every button a branch disabled is restored however it ends.
    void N5Click();

    // ===== Low-rate encoder multiplexer (EncoderMuxLink.cpp) =====
    // Set routines build their whole frame first: a value that does not fit
    // sends nothing, shows which value it was and gives 1. Reads deliver
    // nothing (and throw plat::SocketError) when the reply never comes.
    void ReadEncoderMuxStatus(QString& text);
    // One NIT section: the 1024 bytes that follow the request.
    void ReadEncoderMuxNit(int section, QByteArray& data);
    // Each new PID is also added to entry 5 of the output PID list.
    void ReadEncoderMuxPidMap(QString& text);
    // Entry 1 of the shell's PidMapText, at most five pairs.
    int SendEncoderMuxPidMap();
    int SendEncoderMuxNitBlock(int block, const QByteArray& data1024);

    // ===== TS-over-IP network settings (NetworkConfigLink.cpp) =====
    // The settings text's set frame on the connected link and the replies
    // after it (not examined); 1, nothing sent, for a field the frame
    // cannot carry (named in a message).
    int SendEncoderMuxNetConfig(const QString& text);
    int SendScramblerNetConfig(const QString& text);

    // ===== Scrambling multiplexer command set (ScramblerMuxLink.cpp) =====
    // command 0x02 input / 0x0E output; item 2..7 of the channel information.
    void ReadScramblerChannelInfo(int channel, int item, QString& text, int command);
    // command 0x03 input / 0x0F output; the 31-field program text.
    void ReadScramblerProgramRecord(int channel, int program, QString& text, int command);
    void ReadScramblerChannelNit(int channel, int section, QByteArray& data);
    void ReadScramblerOutputNit(int section, QByteArray& data);
    void ReadScramblerPidMap(int channel, QString& text);
    void ReadScramblerCaSettings(int ca, QString& text);
    void ReadScramblerCryptoPeriod(QString& text);
    void ReadScramblerAcRecord(int index, QString& text);
    // Marks every ECM PID it reports used in the ECM PID table of CA ca + 1.
    void ReadScramblerCaAssociations(int channel, int ca, QString& text);
    double ReadScramblerRate(int which);
    void ReadScramblerAcIndexes(QString& text);
    int SendScramblerChannelEmm(int channel);
    int SendScramblerProgramRecord(int channel, int program);
    int SendScramblerNitBlock(int block, const QByteArray& data1024);
    int SendScramblerPidMap(int channel);
    // "tsid;onid;rate;tdt;tot;"; the time is the page's clock plus tdttime hours.
    int SendScramblerTsParameters(const QString& text);
    int SendScramblerCaSettings(int ca, const QString& text);
    int SendScramblerCryptoPeriod(const QString& text);
    int SendScramblerAcRecord(const QString& text);
    int SendScramblerCaAssociations(int channel, int ca);
    int ClearScramblerAcTable();
    int SetScramblerMux();
    int SendScramblerCommand0010();
    // 0 when the 15-byte acknowledgement reads "hasrece" at bytes 8-14.
    // AckGaveUp tells, after a 1, that nothing came (800 tries) or the link
    // was lost, rather than a refusal.
    int WaitReceivedAck();
    bool AckGaveUp = false;

    // ===== Scrambling and encoder multiplexer transfers (MuxTransfers.cpp) =====
    // "Send Setting" after the CA settings: 1 when the user declined an
    // empty selection, else 0. Every command is sent even when one is
    // refused, and the end says "Error!" instead of "Finish" then; a device
    // that stops answering ends the sequence at that command.
    int SendScramblerSettings();
    // Input searches: the reply's characters ("hasprog" when the channel
    // has programs); text stays empty when none came.
    void SearchScramblerInput(int channel, QString& text);
    void SearchEncoderMuxInput(QString& text);
    // PidMapText and StringGrid3 from the encoder multiplexer's PID map.
    void ShowEncoderMuxPidMap();

    // ===== NIT sent in blocks and read back (NitBlocks.cpp) =====
    // The selected device's output NIT in 1024-byte blocks, one section a
    // block; true when every block went out acknowledged (the encoder
    // multiplexer: block 0 only, its section numbers 0 and its CRC made
    // again). A NIT that cannot be built, or a section longer than a block,
    // sends nothing: a message says why and the result is false.
    bool SendNitBlocks(bool encoderMux);
    // Whole NIT reads: section by section into NitSectionBuffer, joined into
    // one section with its own CRC, parsed into the main window's NitRecord
    // (emptied first) and stored: a channel's NIT into the in_ keys of
    // section channel + 1, the output and encoder multiplexer's NIT into the
    // output keys of section 1. A first section that is not a NIT stores
    // nothing; a NIT whose sections do not fit, or that does not parse,
    // stores nothing and says so. A device that stops answering throws
    // plat::SocketError from the section read, nothing stored.
    void ReadScramblerChannelNit(int channel);
    void ReadScramblerOutputNit();
    void ReadEncoderMuxNit();
    // The last NIT read, joined.
    std::array<uint8_t, 4096> NitSectionBuffer{};

    // ===== Scrambling multiplexer output checks (ScramblerOutputChecks.cpp) =====
    // 8 for CA1 "ON", 4 CA2, 2 CA3, 1 CA4.
    int GetCaEnableMask() const;
    // The output name (else number) of the first selected program that a
    // CA switched on does not cover; empty when none.
    void FindProgramWithoutAc(QString& text) const;
    // The association text's items of the selected programs, in program
    // order, one "\"-ended list per channel.
    void FilterAcListByOutput(const QString& associations, QString& text) const;


    // ===== Empty key shapes (DeviceKeys.cpp) =====
    void InitDeviceKeys();
    void InitQam4DeviceKeys();
    // The input NIT keys of all four channels emptied before the input NIT
    // is read; output and program keys kept.
    void ResetInputNitSettingsQam4();
    // Nodes of the QAM modulator 4 in 1 page's NIT tree: 1 output, 0 input.
    void ClearQam4NitTree(int flag);
    // One channel's section (1..4) of every output NIT key emptied, the
    // other sections kept (ChannelNitReset.cpp).
    void ResetChannelNit(int channel);

    // ===== Time-table targets and tree helpers (TreeHelpers.cpp) =====
    void BuildTdtTargetList();
    void RestoreTreeSelection();
    // The time table of output 1 ("FE") or 2 ("FF") to the multiplexer the
    // time-table client is connected to: the frame, a 4-byte reply, a pause
    // through `pause`, another 4 bytes (replies not examined). False when
    // the section could not be built or the link failed; any other code
    // sends nothing. Runs on the time-table sender's thread and touches only
    // its client.
    bool SendTdtToMux(const QString& code, const std::function<void(int ms)>& pause);
    // The 1132 bytes of that frame: set, class 0x03, register 0x2E or 0x2F,
    // six packets (the section on PID 0x0014, then null packets) less the
    // last four bytes. Empty for another code or a section over 183 bytes.
    static QByteArray TimeTableFrame(const QString& code, const QByteArray& section);
    bool IsNotTwoOutputMux(const QString& name) const;
    bool IsNotScramblerMux(const QString& name) const;

private:
    // The message for a NIT longer than a section holds; nothing was sent.
    void sayNitTooLong(int size);
    void MarkStep(plat::TEdit* log, const QString& mark);
    // WaitReceivedAck; on failure "Error!" and the sequence goes on.
    int Acknowledged();
    // The NIT read through readSection(i, bytes), joined, parsed and stored
    // (inputSection 0: the output keys, else the in_ keys of that section).
    void ReadWholeNit(const std::function<void(int, QByteArray&)>& readSection, int inputSection);
    // Up to 800 tries 200 ms apart, each taking only what has arrived of a
    // reply of `count` bytes. beforeRead(try) runs after each pause, onMiss
    // after each try that found it incomplete. None when the tries ran out
    // or the link was lost (lost then tells which).
    std::optional<QByteArray> PollReply(int count, const std::function<void(int)>& beforeRead,
                                        const std::function<void()>& onMiss, bool& lost);
    static void StepBar(QProgressBar* bar);
    void BuildMuxTransferControls();

public:
    // Scrambling multiplexer transfers.
    int AckProgressFlag = 0;
    // The local time the scrambling multiplexer is sent (tests fix it).
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };
    // Hidden step marks of the set and read commands.
    plat::TEdit* Edit39 = nullptr;
    plat::TEdit* Edit5 = nullptr;

    // Scrambling multiplexer page: the CA switches ("ON"/"OFF") and the
    // output rate.
    std::array<plat::TComboBox*, 4> CaSwitches{}; // CA11, CA21, CA31, CA41
    QLabel* scs_out_rate = nullptr;
    // Low-rate encoder multiplexer page: old and new PIDs, row 0 the headings.
    plat::TStringGrid* StringGrid3 = nullptr;

private:
    std::unique_ptr<QamModulatorPage> m_qam;
    std::unique_ptr<QpskModulatorPage> m_qpsk;
    std::unique_ptr<DvbtModulatorPage> m_dvbt;
    std::unique_ptr<H264EncoderPage> m_h264;
    std::unique_ptr<Qam4ModulatorPage> m_qam4;
    std::unique_ptr<Mpeg2EncoderPage> m_mpeg2;
};
