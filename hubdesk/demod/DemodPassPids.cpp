// The "PID" tabs of the six-channel and seven-in-one demodulator pages: the
// PIDs each input channel passes to the output outside any program
// (pass_pid, 8 hex digits an entry: old PID, new PID).
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "platform/Controls.h"
#include "hubdesk/demod/DemodText.h"
#include "hubdesk/mux/MuxPrograms.h"

#include <QBoxLayout>

// The list and button go back through the reference parameters, so the caller's members are set on
// return. The channel count is captured by value and decides which page's "Add" runs.
void DemodPages::BuildPidTab(QBoxLayout* tab, plat::TListView*& list, const char* listName, plat::TButton*& add,
                             const char* addName, int channels) {
    list = Named(new plat::TListView, listName);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (const char* caption : {"  Input Channel", "  Old PID", "  New PID"})
        list->Columns.Add(QString::fromLatin1(caption), 120);
    tab->addWidget(list);
    auto* buttons = new QHBoxLayout;
    add = Named(new plat::TButton, addName);
    // This routine runs once for each of two pages; the second run finds the caption already
    // registered and only binds to it.
    if (!frm.text.Lang.has(QStringLiteral("DemodPidAdd")))
        frm.text.Lang.add(QStringLiteral("DemodPidAdd"), QStringLiteral("Add"), QStringLiteral("添加"));
    frm.text.Lang.bind(add, QStringLiteral("DemodPidAdd"));
    add->OnClick = [this, channels] { frm.text.Guarded([this, channels] { channels == 6 ? BitBtn44Click() : BitBtn67Click(); }); };
    buttons->addWidget(add);
    buttons->addStretch(1);
    tab->addLayout(buttons);
}

// Rebuilds the rows from the stored text, so a selection in the list is lost. With
// "0100020001010201" as group 2, channel 2 gets two rows: 0100 to 0200 and 0101 to 0201.
void DemodPages::ShowPassPids(int channels) {
    plat::TListView* list = channels == 6 ? ListView261 : ListView271;
    list->Items.Clear();
    const QString passPids = frm.parts.mux().ReadValue(QStringLiteral("pass_pid"));
    for (int c = 1; c <= channels; ++c) {
        const QString group = SettingsStore::GetField(passPids, u'\\', c);
        // The bound admits only whole entries: 16 digits give two rows, and 12 digits give one
        // with the last four left out.
        for (int k = 0; 8 * k + 8 <= group.size(); ++k) {
            plat::TListItem* row = list->Items.Add();
            row->SetCaption(QString::number(c));
            row->SubItems.Add(group.mid(8 * k, 4));
            row->SubItems.Add(group.mid(8 * k + 4, 4));
        }
    }
}

void DemodPages::BitBtn44Click() {
    frm.frame.EnableMainWindows(false);
    frm.frame.ShowPidPassDialog(1);
}

void DemodPages::BitBtn67Click() {
    frm.frame.EnableMainWindows(false);
    frm.frame.ShowPidPassDialog(2);
}

// Finds the entry by its channel and PID texts, not by the row's place in the list. The first
// match alone is cut out, so a duplicate in the group survives. The row goes even when the stored
// group no longer holds the entry.
void DemodPages::DeletePassPid(plat::TListView* list) {
    plat::TListItem* row = list->Selected();
    if (!row)
        return;
    bool ok = false;
    const int n = row->Caption().toInt(&ok);
    // A caption that is no channel number ends the call with settings and list untouched.
    if (!ok || n < 1)
        return;
    const QString newPid = row->SubItems.Strings(1);
    const QString entry = row->SubItems.Strings(0) + newPid;
    MuxPrograms& mux = frm.parts.mux();
    {
        const plat::IniBatch batch(frm.store.SettingsPath);
        const QString pass = mux.ReadValue(QStringLiteral("pass_pid"));
        QString group = demod::Entry(pass, n);
        // Stepping by eight digits keeps the comparison on entry borders. In "0001000200030004" a
        // plain search for "00020003" would hit the middle of two entries; this loop does not.
        for (int k = 0; 8 * k + 8 <= group.size(); ++k)
            if (group.mid(8 * k, 8) == entry) {
                group.remove(8 * k, 8);
                break;
            }
        mux.WriteValue(QStringLiteral("pass_pid"), demod::WithEntry(pass, n, group));
        if (!newPid.isEmpty())
            mux.RemoveOutputPid(n, newPid);
    }
    row->Delete();
}

// The stored list is read before it is emptied, because it tells which new PIDs must leave the
// output lists. It is the stored text that counts here, not the rows on show.
void DemodPages::ClearPassPids(plat::TListView* list, int channels) {
    MuxPrograms& mux = frm.parts.mux();
    {
        const plat::IniBatch batch(frm.store.SettingsPath);
        const QString pass = mux.ReadValue(QStringLiteral("pass_pid"));
        for (int c = 1; c <= channels; ++c) {
            const QString group = demod::Entry(pass, c);
            for (int k = 0; 8 * k + 8 <= group.size(); ++k)
                mux.RemoveOutputPid(c, group.mid(8 * k + 4, 4));
        }
        // One backslash per channel keeps an empty group in place for each, the same form
        // ResetDemodProgramKeys writes.
        mux.WriteValue(QStringLiteral("pass_pid"), QString(channels, QLatin1Char('\\')));
    }
    list->Items.Clear();
}
