/*
 * Lets the operator tie one output program to an AC index and an ECM PID under each of four CAs.
 * Leaving a field proposes, checks or swaps ECM PIDs, using the console's pools and the
 * multiplexer's list of output PIDs. OK then writes the four rows into the shared CA association
 * texts through ScramblerConsole and closes the dialog, which tells the owner that the program
 * list changed. The owner has to set ProgramPos before OK is used, as it says which output program
 * is meant.
 */
#include "hubdesk/scrconsole/ProgramAcDialog.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "platform/Controls.h"
#include "hubdesk/devpages/DeviceFrames.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "platform/Dialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TForm16::TForm16(const PageServices& host, bool chinese)
    : TDialogForm(QStringLiteral("Form16"), kNoSystemButtons), frm(host) {
    Lang.add({
        {QStringLiteral("Caption"), QStringLiteral("Set Program AC"), QStringLiteral("节目AC关联")},
        {QStringLiteral("Name"), QStringLiteral("Program Name:"), QStringLiteral("节目名称:")},
        {QStringLiteral("OK"), QStringLiteral("OK"), QStringLiteral("确定")},
        {QStringLiteral("Close"), QStringLiteral("Close"), QStringLiteral("关闭")},
    });
    Lang.bindWindowTitle(this, QStringLiteral("Caption"));
    resize(375, 314);
    auto* label9 = new QLabel;
    label9->setObjectName(QStringLiteral("Label9"));
    Lang.bind(label9, QStringLiteral("Name"));
    name = new QLabel;
    name->setObjectName(QStringLiteral("name"));
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    auto* group = new QGroupBox;
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto* grid = new QGridLayout(group);
    // The label names do not follow the order of the rows: the first AC label is Label2 and the
    // second Label1.
    static const char* const acLabels[] = {"Label2", "Label1", "Label5", "Label7"};
    static const char* const ecmLabels[] = {"Label3", "Label4", "Label6", "Label8"};
    for (int n = 0; n < 4; ++n) {
        Lang.add(QStringLiteral("AcIndex%1").arg(n + 1), QStringLiteral("AC Index%1").arg(n + 1),
                 QStringLiteral("AC索引%1").arg(n + 1));
        auto* acLabel = new QLabel;
        acLabel->setObjectName(QString::fromLatin1(acLabels[n]));
        Lang.bind(acLabel, QStringLiteral("AcIndex%1").arg(n + 1));
        auto* ecmLabel = new QLabel(QStringLiteral("ECM PID%1").arg(n + 1));
        ecmLabel->setObjectName(QString::fromLatin1(ecmLabels[n]));
        ac[n] = new plat::TComboBox;
        ac[n]->setObjectName(QStringLiteral("ac%1").arg(n + 1));
        ac[n]->SetStyle(plat::TComboBox::csDropDown);
        ecm[n] = new plat::TComboBox;
        ecm[n]->setObjectName(QStringLiteral("ecm%1").arg(n + 1));
        ecm[n]->SetStyle(plat::TComboBox::csDropDown);
        ecm[n]->lineEdit()->setMaxLength(4);
        using Handler = void (TForm16::*)();
        // Each row has its own handlers, picked from these tables by row number. The lambdas copy
        // the picked pointer, as the loop variable is gone by the time they run.
        static constexpr Handler acExits[4] = {&TForm16::ac1Exit, &TForm16::ac2Exit, &TForm16::ac3Exit,
                                               &TForm16::ac4Exit};
        static constexpr Handler ecmEnters[4] = {&TForm16::ecm1Enter, &TForm16::ecm2Enter, &TForm16::ecm3Enter,
                                                 &TForm16::ecm4Enter};
        static constexpr Handler ecmExits[4] = {&TForm16::ecm1Exit, &TForm16::ecm2Exit, &TForm16::ecm3Exit,
                                                &TForm16::ecm4Exit};
        ac[n]->OnExit = [this, h = acExits[n]] { (this->*h)(); };
        ecm[n]->OnEnter = [this, h = ecmEnters[n]] { (this->*h)(); };
        ecm[n]->OnExit = [this, h = ecmExits[n]] { (this->*h)(); };
        grid->addWidget(acLabel, n, 0);
        grid->addWidget(ac[n], n, 1);
        grid->addWidget(ecmLabel, n, 2);
        grid->addWidget(ecm[n], n, 3);
    }
    Button1 = new plat::TButton;
    Button1->setObjectName(QStringLiteral("Button1"));
    Lang.bind(Button1, QStringLiteral("OK"));
    Button1->OnClick = [this] { Button1Click(); };
    Button2 = new plat::TButton;
    Button2->setObjectName(QStringLiteral("Button2"));
    Lang.bind(Button2, QStringLiteral("Close"));
    Button2->OnClick = [this] { Button2Click(); };
    auto* content = new QVBoxLayout;
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(label9);
    nameRow->addWidget(name, 1);
    content->addLayout(nameRow);
    content->addWidget(group);
    LayOutWithButtons(content, Button1, Button2);
    // Comes last, when all texts are bound, so that the chosen language reaches every bound label
    // and button.
    Lang.setChinese(chinese);
}

