// The "NIT Parameters" tab: the NIT entries of the chosen output, kept in
// [system] and shared with the demodulator pages, added and edited through
// the entry dialog, deleted, cleared and sent into the output's slot; the
// slot's choice between the NIT and the time tables.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "platform/Controls.h"
#include <QAction>
#include "hubdesk/mainwin/EquipmentDialogs.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/NodeKinds.h"
#include "hubdesk/mainwin/TimeTableService.h"
#include "hubdesk/DeviceKind.h"
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/nit/NitEditDialogs.h"
#include "hubdesk/nit/NitTab.h"
#include "hubdesk/twomux/TwoOutputMux.h"

#include "common/HexText.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/TreeView.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QMainWindow>
#include <QGroupBox>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Two radio buttons in a box of their own, so each pair is one choice.
QGroupBox* radioPair(plat::TRadioButton* a, plat::TRadioButton* b) {
    auto* box = new QGroupBox;
    auto* row = new QHBoxLayout(box);
    row->addWidget(a);
    row->addWidget(b);
    row->addStretch(1);
    return box;
}

// Nine digits at most, so a later toInt() cannot overflow. A minus sign is accepted, and the
// sender's clamp turns such a number into 0.
bool wholeNumber(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^-?[0-9]{1,9}$"));
    return form.match(text).hasMatch();
}

} // namespace

// Creates the controls first and connects them at the end, so handlers that use several controls
// find them all in place. The other methods of the tab need these pointers and must not run
// earlier.
void TwoOutputMux::BuildNitTab(QBoxLayout* tab) {
    td1 = Named(new plat::TRadioButton(QStringLiteral("CH1")), "td1");
    Radiobutton9 = Named(new plat::TRadioButton(QStringLiteral("CH2")), "Radiobutton9");
    tab->addWidget(radioPair(td1, Radiobutton9));
    // Chosen before its handler is attached further down, so td1Click cannot run while TDT1 and
    // disNIT are still missing.
    td1->SetChecked(true);
    const nitedit::NitTab t = nitedit::BuildNitTab(
        tab, {"net_id", "net_name", "ListView3", "ListView4", "BitBtn19", "BitBtn23", "BitBtn20", "BitBtn21",
              "BitBtn22", "BitBtn24"});
    net_id = t.netId;
    net_name = t.netName;
    ListView3 = t.qam;
    ListView4 = t.qpsk;
    BitBtn19 = t.addQam;
    BitBtn23 = t.addQpsk;
    BitBtn20 = t.edit;
    BitBtn21 = t.remove;
    BitBtn22 = t.clear;
    BitBtn24 = t.send;
    auto* slot = new QHBoxLayout;
    snit = Named(new plat::TCheckBox(QStringLiteral("same NIT")), "snit");
    disNIT = Named(new plat::TButton(QStringLiteral("Disable")), "disNIT");
    TDT1 = Named(new plat::TRadioButton(QStringLiteral("Insert TDT")), "TDT1");
    TDT2 = Named(new plat::TRadioButton(QStringLiteral("Insert NIT")), "TDT2");
    slot->addWidget(snit);
    slot->addWidget(disNIT);
    slot->addWidget(radioPair(TDT1, TDT2));
    slot->addStretch(1);
    tab->addLayout(slot);

    // Generic over the control type, as buttons, check boxes, radio buttons and lists all offer
    // OnClick. Each handler runs inside Guarded, so a new control should be connected through this
    // helper too.
    auto on = [this](auto* control, void (TwoOutputMux::*handler)()) {
        control->OnClick = [this, handler] { frm.text.Guarded([this, handler] { (this->*handler)(); }); };
    };
    on(td1, &TwoOutputMux::td1Click);
    on(Radiobutton9, &TwoOutputMux::Radiobutton9Click);
    on(BitBtn19, &TwoOutputMux::Button28Click);
    on(BitBtn23, &TwoOutputMux::Button32Click);
    on(BitBtn20, &TwoOutputMux::Button29Click);
    on(BitBtn21, &TwoOutputMux::Button30Click);
    on(BitBtn22, &TwoOutputMux::Button31Click);
    on(BitBtn24, &TwoOutputMux::Button33Click);
    on(disNIT, &TwoOutputMux::disNITClick);
    on(TDT1, &TwoOutputMux::TDT1Click);
    on(TDT2, &TwoOutputMux::TDT2Click);
    on(snit, &TwoOutputMux::snitClick);
    on(ListView3, &TwoOutputMux::ListView3Click);
    on(ListView4, &TwoOutputMux::ListView4Click);
    // This field belongs to the main frame, not to the tab. The handler is assigned without an
    // object, so it cannot use members.
    frm.frame.mux_t->OnKeyPress = &TwoOutputMux::mux_tKeyPress;
}

