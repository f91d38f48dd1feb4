#pragma once
// The dialogs the main window's launchers open. None has an owner window:
// the main window deletes them when it goes, a launcher that makes a
// dialog anew releases the one before, and TForm9 releases itself on close
// (TDialogForm::Release: never deleted under a handler of its own).
#include "hubdesk/demod/DemodPidDialog.h"
#include "hubdesk/mainwin/EquipmentDialog.h"
#include "hubdesk/mainwin/EquipmentKindDialog.h"
#include "hubdesk/mainwin/MacSettingDialog.h"
#include "hubdesk/mainwin/MuxMacDialog.h"
#include "hubdesk/mainwin/SystemSettingDialog.h"
#include "hubdesk/nit/NitEditDialogs.h"
#include "hubdesk/singlemux/AddPidDialog.h"
#include "hubdesk/twomux/TwoMuxPidDialog.h"
#include "hubdesk/scrconsole/ProgramAcDialog.h"

#include <QList>
#include <QPointer>

struct EquipmentDialogs {
    EquipmentDialogs() = default;
    EquipmentDialogs(const EquipmentDialogs&) = delete;
    EquipmentDialogs& operator=(const EquipmentDialogs&) = delete;
    ~EquipmentDialogs() {
        for (QWidget* w : std::initializer_list<QWidget*>{Form2, Form4, Form6, Form8, Form9, Form11, Form12, Form13,
                                                           Form15, Form16, Form18})
            delete w;
    }

    QPointer<TForm2> Form2;   // equipment
    QPointer<TForm4> Form4;   // MAC of encoders and QPSK modulators
    QPointer<TForm6> Form6;   // two-output multiplexer PID
    QPointer<TForm8> Form8;   // two-output multiplexer NIT entry
    QPointer<TForm9> Form9;   // multiplexer and demodulator MAC
    QPointer<TForm11> Form11; // kind of equipment
    QPointer<TForm12> Form12; // demodulator NIT entry
    QPointer<TForm13> Form13; // demodulator PID pass-through
    QPointer<TForm15> Form15; // "Add PID To PMT", kept
    QPointer<TForm16> Form16; // program AC, kept
    QPointer<TForm18> Form18; // system setting
    // The open dialogs the main window was disabled for: it is enabled again
    // when the last of them closes, not by another dialog's close (the tree
    // must not be clicked under a dialog that works on the selected device).
    QList<QPointer<QWidget>> HoldingMainWindow;
};