void TForm16::message(const QString& english, const QString& chinese) {
    if (frm.text.Chinese())
        plat::messageBox(chinese, QStringLiteral("提示"), plat::MsgIcon::Information);
    else
        plat::messageBox(english, QString());
}

// Keeps a row's two fields together, with n counting from 0. Blanking the AC index blanks the ECM
// PID as well and notes it in BlankedEcmPid, from where Button1Click gives it back to the pool.
void TForm16::acExit(int n) {
    if (ac[n]->Text().isEmpty()) {
        BlankedEcmPid[n] = ecm[n]->Text();
        ecm[n]->SetText(QString());
    }
    // An AC index without a PID gets the first free one of its CA. This is only a proposal; the
    // PID is marked used when OK stores it.
    if (!ac[n]->Text().isEmpty() && ecm[n]->Text().isEmpty())
        ecm[n]->SetText(frm.parts.scrConsole().FirstFreeEcmPid(n + 1));
}

// Notes the PID before editing, so that ecmExit can see a change and put the old value back.
void TForm16::ecmEnter(int n) { EnteredEcmPid = ecm[n]->Text(); }

void TForm16::ecmExit(int n) {
    if (ac[n]->Text().isEmpty())
        return;
    LeftEcmPid = ecm[n]->Text();
    // An unchanged PID must not go on to the repeat check below, where it could be found as used
    // by this very row.
    if (LeftEcmPid == EnteredEcmPid)
        return;
    // The old PID is brought to four digits, because it is put back into the field on refusal and
    // also looked up in the PID list and the pool. A field that was empty counts as 0.
    const QString oldPid = HexTo4Digits(EnteredEcmPid.isEmpty() ? QStringLiteral("0") : EnteredEcmPid);
    const QString newPid = HexTo4Digits(LeftEcmPid);
    MuxPrograms& mux = frm.parts.mux();
    if (IsPidOutOfRange(LeftEcmPid)) {
        message(QStringLiteral("Please input hex No.(from 0020 to 1FFE)"), QStringLiteral("数值范围：0x0020至0x1FFE！"));
        ecm[n]->SetText(oldPid);
        return;
    }
    // The new PID is refused if either of the two lookups finds it in use.
    if (mux.IsOutputPidUsed(4, 1, 1, newPid) || mux.IsOutputPidUsed(4, 2, 1, newPid)) {
        message(QStringLiteral("PID Repeat,please set other value!"), QStringLiteral("重复！请设置其它值！"));
        ecm[n]->SetText(oldPid);
        return;
    }
    // The swap in the output PID list happens as the field is left, not at OK. The old PID also
    // becomes free in this CA's pool; if it did not come from there, the pool stays as it is.
    mux.AddOutputPid(2, newPid);
    mux.RemoveOutputPid(2, oldPid);
    frm.parts.scrConsole().MarkEcmPidFree(n + 1, oldPid);
}

