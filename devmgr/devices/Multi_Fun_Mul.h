#pragma once
// Device window: Multi-function multiplexer (demodulator models 3 and 4, multiplexer model 3).
// Up to eight inputs and four outputs; each output has a "Mux 4 Out" editor
// on a page of its own, whose input side the window fills from the tables
// it reads or searches.
#include "devmgr/core/Base_Form.h"

#include <vector>

class QTableWidget;
class TTS_TFrom;
namespace plat {
class TPageControl;
}

class TForm_Multi_Fun_MuL : public TBaseForm {
    Q_OBJECT
public:
    explicit TForm_Multi_Fun_MuL(QWidget* parent = nullptr);

    plat::TPageControl* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;  // inputs
    QWidget* TabSheet45 = nullptr; // PID pass-through
    QTableWidget* StringGrid1 = nullptr;

    int InputCount = 0;
    int OutputCount = 0;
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
};