// Bundles the lists, the network fields and the chosen output for the nitedit functions. It is
// made anew for each call because the output may have changed.
nitedit::NitEditTarget TwoOutputMux::NitTarget() const {
    return {net_id, net_name, ListView3, ListView4, NitOutput()};
}

// Read from td1 alone, so output 2 is assumed whenever CH1 is not checked.
int TwoOutputMux::NitOutput() const {
    return td1->Checked() ? 1 : 2;
}

// The settings are the source and the lists a view of them: a change has to be stored before this
// is called.
void TwoOutputMux::ShowNitEntries() {
    TMyIniFile ini(frm.store.SettingsPath);
    nitedit::RefillNitLists(ini, NitTarget());
}

// A slot carries either time tables or a NIT, so the time offset field and the NIT buttons are
// enabled in turn. The disable button also stays off while the output's disNIT value is "0", the
// mark disNITClick leaves once the NIT has been replaced by null packets.
void TwoOutputMux::ShowSlotChoice(bool timeTables) {
    BitBtn24->setEnabled(!timeTables);
    frm.frame.mux_t->setEnabled(timeTables);
    disNIT->setEnabled(!timeTables &&
                       ReadMuxValue(QStringLiteral("disNIT%1").arg(NitOutput())) != QLatin1String("0"));
}

// Loads the fields from the settings each time the tab is entered, so text typed but not stored is
// replaced.
void TwoOutputMux::EnterNitTab() {
    frm.frame.Nit1->setVisible(true);
    frm.frame.Nit2->setVisible(true);
    td1->SetChecked(true); // a change of output runs its click
    TMyIniFile ini(frm.store.SettingsPath);
    pgver->SetText(ini.ReadString(nitedit::SystemSection, QStringLiteral("pgver"), QString()));
    frm.frame.mux_t->SetText(ini.ReadString(nitedit::SystemSection, QStringLiteral("time_difference"), QStringLiteral("0")));
    net_id->SetText(ini.ReadString(nitedit::SystemSection, QStringLiteral("net_id"), QString()));
    net_name->SetText(ini.ReadString(nitedit::SystemSection, QStringLiteral("net_name"), QString()));
    // The stored flags are inverted: "0" means checked here, as it means time tables for TDT1 and
    // TDT2.
    snit->SetChecked(ReadMuxValue(QStringLiteral("snit")) == QLatin1String("0"));
    // Called directly because CH1 may already have been checked, in which case the line above
    // changes nothing and the lists would stay old.
    td1Click();
}

// Refreshes the tab for the output now chosen. It also serves as the general refresh for output 2
// and after a deletion, since it asks NitOutput instead of assuming CH1.
void TwoOutputMux::td1Click() {
    const bool timeTables = ReadMuxValue(QStringLiteral("TDT%1").arg(NitOutput())) == QLatin1String("0");
    (timeTables ? TDT1 : TDT2)->SetChecked(true);
    // Called even though TDT1 and TDT2 have handlers that do the same: the right button may have
    // been checked before.
    ShowSlotChoice(timeTables);
    ShowNitEntries();
}

void TwoOutputMux::Radiobutton9Click() {
    td1Click(); // the same for the output now chosen
}

// Opens the entry dialog for the cable list (0); Button32Click does the same for the satellite
// list (1). Mode 1 adds an entry, while Button29Click sets 2 to change one. It is set after the
// dialog is shown, because Form8 may not exist before.
void TwoOutputMux::Button28Click() {
    frm.frame.EnableMainWindows(false);
    frm.frame.ShowMuxNitEditDialog(0);
    if (TForm8* d = frm.frame.equipmentDialogs().Form8)
        d->Mode = 1;
}

void TwoOutputMux::Button32Click() {
    frm.frame.EnableMainWindows(false);
    frm.frame.ShowMuxNitEditDialog(1);
    if (TForm8* d = frm.frame.equipmentDialogs().Form8)
        d->Mode = 1;
}

// Edits the selected row. A cable row is preferred, but the two list handlers keep just one list
// selected at a time.
void TwoOutputMux::Button29Click() {
    plat::TListItem* qamRow = ListView3->Selected();
    plat::TListItem* row = qamRow ? qamRow : ListView4->Selected();
    // Tested before the main windows are disabled, since without a dialog nothing here would
    // enable them again.
    if (!row) {
        ShowPlain(QStringLiteral("Please choose PID needing to be modify PID!"));
        return;
    }
    frm.frame.EnableMainWindows(false);
    frm.frame.ShowMuxNitEditDialog(qamRow ? 0 : 1);
    if (TForm8* d = frm.frame.equipmentDialogs().Form8) {
        d->Mode = 2;
        d->FillFromRow(row);
    }
}

