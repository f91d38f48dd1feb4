#pragma once
// Device window: Multi-function multiplexer (demodulator models 3 and 4, multiplexer model 3).
// Up to eight inputs and four outputs; each output has a "Mux 4 Out" editor
// on a page of its own, whose input side the window fills from the tables
// it reads or searches.
#include "devmgr/core/Base_Form.h"

#include <array>
#include <vector>

class QLabel;
class TTS_TFrom;
namespace plat {
class TButton;
class TPageControl;
class TStringGrid;
}

class TForm_Multi_Fun_MuL : public TBaseForm {
    Q_OBJECT
public:
    explicit TForm_Multi_Fun_MuL(QWidget* parent = nullptr);

    // Pages, grid and buttons: made at the first show.
    plat::TPageControl* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;  // inputs
    QWidget* TabSheet45 = nullptr; // PID pass-through
    // PID pass-through pairs: output, input (both from 1), old and new PID.
    // Row 0 holds the headers; the last row stays empty.
    plat::TStringGrid* StringGrid1 = nullptr;
    plat::TButton* PIDADD = nullptr;
    plat::TButton* PIDDELL = nullptr;
    QLabel* Label89 = nullptr;
    // Switches the time-table insertion of every output.
    plat::TButton* Button7 = nullptr;

    int InputCount = 0;
    int OutputCount = 0;
    // Commands queued and not yet completed; -1 after a disconnection.
    int OutstandingCount = 0;
    int PollsPending = 0;
    bool Searching = false;
    // Item 0x1140 as sent: header 11 40 05 24, then per output its programme
    // pairs (200 bytes at 200 o), time-table flags and hours (800 + 3 o) and
    // CA positions (50 bytes at 812 + 50 o).
    std::array<uint8_t, 1320> OutputSelectionBlock{};
    std::vector<TTS_TFrom*> OutputEditors; // owned by their sheets
    std::vector<QWidget*> OutputSheets;

    // One page and editor per output, the first page shown at the end.
    void CreateOutputEditors();

    // The input side of an editor from input n's parsed tables, in the order
    // a search brings them: programmes of the PAT, then the SDT's services,
    // then each PMT, then the CAT's CA descriptors. Records are copied.
    void ShowInputInEditor(TTS_TFrom* editor, int input, const TPatInfo* pat, const TSdtInfo* sdt,
                           const std::vector<const TPmtInfo*>& pmts, const TCatInfo* cat);
    void ShowInputPat(TTS_TFrom* editor, int input, const TPatInfo* pat);
    void ShowInputSdt(TTS_TFrom* editor, int input, const TSdtInfo* sdt);
    void ShowInputPmt(TTS_TFrom* editor, int input, const TPmtInfo* pmt);
    void ShowInputCat(TTS_TFrom* editor, int input, const TCatInfo* cat);

    // The editors' buttons.
    void ReadOutputClick(int output);
    void SendOutputClick(int output);
    void SendTimeTablesClick(int output);
    // Time-table insertion of all outputs.
    void SetTimeInsertion(bool on);
    void Button7Click();

    // The grid's rows.
    void AddGridRow(int output, int input, const QString& oldPid, const QString& newPid);
    void DeleteGridRow(int row);
    void PIDADDClick();
    void PIDDELLClick();
    // "$" + text as hex within low..high.
    static bool IsHexInRange(const QString& text, int low, int high);

    void HandleDeviceMessage(TMessage& message) override;
    void WriteConfig() override {}
    void SaveToLocalFile() override {}
    void LoadFromLocalFile() override {}

protected:
    void CreateContent() override;
};
