#pragma once
// The PID dialogs of the multiplexer pages: TForm6 "PID" (a pass-through PID
// of the two-output multiplexer, one PID per output) and TForm13 (a
// pass-through PID of the six-channel and seven-in-one demodulators). Their OK checks what was
// typed, writes all its values or none into the selected device's section
// and closes the dialog; a refused OK says why and keeps the dialog open.
// Every way out of a dialog runs OnClose, which enables the main window
// and the scrambler console again.
#include "hubdesk/DialogForm.h"
#include "platform/Controls.h"

#include <optional>

class PageHost;
class QLabel;

// What a PID box takes: 4 hex digits (either case) up to 1FFF, or "FFFF"
// ("not passed") when allowed; upper case. None for anything else.
std::optional<QString> PidBoxValue(const QString& text, bool notPassedAllowed = false);

// A dialog with an OK and a Close button under its boxes, in the main
// window's language.
class TPidDialogForm : public TDialogForm {
public:
    TPidDialogForm(PageHost& frm, const QString& name, const QString& english, const QString& chinese);
    plat::TButton* Button1 = nullptr; // OK
    plat::TButton* Button2 = nullptr; // Close

protected:
    // Puts the body above the buttons and sets the language.
    void Finish(QLayout* body);
    // A plain box over the dialog, the same English text in both languages.
    void Refuse(const QString& text);
    virtual void Button1Click() = 0;
    PageHost& frm;
};

class TForm6 : public TPidDialogForm {
public:
    explicit TForm6(PageHost& frm);
    plat::TEdit* Edit1 = nullptr; // "CH No:" input channel 1-8
    plat::TEdit* Edit2 = nullptr; // "Old PID:"
    plat::TEdit* Edit3 = nullptr; // "New PID1:" PID in output 1, FFFF not passed
    plat::TEdit* Edit4 = nullptr; // "New PID2:" PID in output 2, FFFF not passed

protected:
    void Button1Click() override;
};

class TForm13 : public TPidDialogForm {
public:
    explicit TForm13(PageHost& frm);
    // 1: six-channel demodulator, any other: seven-in-one; the page sets it.
    int Mode = 1;
    plat::TComboBox* Edit1 = nullptr; // "CH No:" input channel
    plat::TEdit* Edit2 = nullptr;     // "Old PID 0x:"
    plat::TEdit* Edit3 = nullptr;     // "New PID 0x:", empty: 0000

protected:
    void Button1Click() override;
};
