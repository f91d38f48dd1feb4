#pragma once
// The PID dialogs of the multiplexer pages: TForm6 "PID" (a pass-through PID
// of the two-output multiplexer), TForm13 (a pass-through PID of the
// demodulators, channel list Edit1) and TForm15 "Add PID To PMT" (a stream
// added to a program of the single-channel multiplexer). The main window
// creates and fills them; what they store comes with their pages.
#include "hubdesk/DialogForm.h"
#include "platform/Controls.h"

class QLabel;

// A dialog with one "Close" button under what it shows.
class TPidDialogForm : public TDialogForm {
public:
    TPidDialogForm(const QString& name, const QString& english, const QString& chinese);
    plat::TButton* Button2 = nullptr; // closes

protected:
    // Puts the body above the button and sets the language.
    void Finish(QLayout* body, bool chinese);
};

class TForm6 : public TPidDialogForm {
public:
    explicit TForm6(bool chinese);
    plat::TEdit* Edit1 = nullptr; // input PID
    plat::TEdit* Edit2 = nullptr; // output 1 PID
    plat::TEdit* Edit3 = nullptr; // output 2 PID
};

class TForm13 : public TPidDialogForm {
public:
    explicit TForm13(bool chinese);
    // 1: six-channel demodulator, 2: seven-channel; the page sets it.
    int Mode = 1;
    plat::TComboBox* Edit1 = nullptr; // input channel
    plat::TEdit* Edit2 = nullptr;     // input PID
    plat::TEdit* Edit3 = nullptr;     // output PID
};

class TForm15 : public TPidDialogForm {
public:
    explicit TForm15(bool chinese);
    QLabel* StaticText2 = nullptr;          // the program
    plat::TRadioButton* s1 = nullptr;       // "systen define:"
    plat::TRadioButton* s3 = nullptr;       // "Set Program Pcr PID"
    plat::TComboBox* ComboBox1 = nullptr;   // stream types
    plat::TEdit* Edit2 = nullptr;           // stream type typed in
};
