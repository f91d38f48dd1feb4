// The "Remote Data" tab: each output's bit rate, transport_stream_id and
// original_network_id read from and set in the device, one register a button.
#include "common/HexText.h"
#include "hubdesk/twomux/MuxValues.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/DeviceKind.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <cstdint>
#include "hubdesk/twomux/TwoOutputMux.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QLabel>

#include <limits>

using namespace twomux;

namespace {

// One group box of the tab.
struct RemoteRow {
    const char* title;
    const char* prompt;
    const char* unit;
    const char* edit;
    const char* read;
    const char* set;
    // One code serves both directions: ReadRemoteValue queries with it and SetRemoteValue sends
    // its command with it.
    const char* code;
    bool rate; // Mbit/s in the box, 1/1000 Mbit/s in the register
    void (*filter)(QChar&);
    // The click handlers carry no row number of their own; each passes a fixed index on, which
    // must be this row's position in kRemoteRows.
    void (TwoOutputMux::*onRead)();
    void (TwoOutputMux::*onSet)();
};

// A row is known by its position: the edits table in BuildRemoteDataTab, RemoteEdits and the
// indices written in Button10Click to Button21Click count in this order, so a row moved here has
// to move in those places too.
const RemoteRow kRemoteRows[6] = {
    {"CH1 Bit Rate", "Output Bit Rate", "Mbps", "Edit4", "BitBtn3", "BitBtn7", "2C", true, TwoOutputMux::Edit4KeyPress,
     &TwoOutputMux::Button10Click, &TwoOutputMux::Button11Click},
    {"CH2 Bit Rate", "Output Bit Rate", "Mbps", "Edit24", "BitBtn13", "BitBtn14", "2D", true,
     TwoOutputMux::Edit24KeyPress, &TwoOutputMux::Button12Click, &TwoOutputMux::Button13Click},
    {"ts_id_1", "Transport Stream ID 0x:", "", "Edit25", "BitBtn9", "BitBtn10", "28", false,
     TwoOutputMux::Edit25KeyPress, &TwoOutputMux::Button14Click, &TwoOutputMux::Button15Click},
    {"ts_id_2", "Transport Stream ID 0x:", "", "Edit26", "BitBtn15", "BitBtn16", "29", false,
     TwoOutputMux::Edit26KeyPress, &TwoOutputMux::Button16Click, &TwoOutputMux::Button17Click},
    {"original_network_id_1", "Org_Net_ID 0x:", "", "Edit27", "BitBtn11", "BitBtn12", "2A", false,
     TwoOutputMux::Edit27KeyPress, &TwoOutputMux::Button18Click, &TwoOutputMux::Button19Click},
    {"original_network_id_2", "Org_Net_ID 0x:", "", "Edit28", "BitBtn17", "BitBtn18", "2B", false,
     TwoOutputMux::Edit28KeyPress, &TwoOutputMux::Button20Click, &TwoOutputMux::Button21Click},
};

} // namespace

void TwoOutputMux::BuildRemoteDataTab(QBoxLayout* tab) {
    // Addresses of the page's members in row order, so that one loop stores the same widget in the
    // named member and in RemoteEdits.
    plat::TEdit** edits[6] = {&Edit4, &Edit24, &Edit25, &Edit26, &Edit27, &Edit28};
    for (int r = 0; r < 6; ++r) {
        const RemoteRow& row = kRemoteRows[r];
        auto* box = new QGroupBox(QString::fromLatin1(row.title));
        auto* line = new QHBoxLayout(box);
        line->addWidget(new QLabel(QString::fromLatin1(row.prompt)));
        plat::TEdit* edit = Named(new plat::TEdit, row.edit);
        edit->OnKeyPress = row.filter;
        *edits[r] = edit;
        RemoteEdits[r] = edit;
        line->addWidget(edit);
        // The four ID rows have an empty unit and get no label for it.
        if (*row.unit)
            line->addWidget(new QLabel(QString::fromLatin1(row.unit)));
        for (bool set : {false, true}) {
            plat::TButton* b =
                Named(new plat::TButton(set ? QStringLiteral("Set") : QStringLiteral("Read")), set ? row.set : row.read);
            const auto handler = set ? row.onSet : row.onRead;
            // The handler is captured by value, since the local is gone by the time the button is
            // clicked.
            b->OnClick = [this, handler] { frm.text.Guarded([this, handler] { (this->*handler)(); }); };
            line->addWidget(b);
        }
        tab->addWidget(box);
    }
}

// Needs a leaf node as well as the matching type code; with nothing selected the null test answers
// false before the node is used.
bool TwoOutputMux::RemoteDeviceSelected() const {
    plat::TTreeNode* node = frm.tree.TreeView1->Selected();
    return node && !node->HasChildren() && frm.tree.DeviceTypeCode == DeviceKind::TwoOutputMux;
}

