#pragma once
// What the pass-through PID dialogs share (TForm6 of the two-output
// multiplexer, TForm13 of the demodulators): the PID box rule and the
// dialog with OK and Close. Their OK checks what was typed, writes all its
// values or none into the selected device's section and closes the dialog;
// a refused OK says why and keeps the dialog open. Every way out of a
// dialog runs OnClose, which enables the main window and the scrambler
// console again.
#include "hubdesk/PageServices.h"
#include "hubdesk/DialogForm.h"
#include "platform/Controls.h"

#include <optional>

class QFormLayout;

// What a PID box takes: 4 hex digits (either case) up to 1FFF, or "FFFF"
// ("not passed", either case) when allowed; the text as typed. None for
// anything else.
std::optional<QString> PidBoxValue(const QString& text, bool notPassedAllowed = false);
inline const QString PidNotPassed = QStringLiteral("FFFF");
// Whether a PID box's value is the "not passed" mark, in either case.
bool IsPidNotPassed(const QString& pid);

// Thrown inside a write batch to leave it with nothing written.
struct NothingStored {};
inline void NeedWritten(bool written) {
    if (!written)
        throw NothingStored{};
}

// A dialog with an OK and a Close button under its boxes, in the main
// window's language.
class TPidDialogForm : public TDialogForm {
public:
    TPidDialogForm(const PageServices& frm, const QString& name, const QString& english, const QString& chinese);
    plat::TButton* Button1 = nullptr; // OK
    plat::TButton* Button2 = nullptr; // Close

protected:
    // Puts the body above the buttons and sets the language.
    void Finish(QLayout* body);
    // A plain box over the dialog, the same English text in both languages.
    void Refuse(const QString& text);
    // A form row whose label follows the dialog's language.
    void AddRow(QFormLayout* form, QWidget* box, const char* key, const char* english, const char* chinese);
    // The device the dialog was opened for is no longer the shown one (a
    // delete that waited its turn ran while it was open): OK has no section
    // to write, and no other device's takes it.
    bool DeviceGone() const;
    virtual void Button1Click() = 0;
    PageServices frm;

private:
    QString m_device;
};
