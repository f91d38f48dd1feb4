// The demodulator pages' "NIT" tab: controls, the tab's load, row
// selection, Add, Edit, Delete, Clear and Send.
#include "hubdesk/demod/DemodNitTab.h"
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/demod/DemodShared.h"
#include "hubdesk/mainwin/EquipmentDialogs.h"
#include "hubdesk/mainwin/PageHost.h"
#include "platform/Controls.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>

#include <functional>

namespace demod {

QStringList NitEntryKeys(const QString& kind) {
    QStringList keys;
    for (const char* field : {"ts_id", "net_id", "rf", "symbol_rate", "parameter"})
        keys << kind + QLatin1Char('_') + QString::fromLatin1(field) + QStringLiteral("_1");
    return keys;
}

NitTab BuildNitTab(QBoxLayout* tab, const NitTabNames& n) {
    NitTab t;
    auto named = [](auto* control, const char* name) {
        control->setObjectName(QString::fromLatin1(name));
        return control;
    };
    auto* grid = new QGridLayout;
    t.netId = named(new plat::TEdit, n.netId);
    t.netId->SetText(QStringLiteral("1"));
    t.netName = named(new plat::TEdit, n.netName);
    t.netName->SetText(QStringLiteral("DTV"));
    grid->addWidget(new QLabel(QStringLiteral("Net_ID:")), 0, 0);
    grid->addWidget(t.netId, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Descriptor:")), 0, 2);
    grid->addWidget(t.netName, 0, 3);
    auto list = [&](const char* name, const QStringList& captions) {
        auto* v = named(new plat::TListView, name);
        v->setRootIsDecorated(false);
        for (const QString& c : captions)
            v->Columns.Add(c, 120);
        return v;
    };
    t.qam = list(n.qam, {"   TS_ID", "   Org_Net_ID", "RF Output Frequency(Mhz)", "QAM Output Symbol_Rate(Mbaud)",
                         "QAM Parameters"});
    t.qpsk = list(n.qpsk, {"   TS_ID", "   Org_Net_ID", "RFOutput Frequency(GHz)", "QPSK Output Symbol_Rate(Mbaud)",
                           "QPSK Polarize Mode"});
    grid->addWidget(t.qam, 1, 0, 1, 4);
    grid->addWidget(t.qpsk, 2, 0, 1, 4);
    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name, const char* caption) {
        auto* b = named(new plat::TButton(QString::fromLatin1(caption)), name);
        buttons->addWidget(b);
        return b;
    };
    t.addQam = button(n.addQam, "Add");
    t.addQpsk = button(n.addQpsk, "Add");
    t.edit = button(n.edit, "Edit");
    t.remove = button(n.remove, "Delete");
    t.clear = button(n.clear, "Clear");
    t.send = button(n.send, "Send");
    buttons->addStretch(1);
    grid->addLayout(buttons, 3, 0, 1, 4);
    tab->addLayout(grid);
    return t;
}

} // namespace demod

namespace {
const QString kSystem = QStringLiteral("system");
}

void DemodPages::LoadNitTab(const demod::NitTab& t) {
    TMyIniFile ini(frm.SettingsPath);
    t.netId->SetText(ini.ReadString(kSystem, QStringLiteral("net_id"), QString()));
    t.netName->SetText(ini.ReadString(kSystem, QStringLiteral("net_name"), QString()));
    for (const auto& [view, kind] : {std::pair{t.qam, QStringLiteral("qam")}, std::pair{t.qpsk, QStringLiteral("qpsk")}}) {
        view->Items.Clear();
        QList<QStringList> columns;
        for (const QString& key : demod::NitEntryKeys(kind))
            columns << ini.ReadString(kSystem, key, QString()).split(QLatin1Char(','));
        const int rows = int(columns[0].size()) - 1; // items end with ","
        for (int r = 0; r < rows; ++r) {
            plat::TListItem* row = view->Items.Add();
            row->SetCaption(columns[0].value(r));
            for (int k = 1; k < 5; ++k)
                row->SubItems.Add(columns[k].value(r));
        }
    }
}

void DemodPages::BindNitTab(const demod::NitTab& t, int page) {
    const demod::NitTab* tab = &t; // a member of its page, which outlives the controls' events
    auto on = [this](plat::TButton* b, std::function<void()> f) {
        b->OnClick = [this, f] { frm.Guarded(f); };
    };
    on(t.addQam, [this, page] { NitAdd(false, page); });
    on(t.addQpsk, [this, page] { NitAdd(true, page); });
    on(t.edit, [this, tab, page] { NitEdit(*tab, page); });
    on(t.remove, [this, tab] { NitDelete(*tab); });
    on(t.clear, [this, tab] { NitClear(*tab); });
    on(t.send, [this, tab, page] { NitSend(*tab, page == 2); });
    // Only the six-channel page keeps one row selected across both lists.
    t.qam->OnClick = [this, tab, page] { frm.Guarded([this, tab, page] { NitRowClicked(*tab, true, page == 1); }); };
    t.qpsk->OnClick = [this, tab, page] { frm.Guarded([this, tab, page] { NitRowClicked(*tab, false, page == 1); }); };
}

void DemodPages::NitRowClicked(const demod::NitTab& t, bool qamList, bool exclusive) {
    if (!exclusive)
        return;
    plat::TListView* other = qamList ? t.qpsk : t.qam;
    if ((qamList ? t.qam : t.qpsk)->Selected())
        other->SetSelected(nullptr);
}