// r indexes kRemoteRows and RemoteEdits unchecked, so it must be 0 to 5. A failed connection or a
// refused query leaves the box's text alone.
void TwoOutputMux::ReadRemoteValue(int r) {
    if (!RemoteDeviceSelected())
        return;
    const RemoteRow& row = kRemoteRows[r];
    plat::TEdit* edit = RemoteEdits[r];
    // The retry captures r by value, as it may run after this call has returned, and it starts
    // from the device check again. The row number in the key keeps a waiting read of one row from
    // being replaced by that of another.
    RunPageExchange({}, [&] {
        if (frm.link.ConnectTcpDevice(Section()) != 0)
            return;
        QString text;
        if (!TryMuxQuery(QString::fromLatin1(row.code), 0, text))
            return;
        bool ok = false;
        const qint64 v = text.toLongLong(&ok, 10);
        // A reply that is no number leaves the box as it was.
        if (!ok)
            return;
        // The division drops the fraction: a register value of 38015 shows as 38. An ID arrives as
        // decimal text and is shown in hexadecimal, so 4097 becomes 1001.
        edit->setText(row.rate ? QString::number(v / 1000) : Hex4(unsigned(v)));
    }, [this, r] { ReadRemoteValue(r); }, QStringLiteral("ReadRemoteValue") + QString::number(r));
}

// Turns the box's text into the register's number first and opens the exchange only for a number
// that passed. A retry runs the whole method again, so it sends what the box holds at that time.
void TwoOutputMux::SetRemoteValue(int r) {
    if (!RemoteDeviceSelected())
        return;
    const RemoteRow& row = kRemoteRows[r];
    const QString text = RemoteEdits[r]->text();
    if (text.isEmpty())
        return;
    // Checked before the link is touched: what cannot go out whole goes not at all.
    int number = 0;
    if (row.rate) {
        bool ok = false;
        const qint64 v = text.toLongLong(&ok, 10);
        // A text that is no decimal number (the box takes hex digits) goes
        // nowhere, without a word.
        if (!ok)
            return;
        // The largest rate whose product with 1000 still fits 32 bits: 2147483647 / 1000 gives
        // 2147483, which goes out as 2147483000, while 2147484 would overflow.
        const qint64 top = std::numeric_limits<int32_t>::max() / 1000;
        if (v < 0 || v > top) {
            frm.text.Say(QStringLiteral("The bit rate must be a whole number of Mbit/s from 0 to %1!").arg(top),
                    QStringLiteral("码率必须是0到%1之间的整数(Mbps)！").arg(top));
            return;
        }
        number = int(v * 1000);
    } else {
        const std::optional<quint32> v = text.isEmpty() ? 0 : hd::ParseHexWord(text);
        // The parser can return more than 16 bits, so the range is tested apart from the format.
        if (!v || *v > 0xFFFF) {
            frm.text.Say(QStringLiteral("The value must be a hexadecimal number from 0 to FFFF!"),
                    QStringLiteral("数值必须是0到FFFF之间的十六进制数！"));
            return;
        }
        number = int(*v);
    }
    RunPageExchange({}, [&] {
        if (frm.link.ConnectTcpDevice(Section()) != 0)
            return;
        MuxCommand(QString::fromLatin1(row.code), number);
    }, [this, r] { SetRemoteValue(r); }, QStringLiteral("SetRemoteValue") + QString::number(r));
}

// From here on the handlers come in pairs, Read then Set, one pair for each row: Button10Click and
// Button11Click use row 0, Button20Click and Button21Click row 5.
void TwoOutputMux::Button10Click() {
    ReadRemoteValue(0);
}
void TwoOutputMux::Button11Click() {
    SetRemoteValue(0);
}
void TwoOutputMux::Button12Click() {
    ReadRemoteValue(1);
}
void TwoOutputMux::Button13Click() {
    SetRemoteValue(1);
}
void TwoOutputMux::Button14Click() {
    ReadRemoteValue(2);
}
void TwoOutputMux::Button15Click() {
    SetRemoteValue(2);
}
void TwoOutputMux::Button16Click() {
    ReadRemoteValue(3);
}
void TwoOutputMux::Button17Click() {
    SetRemoteValue(3);
}
void TwoOutputMux::Button18Click() {
    ReadRemoteValue(4);
}
void TwoOutputMux::Button19Click() {
    SetRemoteValue(4);
}
void TwoOutputMux::Button20Click() {
    ReadRemoteValue(5);
}
void TwoOutputMux::Button21Click() {
    SetRemoteValue(5);
}
