// The launchers of the dialogs the equipment tree, its menus and the device
// pages open: each makes (or shows again) its dialog and fills it. The Add
// Equipment Type and Add PID To PMT dialogs disable the main window and the
// scrambler console, the equipment dialog the console alone; the device
// pages disable the main window themselves before they open theirs. Closing
// a dialog enables again what was disabled for it.
#include "hubdesk/Hubdesk.h"
#include "hubdesk/twomux/TwoOutputMux.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/mainwin/EquipmentDialogs.h"
#include "hubdesk/mainwin/Passwords.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"

#include <QLabel>

namespace {

// What a launcher disables while its dialog is open.
enum class Disables { Nothing, Console, MainWindows };

void enableConsole(TFrmMain& frm, bool on) {
    if (QWidget* console = frm.scrConsole().JrjFormMain)
        console->setEnabled(on);
}

// The slot's dialog goes (Release) to make room for a new one, which takes
// over what was disabled for it: its close enables nothing.
void letGo(TFrmMain& frm, TDialogForm& old, std::function<void()> after = {}) {
    old.OnClose = nullptr;
    frm.equipmentDialogs().HoldingMainWindow.removeAll(&old);
    old.Release(std::move(after));
}

// The dialog into its slot (a dialog made anew replaces the one before,
// which goes once no handler of it runs), shown; its close enables again
// what was disabled for it: the console, or the main window (disabled here
// or by the page that opens it) once no other dialog it was disabled for
// is open. A dialog opened over a usable main window leaves it as it is.
template <class D>
D* open(TFrmMain& frm, QPointer<D>& slot, D* dialog, Disables disables = Disables::Nothing) {
    if (slot && slot != dialog)
        letGo(frm, *slot);
    slot = dialog;
    if (disables == Disables::Console) {
        // A page's dialog still open keeps the console disabled with the
        // main window.
        dialog->OnClose = [&frm] {
            QList<QPointer<QWidget>>& holding = frm.equipmentDialogs().HoldingMainWindow;
            holding.removeAll(nullptr);
            enableConsole(frm, holding.isEmpty());
        };
        enableConsole(frm, false);
    } else if (disables == Disables::MainWindows || !frm.isEnabled()) {
        QList<QPointer<QWidget>>& holding = frm.equipmentDialogs().HoldingMainWindow;
        if (!holding.contains(dialog))
            holding.append(dialog);
        dialog->OnClose = [&frm, &holding, dialog] {
            holding.removeAll(dialog);
            holding.removeAll(nullptr); // deleted without a close
            if (holding.isEmpty()) {
                frm.EnableMainWindows(true);
                // The equipment dialog still open keeps the console disabled.
                if (frm.equipmentDialogs().Form2 && frm.equipmentDialogs().Form2->isVisible())
                    enableConsole(frm, false);
            }
        };
        if (disables == Disables::MainWindows)
            frm.EnableMainWindows(false);
    } else {
        dialog->OnClose = nullptr;
    }
    dialog->show();
    return dialog;
}

// A launch of a dialog made anew by `make`, `opened` run on it once shown.
// The slot's dialog whose handler still serves the window (a wait on the
// device link, a box) is let go of first: closed, its handler ends where it
// stands, and the launch is made once that handler has returned.
template <class D>
void launch(TFrmMain& frm, QPointer<D>& slot, std::function<D*()> make, Disables disables = Disables::Nothing,
            std::function<void(D&)> opened = {}) {
    if (slot && slot->HandlerRunning()) {
        letGo(frm, *slot, [w = QPointer<TFrmMain>(&frm), &slot, make, disables, opened] {
            if (w)
                w->Guarded([&] { launch(*w, slot, make, disables, opened); });
        });
        return;
    }
    D* dialog = open(frm, slot, make(), disables);
    if (opened)
        opened(*dialog);
}

} // namespace

void TFrmMain::EnableMainWindows(bool on) {
    setEnabled(on);
    enableConsole(*this, on);
}

void TFrmMain::ShowEquipmentDialog(const QString& caption) {
    launch<TForm2>(
        *this, m_dialogs->Form2, [this, caption, mode = EquipmentDialogMode] { return new TForm2(*this, caption, mode); },
        Disables::Console);
}

void TFrmMain::ShowAddTypeDialog() {
    launch<TForm11>(*this, m_dialogs->Form11, [this] { return new TForm11(*this); }, Disables::MainWindows);
}

void TFrmMain::ShowMacSettingDialog() {
    launch<TForm4>(
        *this, m_dialogs->Form4,
        [this, device = SelectedNodeText(), kind = DeviceTypeCode] { return new TForm4(*this, device, kind); },
        Disables::Nothing, [](TForm4& d) { d.FormCreate(); });
}

void TFrmMain::ShowSystemSettingDialog() {
    launch<TForm18>(
        *this, m_dialogs->Form18,
        [this, device = SelectedNodeText(), kind = DeviceTypeCode] { return new TForm18(*this, device, kind); },
        Disables::Nothing, [](TForm18& d) { d.FormShow(); });
}

void TFrmMain::ShowPidDialog() {
    launch<TForm6>(*this, m_dialogs->Form6, [this] { return new TForm6(*this); }, Disables::Nothing,
                   [](TForm6& d) { d.setGeometry(408, 237, 331, 292); });
}

void TFrmMain::ShowPidPassDialog(int six) {
    launch<TForm13>(
        *this, m_dialogs->Form13,
        [this, six] {
            auto* d = new TForm13(*this);
            d->Mode = six == 1 ? 1 : 2;
            for (int c = 1; c <= (six == 1 ? 6 : 7); ++c)
                d->Edit1->Items.Add(QString::number(c));
            return d;
        },
        Disables::Nothing, [](TForm13& d) { d.setGeometry(408, 237, 331, 292); });
}