void DemodPages::NitAdd(bool satellite, int page) {
    frm.ShowDemodNitEditDialog(satellite ? 1 : 0, QString());
    if (TForm12* d = frm.equipmentDialogs().Form12)
        d->setProperty("demodPage", page);
}

void DemodPages::NitEdit(const demod::NitTab& t, int page) {
    plat::TListItem* qamRow = t.qam->Selected();
    plat::TListItem* qpskRow = t.qpsk->Selected();
    if (!qamRow && !qpskRow) {
        frm.Say(QStringLiteral("Please choose PID needing to be modify PID!"),
                QStringLiteral("Please choose PID needing to be modify PID!"));
        return;
    }
    plat::TListItem* row = qamRow ? qamRow : qpskRow;
    frm.ShowDemodNitEditDialog(qamRow ? 0 : 1, row->SubItems.Strings(0));
    TForm12* d = frm.equipmentDialogs().Form12;
    if (!d)
        return;
    d->setProperty("demodPage", page);
    d->Edit2->SetText(row->SubItems.Strings(0));
    d->Edit3->SetText(row->SubItems.Strings(1));
    d->Edit4->SetText(row->SubItems.Strings(2));
    const QString mode = row->SubItems.Strings(3);
    static const QStringList qam{"16QAM", "32QAM", "64QAM", "128QAM", "256QAM"};
    static const QStringList polEn{"linearity-plane", "linearity-plumb", "repetition_left", "repetition_right"};
    static const QStringList polCn{"线性-水平", "线性-垂直", "环型-左半圆", "环型-右半圆"};
    const int index = qamRow ? int(qam.indexOf(mode)) : std::max(int(polEn.indexOf(mode)), int(polCn.indexOf(mode)));
    if (index >= 0)
        d->ComboBox1->SetItemIndex(index);
}

void DemodPages::NitDelete(const demod::NitTab& t) {
    if (t.netId->Text().isEmpty() || t.netName->Text().isEmpty()) {
        frm.Say(QStringLiteral("ID and descriptor can＇t be Blank!"), QStringLiteral("ID and descriptor can＇t be Blank!"));
        return;
    }
    plat::TListItem* qamRow = t.qam->Selected();
    plat::TListItem* row = qamRow ? qamRow : t.qpsk->Selected();
    if (!row) {
        frm.Say(QStringLiteral("Please choose node needing to be deleted!"),
                QStringLiteral("Please choose node needing to be deleted!"));
        return;
    }
    {
        const plat::IniBatch batch(frm.SettingsPath);
        TMyIniFile ini(frm.SettingsPath);
        ini.WriteString(kSystem, QStringLiteral("net_id"), t.netId->Text());
        ini.WriteString(kSystem, QStringLiteral("net_name"), t.netName->Text());
        for (const QString& key : demod::NitEntryKeys(qamRow ? QStringLiteral("qam") : QStringLiteral("qpsk")))
            ini.WriteString(kSystem, key,
                            SettingsStore::DeleteListField(ini.ReadString(kSystem, key, QString()), row->Index() + 1));
    }
    row->Delete();
    TMyIniFile ini(frm.SettingsPath);
    t.netId->SetText(ini.ReadString(kSystem, QStringLiteral("net_id"), QStringLiteral("1")));
    t.netName->SetText(ini.ReadString(kSystem, QStringLiteral("net_name"), QStringLiteral("DTV")));
}

void DemodPages::NitClear(const demod::NitTab& t) {
    t.qam->Items.Clear();
    t.qpsk->Items.Clear();
    const plat::IniBatch batch(frm.SettingsPath);
    TMyIniFile ini(frm.SettingsPath);
    for (const QString& kind : {QStringLiteral("qam"), QStringLiteral("qpsk")})
        for (const QString& key : demod::NitEntryKeys(kind))
            ini.WriteString(kSystem, key, QString());
}

void DemodPages::NitSend(const demod::NitTab& t, bool sevenInOne) {
    frm.Timer1->SetEnabled(false);
    // The alarm poll runs again however the send ends.
    struct Restart {
        plat::TTimer* timer;
        ~Restart() { timer->SetEnabled(true); }
    } restart{frm.Timer1};
    const BusyHold hold(frm.DeviceBusy);
    if (!hold.held() || frm.ConnectTcpDevice(frm.SelectedNodeText()) != 0)
        return;
    {
        TMyIniFile ini(frm.SettingsPath);
        const plat::IniBatch batch(frm.SettingsPath);
        ini.WriteString(kSystem, QStringLiteral("net_id"), t.netId->Text());
        ini.WriteString(kSystem, QStringLiteral("net_name"), t.netName->Text());
    }
    const bool entries = t.qam->Items.Count() > 0 || t.qpsk->Items.Count() > 0;
    try {
        if (sevenInOne) {
            if (entries)
                SendDemod7Nit();
            else
                SendDemod7EmptyNit();
        } else if (entries) {
            if (!SendDemodNit())
                return; // refused with its message
        } else {
            SendDemodEmptyNit();
        }
    } catch (const plat::SocketError&) {
        demod::SayFinished(frm, false);
        return;
    }
    demod::SayFinished(frm, true);
}
