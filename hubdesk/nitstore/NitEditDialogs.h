#pragma once
// The "NIT Edit" dialogs of a transport stream entry: TForm8 (two-output
// multiplexer page) and TForm12 (demodulator pages). The main window fills
// them for a cable or satellite stream; what they store comes with their
// pages.
#include "hubdesk/DialogForm.h"
#include "platform/Controls.h"

class QLabel;

class TNitEditForm : public TDialogForm {
public:
    // satelliteChinese: the Chinese caption of the satellite list ("调制模式:"
    // in TForm8, "极化方式:" in TForm12).
    TNitEditForm(const QString& name, bool chinese, const QString& satelliteChinese);

    // Fills the boxes for a cable (false) or satellite (true) stream of the
    // network id given.
    void Prepare(bool satellite, const QString& networkId);

    plat::TComboBox* ComboBox1 = nullptr; // modulation or polarisation
    plat::TEdit* Edit2 = nullptr;         // network id
    plat::TEdit* Edit3 = nullptr;         // frequency
    plat::TEdit* Edit4 = nullptr;         // symbol rate
    QLabel* Label5 = nullptr;             // what ComboBox1 lists
    QLabel* Label6 = nullptr;             // the frequency's unit
    plat::TButton* Button2 = nullptr;     // closes
};

class TForm8 : public TNitEditForm {
public:
    explicit TForm8(bool chinese);
};

class TForm12 : public TNitEditForm {
public:
    explicit TForm12(bool chinese);
};