void TFrmMain::ShowAddPidToPmtDialog(const QString& text, int kind) {
    TForm15* d = m_dialogs->Form15 ? m_dialogs->Form15.data() : new TForm15(*this);
    d->StaticText2->setText(text);
    d->FormShow();
    static const char* const types[] = {"MPEG-1 Video", "MPEG-1 Audio", "Private Section"};
    const bool defined = kind >= 1 && kind <= 3;
    if (defined) {
        d->s1->SetChecked(true);
        d->ComboBox1->setEnabled(true);
        d->ComboBox1->SetItemIndex(d->ComboBox1->Items.IndexOf(QString::fromLatin1(types[kind - 1])));
        d->Edit2->setEnabled(false);
    } else {
        d->s3->SetChecked(true);
    }
    open(*this, m_dialogs->Form15, d, Disables::MainWindows)->setGeometry(425, 251, 403, 378);
}

void TFrmMain::ShowProgramAcDialog(int n) {
    ProgramAcPosition = n;
    TForm16* d = m_dialogs->Form16 ? m_dialogs->Form16.data() : new TForm16(*this, Chinese());
    d->ProgramPos = n;
    d->OnProgramListChanged = [this] { scrConsole().FillProgramAcList(); };
    // The shown multiplexer's programs, as the list it was opened from.
    const QString device = DeviceSection();
    TMyIniFile& ini = OpenSettings();
    const int channel = GetField(ini.ReadString(device, QStringLiteral("o_i_td"), QString()), QLatin1Char(','), n).toInt();
    const int program = GetField(ini.ReadString(device, QStringLiteral("o_i_pg"), QString()), QLatin1Char(','), n).toInt();
    auto item = [&](const char* key) {
        const QString entry = GetField(ini.ReadString(device, QString::fromLatin1(key), QString()), QLatin1Char('\\'), channel + 1);
        return GetField(entry, QLatin1Char(','), program + 1);
    };
    const QString number = item("O_Pro_No");
    d->name->setText(item("N_Pro_Name"));
    scrConsole().FillAcAssocCombos(*d);
    const auto& switches = devPages().scramblerMuxPage().CaSwitches;
    for (int ca = 0; ca < 4; ++ca) {
        const bool on = switches[ca] && switches[ca]->ItemIndex() == 0; // "ON"
        d->ac[ca]->setEnabled(on);
        d->ecm[ca]->setEnabled(on);
        for (int field : {1, 2}) {
            plat::TComboBox* box = field == 1 ? d->ac[ca] : d->ecm[ca];
            box->SetText(scrConsole().GetProgramCaField(ca + 1, channel + 1, field, number));
        }
    }
    open(*this, m_dialogs->Form16, d);
}

// Both entry dialogs start from the two-output multiplexer's network id:
// the pages share one set of NIT keys.
void TFrmMain::ShowMuxNitEditDialog(int satellite) {
    launch<TForm8>(*this, m_dialogs->Form8, [this] { return new TForm8(*this); }, Disables::Nothing,
                   [this, satellite](TForm8& d) {
                       d.setGeometry(367, 212, 342, 314);
                       d.Prepare(satellite == 1, twoMux().net_id->Text());
                       d.PageTarget = [this] { return twoMux().NitTarget(); };
                   });
}

void TFrmMain::ShowDemodNitEditDialog(int satellite) {
    launch<TForm12>(*this, m_dialogs->Form12, [this] { return new TForm12(*this); }, Disables::Nothing,
                    [this, satellite](TForm12& d) {
                        d.setGeometry(367, 212, 342, 314);
                        d.Prepare(satellite == 1, twoMux().net_id->Text());
                        d.PageTarget = [this, p = &d] { return demod().NitTarget(p->PageVariant); };
                    });
}

void TFrmMain::MAC1Click() {
    // The turn comes before the password, so it is asked once: an exchange
    // that has the link, or the time-table sender that has the multiplexer,
    // lets the item wait (nothing asked or said) and run when it lets go.
    const BusyHold link(DeviceBusy, [this] { MAC1Click(); }, QStringLiteral("MAC1Click"));
    if (!link.held() || !twoMux().TakeTwoMuxBusy([this] { MAC1Click(); }, QStringLiteral("MAC1Click")))
        return;
    struct Release {
        TFrmMain& f;
        ~Release() { f.ReleaseTwoMuxBusy(); }
    } release{*this};
    if (!AskMaintenancePassword(QStringLiteral("Please input password：    ")))
        return;
    // A command of the tree's menu: for the selected node.
    const QString device = SelectedNodeText();
    WorkOn(device);
    if (ConnectTcpDevice(device) != 0)
        return;
    IdTCPClient.write(QByteArray("\x01\x02\x00\x0A\x03\x38\x00\x06", 8));
    // Plain reads on the link's read time-out: a reply that does not come
    // whole raises and ends the item, with nothing said and no dialog over
    // a MAC the device never gave.
    if (IdTCPClient.read(4) != QByteArray("\x01\x06\x00\x00", 4)) {
        Say(QStringLiteral("MAC address Revising failed!"), QStringLiteral("MAC address Revising failed!"));
        return;
    }
    const QByteArray mac = IdTCPClient.read(14).mid(8, 6);
    launch<TForm9>(*this, m_dialogs->Form9, [this, device] { return new TForm9(*this, device); }, Disables::Nothing,
                   [mac](TForm9& d) { d.ShowMac(mac); });
}
