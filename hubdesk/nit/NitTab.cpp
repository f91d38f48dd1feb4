// The NIT tab the two-output multiplexer and demodulator pages share: the
// network id and name, the cable and satellite lists and their buttons.
#include "hubdesk/nit/NitTab.h"
#include "platform/Controls.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>

namespace nitedit {

// Only creates and places the controls; the caller connects them through the returned pointers.
// They are made without a parent and get one from the layouts once tab belongs to a widget, which
// then owns them.
NitTab BuildNitTab(QBoxLayout* tab, const NitTabNames& n) {
    NitTab t;
    // Hands the control back with its own type, so it can be created, named and assigned in one
    // expression.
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
    // Both lists are flat tables, so the space for expand marks is turned off. Captions become
    // columns in the order given.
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
    // Each list spans the four columns that the two labels and edits take up in row 0.
    grid->addWidget(t.qam, 1, 0, 1, 4);
    grid->addWidget(t.qpsk, 2, 0, 1, 4);
    auto* buttons = new QHBoxLayout;
    // Adds to the row at once, so the order of the calls below is the order from left to right.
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
    // Takes up the spare width, which keeps the buttons together at the left.
    buttons->addStretch(1);
    grid->addLayout(buttons, 3, 0, 1, 4);
    tab->addLayout(grid);
    return t;
}

} // namespace nitedit
