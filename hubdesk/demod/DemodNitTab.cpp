// The demodulator pages' "NIT" tab: controls, the tab's load, row
// selection, Add, Edit, Delete, Clear and Send.
#include "hubdesk/demod/Demod6Page.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/MyIniFiles.h"
#include "platform/Timer.h"
#include "hubdesk/demod/Demod7Page.h"
#include "hubdesk/demod/DemodNitTab.h"
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/demod/DemodShared.h"
#include "hubdesk/mainwin/EquipmentDialogs.h"
#include "hubdesk/twomux/MuxValues.h"
#include "hubdesk/twomux/TwoOutputMux.h"
#include "platform/Controls.h"


#include <QDebug>
#include <array>
#include <functional>


namespace {
const QString kSystem = QStringLiteral("system");
}

// A key missing from the file comes back as empty text, so a fresh settings file blanks both
// boxes. The same open file then refills the two lists, with the closing 1 naming output 1, as in
// NitTarget.
void DemodPages::LoadNitTab(const demod::NitTab& t) {
    TMyIniFile ini(frm.store.SettingsPath);
    t.netId->SetText(ini.ReadString(kSystem, QStringLiteral("net_id"), QString()));
    t.netName->SetText(ini.ReadString(kSystem, QStringLiteral("net_name"), QString()));
    nitedit::RefillNitLists(ini, {t.netId, t.netName, t.qam, t.qpsk, 1});
}

// Page 2 gives the seven-in-one tab and a different number gives the six-channel one. The result
// carries the page's own controls, so what is done through it shows on that page.
nitedit::NitEditTarget DemodPages::NitTarget(int page) const {
    const demod::NitTab& t = page == 2 ? page7().Nit : page6().Nit;
    return {t.netId, t.netName, t.qam, t.qpsk, 1};
}