void TwoOutputMux::Button30Click() {
    if (net_id->Text().isEmpty()) {
        ShowPlain(QStringLiteral("ID and descriptor can＇t be Blank!"));
        return;
    }
    plat::TListItem* qamRow = ListView3->Selected();
    plat::TListItem* row = qamRow ? qamRow : ListView4->Selected();
    if (!row) {
        ShowPlain(QStringLiteral("Please choose node needing to be deleted!"));
        return;
    }
    // Rows count from 0 and stored entries from 1, so the first row deletes entry 1. The flag
    // tells which kind of list the entry is in.
    nitedit::DeleteEntry(frm.store.SettingsPath, NitTarget(), qamRow != nullptr, row->Index() + 1);
    // Row numbers have shifted after the deletion; the refill brings lists and settings back in
    // step.
    td1Click();
}

// Does not ask NitOutput: every key AllEntryKeys returns is emptied, whichever output is shown.
// The lists are cleared directly, so no refill is needed.
void TwoOutputMux::Button31Click() {
    ListView3->Items.Clear();
    ListView4->Items.Clear();
    TMyIniFile ini(frm.store.SettingsPath);
    const plat::IniBatch batch(frm.store.SettingsPath);
    for (const QString& key : nitedit::AllEntryKeys())
        ini.WriteString(nitedit::SystemSection, key, QString());
}

// Stores the fields, then sends the NIT through MuxCommand, which builds it from the settings and
// not from the controls. Storing must therefore come before the first command.
void TwoOutputMux::Button33Click() {
    // A version that is no whole number, or none, ends the click before the
    // button, the poll or the link are touched.
    const QString version = pgver->Text().trimmed();
    if (!wholeNumber(version))
        return;
    RunPageExchange({BitBtn24}, [&] {
        if (frm.link.ConnectTcpDevice(Section()) != 0)
            return;
        {
            // The inner block closes the settings before BuildNitHex opens them to read net_id and
            // net_name.
            TMyIniFile ini(frm.store.SettingsPath);
            const plat::IniBatch batch(frm.store.SettingsPath);
            ini.WriteString(nitedit::SystemSection, QStringLiteral("pgver"), QString::number(std::clamp(version.toInt(), 0, 254)));
            ini.WriteString(nitedit::SystemSection, QStringLiteral("net_id"), net_id->Text());
            ini.WriteString(nitedit::SystemSection, QStringLiteral("net_name"), net_name->Text());
        }
        // Set before the commands, since CommandData consults it when it fills register 0x2F.
        SharedNitFlag = snit->Checked() ? 1 : 0;
        // Looks at the lists on screen, those of the chosen output. The fields above have been
        // stored by then even if nothing is sent.
        if (ListView3->Items.Count() == 0 && ListView4->Items.Count() == 0) {
            ShowPlain(QStringLiteral("There is no Data!"));
            return;
        }
        const int output = NitOutput();
        QStringList codes;
        if (output == 1)
            codes << QStringLiteral("2E");
        // Output 1 alone gives 2E; output 1 with the shared flag gives 2E and 2F, both built from
        // output 1's entries. Each build raises the stored version, so the second section carries
        // the next number.
        if (output == 2 || SharedNitFlag == 1)
            codes << QStringLiteral("2F");
        for (const QString& code : codes) {
            // The replies are not judged: a device that took the frame has it.
            if (!MuxCommand(code, 0) && !LastMuxWritten) {
                // LastMuxError is already in the window's language, hence the same text twice. An
                // empty one means the link failed, not a value.
                if (!LastMuxError.isEmpty())
                    frm.text.Say(LastMuxError, LastMuxError);
                else
                    twomux::SayFinished(frm, false);
                return;
            }
            // Marked per output right after its frame went out, so a failure of the second does
            // not lose the first. "1" allows the NIT to be disabled again.
            WriteMuxValue(QStringLiteral("1"), code == QLatin1String("2E") ? QStringLiteral("disNIT1")
                                                                           : QStringLiteral("disNIT2"));
        }
        disNIT->setEnabled(true);
        twomux::SayFinished(frm, true);
    }, [this] { Button33Click(); }, QStringLiteral("Button33Click"));
}

