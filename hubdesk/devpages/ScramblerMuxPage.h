#pragma once
// The scrambling multiplexer's page (TabSheet36): its command set on the
// link (gets with their header test, sets confirmed by the "hasrece"
// acknowledgement), "Send Setting" after its CA settings, its input search,
// its NITs and the checks of its output before a send.
#include "hubdesk/devpages/MuxLinkPage.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class TIPEdit;
namespace plat {
class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TPageControl;
}

class ScramblerMuxPage : public MuxLinkPage {
public:
    // Puts the CA switches and the output rate on the page.
    explicit ScramblerMuxPage(const PageServices& frm);

    // ===== Command set (ScramblerMuxLink.cpp) =====
    // A get whose device answers another header throws plat::SocketError
    // (the refused head alone as much as a reply gone wrong), so a read
    // never stores or shows what the device did not send; only the reads
    // for the page's boxes alone ("Read Setting"'s crypto period, network
    // settings and CA tabs, a CA tab shown) take a refusal as the empty text.
    // command 0x02 input / 0x0E output; item 2..7 of the channel information.
    void ReadScramblerChannelInfo(int channel, int item, QString& text, int command);
    // command 0x03 input / 0x0F output; the 31-field program text.
    void ReadScramblerProgramRecord(int channel, int program, QString& text, int command);
    void ReadScramblerChannelNit(int channel, int section, QByteArray& data);
    void ReadScramblerOutputNit(int section, QByteArray& data);
    void ReadScramblerPidMap(int channel, QString& text);
    // A refusal that Refusal::GivesNothing lets through leaves text as it was.
    void ReadScramblerCaSettings(int ca, QString& text, Refusal refusal = Refusal::Fails);
    void ReadScramblerCryptoPeriod(QString& text);
    void ReadScramblerAcRecord(int index, QString& text);
    // Marks every ECM PID it reports used in the ECM PID table of CA ca + 1.
    void ReadScramblerCaAssociations(int channel, int ca, QString& text);
    double ReadScramblerRate(int which);
    void ReadScramblerAcIndexes(QString& text);
    // Set routines build their whole frame first: a value that does not fit
    // sends nothing, shows which value it was and gives 1.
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
    // 0 when the 15-byte acknowledgement reads "hasrece" at bytes 8-14; 1
    // when it reads otherwise, nothing came in 800 tries or the link was lost.
    int WaitReceivedAck();
    // The TS-over-IP settings text's set frame and the reply after it (not
    // examined); 1, nothing sent, for a field the frame cannot carry (named
    // in a message). NetworkConfigLink.cpp.
    int SendScramblerNetConfig(const QString& text);
    // The "TS over IP" tab's settings (MuxPrograms::ScramblerNetSettingsText)
    // sent on the connected link; the frame sender's result (0 sent).
    int SendScramblerNetSettings();

    // ===== Send Setting and input search (MuxTransfers.cpp) =====
    // "Send Setting" after the CA settings: 1 when the user declined an
    // empty selection, else 0. Every command is sent whether or not the one
    // before was acknowledged (each that was not says "Error!"), then
    // "Finish"; one log line names those of the whole send (Unanswered) that
    // were not. A lost link raises at the next frame.
    int SendScramblerSettings();

    // ===== "Send Setting" of the device (ScramblerSendSetting.cpp) =====
    // The caller holds the link. The TS-over-IP settings go out first (from
    // version 230), then the checks run before the other frames; a command
    // the device does not acknowledge says "Error!" and the run goes on; a
    // failure on the link, an empty version or a text that is no number
    // leaves one "send error!" alarm row.
    void SendScramblerMux(const QString& name);
    // The CA settings text of CA tab n (0..3): ten ";"-ended fields.
    QString CaSettingsTextOf(int n) const;
    // "tsid;onid;rate;tdt;tot;" from the "Parameter" tab: each field as the
    // device sent it unless the operator changed its control.
    QString TsParameterText() const;
    // The "Parameter" tab's fields in the device's values: the TS
    // parameters' fields 1 to 5, then the crypto period.
    enum TsField { kTsId = 1, kNetworkId, kRate, kTdt, kTot, kCryptoPeriod };
    // The crypto period the send writes.
    QString CryptoPeriodText() const;
    // A field of CA tab n (0..3) in the device's values: its number in the
    // CA settings text (1 state, 6 EMM mode, 9 EMM PID).
    static int CaField(int n, int field) { return 100 * (n + 1) + field; }
    // The reply's characters ("hasprog" when the channel has programs);
    // text stays empty when none came.
    void SearchScramblerInput(int channel, QString& text);

