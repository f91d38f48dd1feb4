#pragma once
// TForm16 "节目AC关联": the AC index and ECM PID of one output program under
// each of the four CA systems. The main window fills it and shows it while
// it is disabled; "OK" writes the choice into the CA association texts and
// ECM PID pools, which reach the device with the page's settings.
#include "hubdesk/PageServices.h"
#include "hubdesk/DialogForm.h"
#include "platform/Controls.h"

#include <array>
#include <functional>

class QLabel;

class TForm16 : public TDialogForm {
public:
    TForm16(const PageServices& frm, bool chinese);

    QLabel* name = nullptr; // the program's name
    std::array<plat::TComboBox*, 4> ac{};  // ac1..ac4
    std::array<plat::TComboBox*, 4> ecm{}; // ecm1..ecm4
    plat::TButton* Button1 = nullptr;      // "确定"
    plat::TButton* Button2 = nullptr;      // "关闭"

    // 1-based place of the program in the output program list (o_i_td/o_i_pg).
    int ProgramPos = 0;
    QString EnteredEcmPid;
    QString LeftEcmPid;
    std::array<QString, 4> BlankedEcmPid;
    // Rebuilds the page's "Program AC" list when the dialog closes.
    std::function<void()> OnProgramListChanged;

    void acExit(int n);
    void ecmEnter(int n);
    void ecmExit(int n);
    void Button1Click();
    void Button2Click();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void message(const QString& english, const QString& chinese);
    PageServices frm;
};