void TwoOutputMux::disNITClick() {
    disNIT->setEnabled(false);
    // Filled by the exchange through a reference and read after it. It stays false if the link
    // cannot be opened, and the button then becomes usable again.
    bool done = false;
    RunPageExchange({}, [&] {
        if (frm.link.ConnectTcpDevice(Section()) != 0)
            return;
        // Read once, so the slot written and the key marked belong to the same output.
        const int output = NitOutput();
        // The replies are not judged: a device that took the null packets
        // has them, answered or not.
        done = SendEmptyInsertion(output - 1) || LastMuxWritten;
        // With "0" stored, ShowSlotChoice keeps the button off on later visits until a NIT is sent
        // again.
        if (done)
            WriteMuxValue(QStringLiteral("0"), QStringLiteral("disNIT%1").arg(output));
        twomux::SayFinished(frm, done);
    }, [this] { disNITClick(); }, QStringLiteral("disNITClick"));
    disNIT->setEnabled(!done);
}

// The choice is stored first because BuildTdtTargetList reads the TDT values back from the
// settings; in the other order the list would still show the old choice. Nothing is sent to the
// device here.
void TwoOutputMux::TDT1Click() {
    WriteMuxValue(QStringLiteral("0"), QStringLiteral("TDT%1").arg(NitOutput()));
    BuildTdtTargetList();
    ShowSlotChoice(true);
}

// The counterpart of TDT1Click, with the same order of steps; "1" marks the slot as carrying the
// NIT.
void TwoOutputMux::TDT2Click() {
    WriteMuxValue(QStringLiteral("1"), QStringLiteral("TDT%1").arg(NitOutput()));
    BuildTdtTargetList();
    ShowSlotChoice(false);
}

// Stores the choice for the next visit. The sending itself goes by SharedNitFlag, which
// Button33Click takes from the box.
void TwoOutputMux::snitClick() {
    WriteMuxValue(snit->Checked() ? QStringLiteral("0") : QStringLiteral("1"), QStringLiteral("snit"));
}

void TwoOutputMux::mux_tKeyPress(QChar& key) {
    // Control keys (Backspace, Ctrl+A ...) edit, they type nothing.
    if (key.unicode() < 0x20 || key == u'-' || key == u'.' || (key >= u'0' && key <= u'9'))
        return;
    // A null character swallows the key: "a" is dropped, while "-5.5" can be typed. The order of
    // the characters is not checked here.
    key = QChar();
}

// Clears the other list so that edit and delete have one clear row. The test matters: a click on
// an empty place selects nothing and must not take away the selection in the other list.
void TwoOutputMux::ListView3Click() {
    if (ListView3->Selected())
        ListView4->SetSelected(nullptr);
}

void TwoOutputMux::ListView4Click() {
    if (ListView4->Selected())
        ListView3->SetSelected(nullptr);
}

// Rebuilds the whole target list for the time table service from the settings of all two-output
// multiplexers in the tree, not just the current one. It has to run after each change of a TDT
// value.
void TwoOutputMux::BuildTdtTargetList() {
    const PageServices& f = frm;
    TMyIniFile ini(f.store.SettingsPath);
    QString list;
    for (plat::TTreeNode* n : f.tree.TreeView1->Items) {
        // Devices are the nodes of level 2, and their parent tells the kind. The level is tested
        // first, so the parent is asked for only where one exists.
        if (n->Level() != 2 || devkind::Named(n->Parent()) != DeviceKind::TwoOutputMux)
            continue;
        const QString s = n->Text();
        // A device with time tables on output 1 alone adds its address text followed by ",0,1,;".
        // A missing value counts as "1", no time tables.
        list += ini.ReadString(s, QStringLiteral("IP Address"), QString()) + QLatin1Char(',') +
                ini.ReadString(s, QStringLiteral("TDT1"), QStringLiteral("1")) + QLatin1Char(',') +
                ini.ReadString(s, QStringLiteral("TDT2"), QStringLiteral("1")) + QStringLiteral(",;");
    }
    f.tdt.SetTdtTargetList(list);
}

// Reports the end of an exchange. Success in English goes through a message box titled with the
// application name, which is why the Chinese call can leave its English text empty.
void twomux::SayFinished(const PageServices& frm, bool ok) {
    if (!ok)
        frm.text.Say(QStringLiteral("Sending failed: the device could not be reached."), QStringLiteral("发送失败：无法连接设备。"));
    else if (frm.text.Chinese())
        frm.text.Say(QString(), QStringLiteral("完成！"));
    else
        plat::messageBox(QStringLiteral("Finish!"), QCoreApplication::applicationName(), plat::MsgIcon::None,
                         plat::MsgButtons::OK, &frm.window);
}
