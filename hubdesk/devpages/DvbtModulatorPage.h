#pragma once
// The DVB-T modulator's page (PageControl21 on TabSheet76): the
// "Parameters" tab (the modulation parameters, the input lamps and bit
// rates read from the device, the settable values sent back in one
// checksummed frame), the "Program Info" tab (the input's programs) and the
// "NIT" tab (the NIT editors' trees; the output NIT read back and sent as
// packets, its output state, the input NIT read).
#include "hubdesk/devpages/ModulatorPage.h"

class QWidget;
namespace plat {
class TButton;
class TComboBox;
class TEdit;
class TListView;
class TPageControl;
class TProgressBar;
class TShape;
}

class DvbtModulatorPage : public ModulatorPage {
public:
    // The parameters by their command number: what the send writes.
    enum Field { kConstellation, kAlpha, kCodeRate, kGuard, kCarrierMode, kBandwidth, kCentre, kRf, kGain, kFields };

    // Puts PageControl21 with its tabs on TabSheet76. The program texts are
    // the set the page shares with the QAM modulator 4 in 1's channel 1.
    DvbtModulatorPage(const PageServices& frm, modtables::ProgramListTexts& texts);

    // The "Parameters" tab, the version text and the information panel from
    // the device; a device value outside a list leaves its list with no item
    // chosen.
    void ReadDvbtParameters();
    // The tab to the device, TT7 and TT8 corrected on the page first; 0 when
    // acknowledged. A value the frame cannot carry throws frames::BadValue
    // before anything is written.
    int SendDvbtParameters();
    // One set exchange of the nine-field text; 0 when acknowledged.
    int SetDvbtParameterValues(const QString& text);
    // "Send Setting" of the page: SendSettingsDvbt, then "Finish".
    void SendDvbtModulator(const QString& name);
    // The parameters, then the output NIT (left out, after its message,
    // when it cannot be sent).
    void SendSettingsDvbt();
    // Data byte 5 of the status reply: 1 input locked.
    int ReadDvbtModulatorStatus();
    // The numeric edits of the page: digits only.
    static void TT7KeyPress(QChar& key);

    // ===== Programs of the input (on the connected link)
    int RequestTableDvbt(const modtables::TableRequest& request);
    int ReadTableDataDvbt(QByteArray& block);
    bool ReadDvbtPrograms();
    void ShowDvbtProgramPids();

    // ===== NIT
    // One quarter (command 0x13 .. 0x16) of the device's NIT packet area.
    std::optional<QByteArray> ReadNitChunkDvbt(uint8_t command);
    // The output NIT into section 1 of the output keys and tv2; the input
    // NIT into the in_ keys and tv1. A read that fails changes nothing.
    bool ReadDvbtNit();
    bool ReadDvbtInputNit();
    // 0x00 enabled, any other value not. A reply of another size or with a
    // bad CRC ("CRC error") throws plat::SocketError.
    int ReadNitOutputStateDvbt();
    // 0 when acknowledged.
    int SetNitOutputStateDvbt(bool enabled);
    // The output NIT (the input keys when the device's state is not
    // enabled) in eight chunks and the closing frame; false after a message.
    // A NIT key that is no number throws.
    bool SendNitPackets();
    int SendNitChunk(uint8_t command, const QByteArray& data);
    int CloseNitDownloadDvbt(int packets);
    // Connects to the selected device and reads its output NIT.
    void ReadNitDvbt();
    // "Read Setting" of the page: the parameters, then by the device's NIT
    // output state "enabled" and the output NIT, or the input NIT.
    void ReadDvbtPage();

    // Another device clicked: the parameters, lamps and rates emptied (no
    // item chosen, so nothing is sent before a read), the program lists and
    // their texts, the NIT trees, their grids and the NIT output tick.
    void ResetForNewDevice();

    // ===== Handlers
    void PageControl21Change();
    void TreadpgClick();
    void TreadnitClick();
    void TenabledClick();
    void TreadinnitClick();
    void lv1Click();
    void lv1Change();

    plat::TPageControl* PageControl21 = nullptr;
    QWidget* TabSheet87 = nullptr;
    // "Program Info": programs, PIDs of the selected one, progress, "Read".
    plat::TListView *lv1 = nullptr, *lv2 = nullptr;
    plat::TProgressBar* pb1 = nullptr;
    plat::TButton* Treadpg = nullptr;
    modtables::ProgramListTexts& ProgramTexts;
    // constellation, alpha (disabled), code rate, guard interval, carrier
    // mode, bandwidth; out gain.
    plat::TComboBox *TT1 = nullptr, *TT2 = nullptr, *TT3 = nullptr, *TT4 = nullptr, *TT5 = nullptr, *TT6 = nullptr,
                    *TT9 = nullptr;
    // Centre frequency (hidden) and RF out frequency, kHz.
    plat::TEdit *TT7 = nullptr, *TT8 = nullptr;
    plat::TShape *TT20 = nullptr, *TT21 = nullptr; // "Overflow", "TS_locked"
    plat::TEdit *TT22 = nullptr, *TT23 = nullptr;  // input and output bit rate
    // Hidden register and scan edits.
    plat::TEdit *TT103 = nullptr, *TT11 = nullptr, *TT12 = nullptr, *TT13 = nullptr, *TT15 = nullptr,
                *TT16 = nullptr, *TT17 = nullptr, *TT18 = nullptr;

private:
    int PageRequestTable(uint8_t, const modtables::TableRequest& request) override;
    int PageReadTableData(uint8_t, QByteArray& block) override;
    std::optional<QByteArray> PageReadNitChunk(uint8_t, uint8_t command) override;
    int PageSendNitChunk(uint8_t, uint8_t command, const QByteArray& data) override;
    int PageCloseNitDownload(uint8_t, int packets) override;
};
