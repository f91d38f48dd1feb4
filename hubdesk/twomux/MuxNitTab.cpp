// The "NIT Parameters" tab: the NIT entries of the chosen output, kept in
// [system] and shared with the demodulator pages, added and edited through
// the entry dialog.
#include "hubdesk/Hubdesk.h"
#include "hubdesk/mainwin/EquipmentDialogs.h"
#include "hubdesk/nitstore/NitEditDialogs.h"
#include "hubdesk/nitstore/NitTab.h"
#include "hubdesk/twomux/TwoOutputMux.h"

#include <QBoxLayout>

void TwoOutputMux::BuildNitTab(QBoxLayout* tab) {
    auto* outputs = new QHBoxLayout;
    td1 = Named(new plat::TRadioButton(QStringLiteral("CH1")), "td1");
    Radiobutton9 = Named(new plat::TRadioButton(QStringLiteral("CH2")), "Radiobutton9");
    outputs->addWidget(td1);
    outputs->addWidget(Radiobutton9);
    outputs->addStretch(1);
    tab->addLayout(outputs);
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
    auto on = [this](auto* control, void (TwoOutputMux::*handler)()) {
        control->OnClick = [this, handler] { frm.Guarded([this, handler] { (this->*handler)(); }); };
    };
    on(td1, &TwoOutputMux::td1Click);
    on(Radiobutton9, &TwoOutputMux::Radiobutton9Click);
    on(BitBtn19, &TwoOutputMux::Button28Click);
    on(BitBtn23, &TwoOutputMux::Button32Click);
    on(BitBtn20, &TwoOutputMux::Button29Click);
    on(ListView3, &TwoOutputMux::ListView3Click);
    on(ListView4, &TwoOutputMux::ListView4Click);
}

nitedit::NitEditTarget TwoOutputMux::NitTarget() const {
    return {net_id, net_name, ListView3, ListView4, td1->Checked() ? 1 : 2};
}

void TwoOutputMux::ShowNitEntries() {
    TMyIniFile ini(frm.SettingsPath);
    nitedit::RefillNitLists(ini, NitTarget());
}

void TwoOutputMux::EnterNitTab() {
    frm.Nit1->setVisible(true);
    frm.Nit2->setVisible(true);
    td1->SetChecked(true); // its click refills the lists
    TMyIniFile ini(frm.SettingsPath);
    pgver->SetText(ini.ReadString(QStringLiteral("system"), QStringLiteral("pgver"), QString()));
    frm.mux_t->SetText(ini.ReadString(QStringLiteral("system"), QStringLiteral("time_difference"), QStringLiteral("0")));
    net_id->SetText(ini.ReadString(QStringLiteral("system"), QStringLiteral("net_id"), QString()));
    net_name->SetText(ini.ReadString(QStringLiteral("system"), QStringLiteral("net_name"), QString()));
    ShowNitEntries();
}

void TwoOutputMux::td1Click() {
    ShowNitEntries();
}

void TwoOutputMux::Radiobutton9Click() {
    ShowNitEntries();
}

void TwoOutputMux::Button28Click() {
    shell().ShowMuxNitEditDialog(0);
    if (TForm8* d = frm.equipmentDialogs().Form8)
        d->Mode = 1;
}

void TwoOutputMux::Button32Click() {
    shell().ShowMuxNitEditDialog(1);
    if (TForm8* d = frm.equipmentDialogs().Form8)
        d->Mode = 1;
}

void TwoOutputMux::Button29Click() {
    plat::TListItem* qamRow = ListView3->Selected();
    plat::TListItem* row = qamRow ? qamRow : ListView4->Selected();
    if (!row) {
        ShowPlain(QStringLiteral("Please choose PID needing to be modify PID!"));
        return;
    }
    shell().ShowMuxNitEditDialog(qamRow ? 0 : 1);
    if (TForm8* d = frm.equipmentDialogs().Form8) {
        d->Mode = 2;
        d->FillFromRow(row);
    }
}

void TwoOutputMux::ListView3Click() {
    if (ListView3->Selected())
        ListView4->SetSelected(nullptr);
}

void TwoOutputMux::ListView4Click() {
    if (ListView4->Selected())
        ListView3->SetSelected(nullptr);
}