void TForm16::Button1Click() {
    ScramblerConsole& console = frm.parts.scrConsole();
    // All four CAs change together or not at all.
    const auto texts = frm.state.CaAssociationText;
    const auto pools = console.EcmPidTable;
    try {
        MuxPrograms& mux = frm.parts.mux();
        bool okChannel = false, okPosition = false;
        // The two lists hold, per output program, its channel and its place in the channel, both
        // counted from 0. With "0,0,1," and "0,1,0," and ProgramPos 3, the program is the first
        // one of channel 2.
        const int channel =
            SettingsStore::GetField(mux.ReadValue(QStringLiteral("o_i_td")), QLatin1Char(','), ProgramPos).toInt(&okChannel) + 1;
        const int position =
            SettingsStore::GetField(mux.ReadValue(QStringLiteral("o_i_pg")), QLatin1Char(','), ProgramPos).toInt(&okPosition) + 1;
        // Without a usable channel and position the program cannot be named. The throw leads to
        // the handler below, so nothing is stored and the dialog closes.
        if (!okChannel || !okPosition || channel < 1 || channel > 2)
            throw std::invalid_argument("output program list");
        const QString program = mux.ProgramValue(QStringLiteral("O_Pro_No"), channel, position);
        const auto& caTabs = frm.parts.devPages().scramblerMuxPage().CaTabs;
        for (int n = 1; n <= 4; ++n) {
            const QString acText = ac[n - 1]->Text();
            const QString ecmText = ecm[n - 1]->Text();
            // An AC index already stored means that the program has an entry under this CA, which
            // is changed in place; otherwise a new one is added, and only if an AC index was
            // given.
            if (!console.GetProgramCaField(n, channel, 1, program).isEmpty()) {
                QString index = acText;
                if (index.isEmpty()) {
                    // With 255 SetProgramAcIndex drops the entry, so the SetProgramEcmPid call
                    // that follows finds nothing to change. The PID noted by acExit becomes free
                    // again.
                    index = QStringLiteral("255");
                    console.MarkEcmPidFree(n, BlankedEcmPid[n - 1]);
                }
                console.SetProgramAcIndex(n, channel, program, index);
                console.SetProgramEcmPid(n, channel, program, ecmText);
                // The PID now in the entry is taken, not offered again.
                if (!acText.isEmpty())
                    console.MarkEcmPidUsed(n, HexTo4Digits(ecmText));
            } else if (!acText.isEmpty()) {
                const plat::TEdit* casId = caTabs[std::size_t(n - 1)].superCasId;
                // Program 0001 with AC index 5, CA ID 1234 and PID 1A01 gives "0001.5.1234.1A01.";
                // AddProgramCaEntry adds the ",". Without a CA ID field the third place stays
                // empty, but its "." is still written so that the PID remains the fourth field.
                const QString entry = program + QLatin1Char('.') + acText + QLatin1Char('.') +
                                      (casId ? casId->Text().left(4) : QString()) + QLatin1Char('.') + ecmText +
                                      QLatin1Char('.');
                console.MarkEcmPidUsed(n, ecmText);
                console.AddProgramCaEntry(n, channel, entry);
            }
        }
    } catch (const std::exception&) {
        frm.state.CaAssociationText = texts;
        console.EcmPidTable = pools;
    }
    // Reached after a failure too. close() goes through closeEvent, so the owner rebuilds its
    // program list from whatever the texts now hold.
    close();
}

void TForm16::Button2Click() {
    // Nothing is stored and the list is not rebuilt.
    if (OnClose)
        OnClose();
    // hide() is used because close() would run closeEvent and with it OnProgramListChanged. For
    // the same reason OnClose is called by hand above.
    hide();
}

void TForm16::closeEvent(QCloseEvent* e) {
    // The owner is told before the base class deals with the event. Button1Click has finished its
    // changes to the texts by then.
    if (OnProgramListChanged)
        OnProgramListChanged();
    TDialogForm::closeEvent(e);
}
