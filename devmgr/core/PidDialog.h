#pragma once
// The PID entry dialog of the transport-stream editors: input channel, old
// and new PID (hex 0000-1FFE). The editor that opens it installs the
// handlers of its two buttons and keeps it for reuse.
#include "platform/Controls.h"
#include "platform/Translator.h"

#include <QDialog>

class QLabel;

class TPID_Form : public QDialog {
public:
    explicit TPID_Form(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    plat::TComboBox* ComboBox1 = nullptr; // input channel
    QLabel* Label2 = nullptr;
    plat::TEdit* Edit1 = nullptr; // old PID
    QLabel* Label3 = nullptr;
    plat::TEdit* Edit2 = nullptr; // new PID
    plat::TButton* Button1 = nullptr;
    plat::TButton* Button2 = nullptr;
    plat::Translator siLang_PID{1};

    // "1" .. n, the first selected.
    void SetChannelCount(int n);
    // minimum <= text <= maximum, all read as hex. Otherwise false, after the
    // "isinteger" box when asked. A text that is not hex throws
    // std::invalid_argument.
    bool CheckHexRange(const QString& text, const QString& minimum, const QString& maximum, bool showError);
    // Leaving a PID field: padded to 4 upper-case digits when in range,
    // else reset to "0020" after the error box.
    void FieldExit(plat::TEdit* field);
};