    // ===== Whole NITs read and stored (NitBlocks.cpp) =====
    // A channel's NIT into the in_ keys of section channel + 1, the output
    // NIT into the output keys of section 1.
    void ReadScramblerChannelNit(int channel);
    void ReadScramblerOutputNit();

    // ===== Output checks (ScramblerOutputChecks.cpp) =====
    // 8 for CA1 "ON", 4 CA2, 2 CA3, 1 CA4.
    int GetCaEnableMask() const;
    // The output name (else number) of the first selected program that a
    // CA switched on does not cover; empty when none.
    void FindProgramWithoutAc(QString& text) const;
    // The association text's items of the selected programs, in program
    // order, one "\"-ended list per channel.
    void FilterAcListByOutput(const QString& associations, QString& text) const;

    // ===== The page's tabs and their handlers (ScramblerMuxTabs.cpp) =====
    // A tab of PageControl7 shown by the user: the selection collected when
    // it leaves "Output"; "Output" builds the output tree and shows the
    // output rate, "input" the input rates (both only while the link is
    // free), "AC Info" the AC table, "PID" its headings, "Program AC" its
    // list.
    void PageControl7Change();
    // A CA tab shown: its lamps from the device, its settings the first time
    // after "Read Setting".
    void PageControl8Change();
    // F8 on the input tree: the NIT version set by hand or counted up again.
    void TreeView8KeyDown(int key);
    // "Add Section" and "Add TS" of the output tree's NIT branch.
    void jrjSectionClick();
    void jrjtsClick();
    // The EMM PID edit of CA tab ca (1..4) left: its PID moved in o_pid
    // channel 2 (an emptied edit only takes the old one out); a PID an
    // output uses already said and the previous text back; nothing for
    // "0000" or a text that would break the list.
    void EmmPidExit(int ca);
    // The "AC Info" and "PID" buttons. "Get" and "Set" wait while another
    // exchange holds the link. "Set" of the AC table sends the table it
    // had before a repeated index; every record goes out whether or not the
    // one before was acknowledged (each that was not says "Error!"), then
    // "Finish". "Set" of the PID map sends nothing after a refused grid, and
    // of a channel with more pairs than its frame takes the first ones
    // (one message names those left out).
    void acaddClick();
    void acdelClick();
    void accleaClick();
    void acgetClick();
    void acsetClick();
    void piddelClick();
    void pidcleaClick();
    void pidgetClick();
    void pidsetClick();
    plat::TButton *acadd = nullptr, *acdel = nullptr, *acclea = nullptr, *acget = nullptr;
    plat::TButton *piddel = nullptr, *pidclea = nullptr, *pidget = nullptr, *pidset = nullptr;
    // CA tabs filled from the device since the last "Read Setting".
    std::array<int, 4> CaTabLoaded{};
    int LastCaEnableMask = 0;
    // The "Parameter" tab's transport stream fields.
    plat::TEdit *CAP1 = nullptr, *CAP2 = nullptr, *CAP3 = nullptr, *CAP4 = nullptr;
    plat::TCheckBox *CAP5 = nullptr, *CAP6 = nullptr;

    // ===== "Read Setting" (ScramblerTsParameters.cpp) =====
    // CA1's lamps, the transport stream parameters, crypto period and
    // version (0 read as 200; from 230 the "TS over IP" tab shown and read),
    // CA1's tab, and the other CA tabs from the second read after the device
    // was selected (AllCaRead). While it runs, ReadingDeviceIndex names the
    // device's node, so a click meanwhile puts the selection back on it.
    void ReadScramblerSetting(const QString& name);
    void ReadScramblerTsParameters(QString& text);
    void ReadScramblerNetConfig(QString& text);
    // scs1..scs8 from the device; after a refused read the boxes take the
    // empty fields and the scramble flag, no number, throws.
    void ReadScramblerNetwork();
    // 0 after another device was selected: "Read Setting" reads CA1 only.
    int AllCaRead = 0;

    // ===== Another device selected (ScramblerMuxSwitch.cpp) =====
    // What the page holds of the last device outside its keys emptied (CA
    // tabs, lamps, transport stream and TS-over-IP fields, rates, AC and
    // PID grids, property grids), the trees, the output selection and the
    // program AC list built from the selected device's keys, the first tabs
    // shown.
    void ResetForNewDevice();


