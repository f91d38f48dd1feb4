#pragma once
// The low-rate encoder multiplexer's page (TabSheet52): its commands on the
// link, its input search, its PID map grid and its NIT.
#include "hubdesk/devpages/MuxLinkPage.h"

#include <QString>

class QWidget;
namespace plat {
class TButton;
class TPageControl;
class TStringGrid;
}

class EncoderMuxPage : public MuxLinkPage {
public:
    // Puts the PID map grid on the page.
    explicit EncoderMuxPage(const PageServices& frm);

    // ===== Commands (EncoderMuxLink.cpp) =====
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
    // The TS-over-IP settings text's set frame and the replies after it
    // (not examined); 1, nothing sent, for a field the frame cannot carry
    // (named in a message). NetworkConfigLink.cpp.
    int SendEncoderMuxNetConfig(const QString& text);
    // The program tab's TS-over-IP settings (MuxPrograms::
    // EncoderNetSettingsText) sent on the connected link; the frame
    // sender's result (0 sent).
    int SendEncoderNetSettings();

    // ===== Input programs read (EncoderMuxInput.cpp) =====
    // "Read" and the read after "Search": the summary and every input
    // program into memory, then the program, EMM and output keys written in
    // one batch and both trees shown; a read that fails keeps the keys as
    // they were and says "Error!". No programs, or more than the page holds,
    // end in "Finish" with none shown; more than it holds leave the keys as
    // they were. 0 when it ran to its end or the link could not be had (busy
    // or not connected), 1 after a failure.
    int ReadEncoderMuxInput();
    // Get 3's text; a reply without the data head throws plat::SocketError.
    // The channel and program are not sent.
    void ReadEncoderMuxInputSummary(int channel, int program, QString& text);
    // Get 4's text for the position; a reply without the data head throws.
    void ReadEncoderMuxInputProgram(int channel, int position, QString& text);
    void BitBtn72Click();
    void BitBtn77Click();

    // ===== Output programs sent (EncoderMuxSend.cpp) =====
    // "Send": the opening command, the EMM PIDs, one frame per output
    // program in input order and the closing command. Every frame is built
    // before the first goes out; false after a message for a value that
    // does not fit. A lost link or a reply time-out raises (the window's
    // guard shows nothing, so no "Finish" either).
    bool SendEncoderMuxPrograms();
    void SendEncoderCommand0A();
    void SendEncoderMuxEmmPids(int channel);
    void SendEncoderMuxProgram(int channel, int position);
    // Its two replies read with ReadDeviceReply: one that does not come
    // leaves a "Read error!" row and nothing is thrown.
    void SendEncoderCommand08();
    // The command "Send Setting" gives after the encoder channels; its
    // replies are read, not examined: 1 when the second did not come (the
    // link's "Read error!" row says so).
    int SendEncoderCommand0B();
    void BitBtn75Click();
    // The 19 program items of input position p (channel-1 entries).
    QStringList OutputProgramFields(int position) const;

    // ===== Input search and PID map (MuxTransfers.cpp) =====
    // The reply's two characters; text stays empty when none came.
    void SearchEncoderMuxInput(QString& text);
    // PidMapText and StringGrid3 from the PID map.
    void ShowEncoderMuxPidMap();

    // The whole output NIT read and stored in the output keys (NitBlocks.cpp).
    void ReadEncoderMuxNit();

    // Old and new PIDs, row 0 the headings, rows 1..kPidMapRows the pairs.
    static constexpr int kPidMapRows = 20;
    plat::TStringGrid* StringGrid3 = nullptr;

    // ===== The "Multiplexer" tab (EncoderMuxTabs.cpp) =====
    // PageControl12 on that tab: "Program control" (the output tree and the
    // search), "PID" (StringGrid3 and its buttons) and "NIT" (TreeView10
    // with its grid); the NIT menu's device commands connected.
    void BuildMuxTabs(QWidget* multiplexerTab);
    // "PID" writes the grid's headings; "NIT" alone shows the menu item
    // that saves the NIT.
    void PageControl12Change();
    // "delete": the rows from the current one down move up, then
    // PidMapText is collected again.
    void BitBtn78Click();
    // "clear": PidMapText and every pair emptied.
    void BitBtn79Click();
    // "get" and "set": the selected device connected and the link held for
    // the exchange; a failed connection ends it silently (its alarm row). A
    // map of more pairs than the device takes sends nothing.
    void BitBtn80Click();
    void BitBtn81Click();
    // "send" and "Read" of the NIT tree, likewise on the selected device.
    void g4sendClick();
    void N13Click();
    plat::TPageControl* PageControl12 = nullptr;
    QWidget *ProgramControlTab = nullptr, *PidTab = nullptr, *NitTab = nullptr;
    plat::TButton *BitBtn78 = nullptr, *BitBtn79 = nullptr, *BitBtn80 = nullptr, *BitBtn81 = nullptr;

protected:
    // The exchange with the selected device, connected first, the link held
    // and the wait cursor shown meanwhile. A busy link makes it wait its
    // turn; a failed connection is said by the link; an exchange that throws
    // ends there, in the log only.
    void RunOnSelectedDevice(const std::function<void()>& exchange, std::function<void()> again, const QString& key);
    int SendNitBlock(int block, const QByteArray& data1024) override;
    bool RenumbersNitSections() const override { return true; }
};
