#pragma once
// TForm15 "Add PID To PMT": a passed PID of the single-channel multiplexer
// made a stream or the PCR of an output program. Its OK checks what was
// chosen, writes all its values or none into the selected device's section
// and closes the dialog; a refused OK says why and keeps the dialog open.
#include "hubdesk/PageServices.h"
#include "hubdesk/DialogForm.h"
#include "platform/Controls.h"

class QLabel;

class TForm15 : public TDialogForm {
public:
    explicit TForm15(const PageServices& frm);
    QLabel* StaticText1 = nullptr;         // "PID"
    QLabel* StaticText2 = nullptr;         // the selected "PIDs" node
    QLabel* StaticText3 = nullptr;         // "Program"
    plat::TComboBox* Edit1 = nullptr;      // the output programs
    plat::TRadioButton* s1 = nullptr;      // "systen define:"
    plat::TComboBox* ComboBox1 = nullptr;  // stream types 1..6
    plat::TRadioButton* s2 = nullptr;      // "user define:"
    plat::TEdit* Edit2 = nullptr;          // stream type 7..255, decimal
    plat::TRadioButton* s3 = nullptr;      // "Set Program Pcr PID"
    plat::TButton* BitBtn1 = nullptr;      // OK
    plat::TButton* BitBtn2 = nullptr;      // Cancel

    // Edit1 filled with the output programs of TreeView6's "PMT" branch,
    // the first one chosen.
    void FormShow();
    void BitBtn1Click();

private:
    void Refuse(const QString& english, const QString& chinese);
    PageServices frm;
};
