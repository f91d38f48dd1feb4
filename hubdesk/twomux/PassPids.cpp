// The two-output multiplexer's "PID" tab: the PIDs each input passes into
// the outputs outside any program (pass_pid, 12 hex digits an entry: input
// PID, PID in output 1, PID in output 2, "FFFF" not passed).
#include "hubdesk/twomux/MuxValues.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/WindowText.h"
#include "platform/Controls.h"
#include "hubdesk/twomux/TwoOutputMux.h"
#include "hubdesk/mux/PidDialogs.h"

#include <QBoxLayout>

using namespace twomux;

// Button names and handler numbers do not match: BitBtn25 runs Button23Click, and BitBtn26, 27 and
// 28 run Button24Click, Button26Click and Button27Click. Button25 is a separate button from
// BitBtn25.
void TwoOutputMux::BuildPidTab(QBoxLayout* tab) {
    ListView2 = Named(new plat::TListView, "ListView2");
    ListView2->setRootIsDecorated(false);
    ListView2->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (const char* caption : {"Input Channel", "Orginal PID", "New PID OutPut (CH1)", "New PID OutPut (CH2)"})
        ListView2->Columns.Add(QString::fromLatin1(caption), 140);
    tab->addWidget(ListView2);
    auto* buttons = new QHBoxLayout;
    BitBtn25 = Named(new plat::TButton(QStringLiteral("Add")), "BitBtn25");
    frm.text.Lang.add(QStringLiteral("TwoMuxPidAdd"), QStringLiteral("Add"), QStringLiteral("添加"));
    frm.text.Lang.bind(BitBtn25, QStringLiteral("TwoMuxPidAdd"));
    BitBtn25->OnClick = [this] { frm.text.Guarded([this] { Button23Click(); }); };
    buttons->addWidget(BitBtn25);
    // The helper captures by reference because it is used only inside this method. The click
    // handler outlives it and so copies the member pointer.
    auto button = [&](plat::TButton*& b, const char* name, const char* caption, void (TwoOutputMux::*handler)()) {
        b = Named(new plat::TButton(QString::fromLatin1(caption)), name);
        b->OnClick = [this, handler] { frm.text.Guarded([this, handler] { (this->*handler)(); }); };
        buttons->addWidget(b);
    };
    button(BitBtn26, "BitBtn26", "Delete", &TwoOutputMux::Button24Click);
    button(BitBtn27, "BitBtn27", "Clear", &TwoOutputMux::Button26Click);
    button(BitBtn28, "BitBtn28", "Acquire", &TwoOutputMux::Button27Click);
    button(Button25, "Button25", "FreeSend", &TwoOutputMux::Button25Click);
    buttons->addStretch(1);
    tab->addLayout(buttons);
    Bar3 = Named(new plat::TProgressBar, "Bar3");
    // Sixteen steps are two tables for each of eight channels, for reading and for sending.
    // StepBar returns to zero on a step beyond that.
    Bar3->SetMax(16);
    tab->addWidget(Bar3);
}

// Turns each stored item back into a row. Button24Click rebuilds the item from these cells, so
// their order and the blank for "FFFF" must stay as they are.
void TwoOutputMux::ShowPassPids() {
    ListView2->Items.Clear();
    const QString passPids = ReadMuxValue(QStringLiteral("pass_pid"));
    auto shown = [](const QString& pid) { return IsPidNotPassed(pid) ? QString() : pid; };
    for (int c = 1; c <= 8; ++c) {
        const QString entry = Field(passPids, EntryEnd, c);
        // Only whole items become rows: 24 digits give two, and a shorter rest is ignored.
        for (int k = 0; 12 * k + 12 <= entry.size(); ++k) {
            plat::TListItem* row = ListView2->Items.Add();
            row->SetCaption(QString::number(c));
            row->SubItems.Add(entry.mid(12 * k, 4));
            row->SubItems.Add(shown(entry.mid(12 * k + 4, 4)));
            row->SubItems.Add(shown(entry.mid(12 * k + 8, 4)));
        }
    }
}

void TwoOutputMux::Button23Click() {
    // The window is disabled before the dialog appears. Button25Click looks for such a dialog
    // before it enables the window again.
    frm.frame.EnableMainWindows(false);
    frm.frame.ShowPidDialog();
}
