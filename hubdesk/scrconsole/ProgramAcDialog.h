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

    // Each combo's own handler, for CA n (1..4).
    void ac1Exit() { acExit(0); }
    void ac2Exit() { acExit(1); }
    void ac3Exit() { acExit(2); }
    void ac4Exit() { acExit(3); }
    void ecm1Enter() { ecmEnter(0); }
    void ecm2Enter() { ecmEnter(1); }
    void ecm3Enter() { ecmEnter(2); }
    void ecm4Enter() { ecmEnter(3); }
    void ecm1Exit() { ecmExit(0); }
    void ecm2Exit() { ecmExit(1); }
    void ecm3Exit() { ecmExit(2); }
    void ecm4Exit() { ecmExit(3); }
    void Button1Click();
    void Button2Click();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // What the handlers of CA index n (0..3) do.
    void acExit(int n);
    void ecmEnter(int n);
    void ecmExit(int n);
    void message(const QString& english, const QString& chinese);
    PageServices frm;
};