    // ===== Reading and searching the device (ScramblerMuxRead.cpp) =====
    // Both channels' programs, CA entries and rates into the device's keys
    // (lastTime: the settings of the device's last run). Throws
    // plat::SocketError when the device stops answering.
    void ReadScramblerInputPrograms(bool lastTime);
    // "Read", "Read last times info" and "Search" of the input tree's menu,
    // the "Search" and "Read" buttons of the "Parameter" tab. Each gives up
    // at once while another exchange holds the link. A read writes every key
    // in one go at its end; one the device stops answering leaves the
    // settings file as it was and says "Error!".
    void ReadjrjClick();
    void Readlasttimeinfo1Click();
    void SearchjrjClick();
    void btn1Click();
    void btn2Click();
    // CH1's rate (Mbps) and "\", CH2's and "\", as last read.
    QString ChannelRateText;
    // Per CA tab, the first 4 characters of its "SuperCASID(HEX)" as last read.
    std::array<QString, 4> CaTabId;
    // The controls CAn1 .. CAnA of the CA tabs.
    struct CaTab {
        plat::TComboBox* stat = nullptr; // "ON" / "OFF"
        TIPEdit* ecmgIp = nullptr;
        plat::TEdit *ecmgPort = nullptr, *channelId = nullptr, *superCasId = nullptr;
        plat::TComboBox* emmMode = nullptr; // "TCP" / "UDP+TCP"
        plat::TEdit *emmgTcpPort = nullptr, *emmgUdpPort = nullptr, *emmPid = nullptr, *emmDescriptor = nullptr;
    };
    std::array<CaTab, 4> CaTabs;
    plat::TButton *btn1 = nullptr, *btn2 = nullptr;
    QLabel* scs_rate = nullptr;

    int AckProgressFlag = 0;
    // The local time the device is sent (tests fix it).
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };
    // Hidden step marks of the set and read commands.
    plat::TEdit* Edit39 = nullptr;
    plat::TEdit* Edit5 = nullptr;
    // The CA switches ("ON"/"OFF") and the output rate.
    std::array<plat::TComboBox*, 4> CaSwitches{}; // CA11, CA21, CA31, CA41
    QLabel* scs_out_rate = nullptr;

protected:
    int SendNitBlock(int block, const QByteArray& data1024) override;
    bool RenumbersNitSections() const override { return false; }

private:
    void BuildReadControls();
    void BuildTabHandlers();
    // CA tab n (1..4) from the device's CA settings; a refusal that
    // `refusal` lets through fills the tab with the empty fields.
    void FillCaTab(int n, Refusal refusal = Refusal::Fails);
    // CA n's (1..4) ECM and EMM lamps from the device's state.
    void ShowCaLamps(int n);
    // A tab's device read (tab `tab` of tabs), holding the link; a read that
    // fails ends the reads without a message.
    void TabExchange(plat::TPageControl* tabs, int tab, const std::function<void()>& reads);
    // sends(), then "Finish"; nothing more when the link was lost.
    void SendAndSay(const std::function<void()>& sends);
    QString EmmPidBeforeEdit;
    // Connects the device of the command that holds the link (the shown
    // page's, taken when it took the link).
    bool ConnectExchangeDevice();
    // Appends each CA's association text of the channel (0, 1) and "\\".
    void ReadChannelAssociations(int channel);
    // The CA tabs from the device's CA settings.
    void FillCaTabs();
    // ChannelRateText and scs_rate from both channels' rate items; a rate
    // the device does not give is empty.
    void ReadChannelRates();
    // The "input" tab shown and the rates read: the buttons' first steps;
    // false when the link is busy or the connection failed.
    bool ShowInputTabWithRates();
    // steps() holding the link, on the connected device, in one batch of
    // the settings store: none when the link is busy or the connect failed;
    // false, nothing written, when a step threw. ProgressBar12 ends at
    // barWhenDone after a whole read, else at 0.
    std::optional<bool> ReadExchange(int barWhenDone, const std::function<void()>& steps);
    // What the CA tabs show, kept over a read that may fail.
    struct CaTabText {
        int stat;
        QString ecmgIp, ecmgPort, channelId, superCasId;
        int emmMode;
        QString emmgTcpPort, emmgUdpPort, emmPid, emmDescriptor;
    };
    std::array<CaTabText, 4> CaTabTexts() const;
    // After a failed read: the trees and the PID grid drawn again from the
    // kept settings and tables.
    void ShowKeptRead();
    void ShowCaTabTexts(const std::array<CaTabText, 4>& texts);
    void MarkStep(plat::TEdit* log, const QString& mark);
    // WaitReceivedAck; on failure "Error!" and the sequence goes on.
    int Acknowledged();
    // A CA tab whose ECMG address is not 0.0.0.0 goes out.
    bool IsCaTabSent(int n) const;
    // The send's checks in order, each saying what it refused: the EMM PIDs
    // of the CAs switched on, the output bit rate, and any value too large
    // for its frame.
    bool CheckScramblerSend();
    // Each CA's kept id renewed from its "SuperCASID(HEX)", the association
    // entries of a changed id following it.
    void RenewCaIds();
};