// Buttons and handlers are paired by position alone: handlers[0] goes to addQam and handlers[5] to
// send. Reordering either array without the other would, for example, put Delete behind the Clear
// button. The handler is copied into the button's closure, so the caller's array may be a
// temporary.
void DemodPages::BindNitTab(const demod::NitTab& t, int page, const std::array<std::function<void()>, 6>& handlers) {
    const demod::NitTab* tab = &t; // a member of its page, which outlives the controls' events
    const std::array<plat::TButton*, 6> buttons{t.addQam, t.addQpsk, t.edit, t.remove, t.clear, t.send};
    for (std::size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->OnClick = [this, f = handlers[i]] { frm.text.Guarded(f); };
    // Only the six-channel page keeps one row selected across both lists.
    t.qam->OnClick = [this, tab, page] { frm.text.Guarded([this, tab, page] { NitRowClicked(*tab, true, page == 1); }); };
    t.qpsk->OnClick = [this, tab, page] { frm.text.Guarded([this, tab, page] { NitRowClicked(*tab, false, page == 1); }); };
}

// Runs after the click and judges by what is selected now. A click that leaves its own list
// without a selected row does not disturb the other list. Keeping one selection matters to NitEdit
// and NitDelete, which prefer the QAM row when both lists have one.
void DemodPages::NitRowClicked(const demod::NitTab& t, bool qamList, bool exclusive) {
    if (!exclusive)
        return;
    plat::TListView* other = qamList ? t.qpsk : t.qam;
    if ((qamList ? t.qam : t.qpsk)->Selected())
        other->SetSelected(nullptr);
}

// The dialog is looked up only after the call that shows it, and nothing is set if there is none.
// Mode 1 stands for a new entry and 2, in NitEdit, for a changed one; the argument 1 or 0 picks
// satellite or cable.
void DemodPages::NitAdd(bool satellite, int page) {
    frm.frame.EnableMainWindows(false);
    frm.frame.ShowDemodNitEditDialog(satellite ? 1 : 0);
    if (TForm12* d = frm.frame.equipmentDialogs().Form12) {
        d->PageVariant = page;
        d->Mode = 1;
    }
}

// The selection is checked before the main windows are disabled, so the early return leaves them
// usable. On the seven-in-one page both lists can have a selected row; the QAM row is then the one
// edited.
void DemodPages::NitEdit(const demod::NitTab& t, int page) {
    plat::TListItem* qamRow = t.qam->Selected();
    plat::TListItem* qpskRow = t.qpsk->Selected();
    if (!qamRow && !qpskRow) {
        ShowPlain(QStringLiteral("Please choose PID needing to be modify PID!"));
        return;
    }
    frm.frame.EnableMainWindows(false);
    frm.frame.ShowDemodNitEditDialog(qamRow ? 0 : 1);
    TForm12* d = frm.frame.equipmentDialogs().Form12;
    if (!d)
        return;
    d->PageVariant = page;
    d->Mode = 2;
    d->FillFromRow(qamRow ? qamRow : qpskRow);
}

// The stored entry goes first and the row last, because the row's index is what finds the entry.
// Blank ID or name boxes stop the deletion although neither value is used for it.
void DemodPages::NitDelete(const demod::NitTab& t) {
    if (t.netId->Text().isEmpty() || t.netName->Text().isEmpty()) {
        ShowPlain(QStringLiteral("ID and descriptor can＇t be Blank!"));
        return;
    }
    plat::TListItem* qamRow = t.qam->Selected();
    plat::TListItem* row = qamRow ? qamRow : t.qpsk->Selected();
    if (!row) {
        ShowPlain(QStringLiteral("Please choose node needing to be deleted!"));
        return;
    }
    // The page is told by the address of the tab, so t has to be the page's own Nit member; a copy
    // would count as the six-channel page. Stored entries are numbered from 1 and rows from 0: the
    // third row, index 2, deletes entry 3.
    nitedit::DeleteEntry(frm.store.SettingsPath, NitTarget(&t == &page7().Nit ? 2 : 1), qamRow != nullptr, row->Index() + 1);
    row->Delete();
}

// Empties the lists on the page and the stored entries together, without asking. The ID and name
// boxes keep their text.
void DemodPages::NitClear(const demod::NitTab& t) {
    t.qam->Items.Clear();
    t.qpsk->Items.Clear();
    const plat::IniBatch batch(frm.store.SettingsPath);
    TMyIniFile ini(frm.store.SettingsPath);
    // The keys are set to empty text rather than removed from the section.
    for (const QString& kind : {QStringLiteral("qam"), QStringLiteral("qpsk")})
        for (const QString& key : nitedit::EntryKeys(kind, 1))
            ini.WriteString(kSystem, key, QString());
}

// Holds the link, connects, stores the ID and name, then sends either the entries or an empty NIT.
// Failures part three ways: a socket error ends quietly, a value that is not decimal goes to the
// log, and other bad values are told to the user.
void DemodPages::NitSend(const demod::NitTab& t, bool sevenInOne) {
    frm.alarms.Timer1->SetEnabled(false);
    // The alarm poll runs again however the send ends.
    struct Restart {
        // Declared before the hold, so it is destroyed after it: the link is let go first and the
        // alarm poll starts only then. The timer is switched on whatever its state was before the
        // send.
        plat::TTimer* timer;
        ~Restart() { timer->SetEnabled(true); }
    } restart{frm.alarms.Timer1};
    // The closure repeats this same send with the same tab. It captures t by reference, so t must
    // outlive this call, as a page's member does.
    const BusyHold hold(frm.link.DeviceBusy, [this, &t, sevenInOne] { NitSend(t, sevenInOne); }, QStringLiteral("NitSend"));
    // The connection is tried only once the link is held. When either step fails, the ID and name
    // typed in the boxes are not stored.
    if (!hold.held() || frm.link.ConnectTcpDevice(frm.link.DeviceSection()) != 0)
        return;
    {
        // The inner scope ends the batch before a send routine is called. The two values stay
        // stored even if the send then fails.
        TMyIniFile ini(frm.store.SettingsPath);
        const plat::IniBatch batch(frm.store.SettingsPath);
        ini.WriteString(kSystem, QStringLiteral("net_id"), t.netId->Text());
        ini.WriteString(kSystem, QStringLiteral("net_name"), t.netName->Text());
    }
    // One row in either list is enough: no QAM rows and two QPSK rows still send a full NIT.
    const bool entries = t.qam->Items.Count() > 0 || t.qpsk->Items.Count() > 0;
    try {
        if (sevenInOne) {
            if (entries)
                SendDemod7Nit();
            else
                SendDemod7EmptyNit();
        } else if (entries) {
            if (!SendDemodNit())
                return; // the only frame was left out with its message
        } else {
            SendDemodEmptyNit();
        }
    } catch (const plat::SocketError&) {
        return; // a device that does not answer ends the send without a word
    } catch (const twomux::NotDecimalError& e) {
        qWarning().noquote() << "NIT not sent:" << e.english;
        return;
    } catch (const twomux::ValueError& e) {
        // The NIT is built before anything goes out: it was the only frame.
        frm.text.Say(e.english + QStringLiteral(" Nothing was sent."), e.chinese + QStringLiteral("未发送。"));
        return;
    }
    twomux::SayFinished(frm, true);
}

// The buttons of the six-channel page's tab.
void Demod6Page::BitBtn30Click() {
    frm.parts.demod().NitAdd(false, 1);
}
void Demod6Page::BitBtn42Click() {
    frm.parts.demod().NitAdd(true, 1);
}
void Demod6Page::BitBtn31Click() {
    frm.parts.demod().NitEdit(Nit, 1);
}
void Demod6Page::BitBtn32Click() {
    // The member itself is passed, not a copy, since NitDelete recognises the page by its address.
    frm.parts.demod().NitDelete(Nit);
}
void Demod6Page::BitBtn41Click() {
    frm.parts.demod().NitClear(Nit);
}
void Demod6Page::BitBtn43Click() {
    frm.parts.demod().NitSend(Nit, false);
}

// The same on the seven-in-one page.
void Demod7Page::BitBtn61Click() {
    // The number 2 stands for this page in the dialog's PageVariant and in NitTarget.
    frm.parts.demod().NitAdd(false, 2);
}
void Demod7Page::BitBtn65Click() {
    frm.parts.demod().NitAdd(true, 2);
}
void Demod7Page::BitBtn62Click() {
    frm.parts.demod().NitEdit(Nit, 2);
}
void Demod7Page::BitBtn63Click() {
    frm.parts.demod().NitDelete(Nit);
}
void Demod7Page::BitBtn64Click() {
    frm.parts.demod().NitClear(Nit);
}
void Demod7Page::BitBtn66Click() {
    frm.parts.demod().NitSend(Nit, true);
}
