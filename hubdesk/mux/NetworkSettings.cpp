// "TS over IP" of the low-rate encoder and scrambling multiplexer pages: the
// stream's own address and its destination, collected into the network
// settings text that the device's frame sender takes.
#include "common/HexText.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "platform/Controls.h"
#include "common/IPEdit.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "platform/MaskEdit.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QGroupBox>

namespace {

// Each "A" demands a letter or digit, and the "1" keeps the dashes in the box's text. The mask
// also lets letters past F through, so NetSettingsText still tests what was typed.
const QString kMacMask = QStringLiteral("AA-AA-AA-AA-AA-AA;1;_");

} // namespace

// Makes the same seven boxes twice, once for each page, and resets each set before it is shown.
// The scrambler's set goes into tab 6, so that page's tabs must exist by now.
void MuxPrograms::BuildNetworkSettingsControls() {
    auto build = [this](NetworkBoxes& b, const char* prefix, int first) {
        // Object names run on from the prefix: "g4" with first = 1 gives "g41" to "g47", and "scs"
        // gives "scs1" to "scs7", which the check box "scs8" continues.
        auto name = [&](int n) { return QString::fromLatin1(prefix) + QString::number(first + n); };
        auto ip = [&](int n) {
            auto* e = new TIPEdit;
            e->setObjectName(name(n));
            return e;
        };
        auto mac = [&](int n) {
            auto* e = new plat::TMaskEdit;
            e->setObjectName(name(n));
            e->SetEditMask(kMacMask);
            return e;
        };
        b.ip = ip(0);
        b.mask = ip(1);
        b.gateway = ip(2);
        b.streamMac = mac(3);
        // The stream's own MAC is for display only; its text comes from the reset or from
        // FillNetworkBoxes.
        b.streamMac->setEnabled(false);
        b.destination = ip(4);
        b.port = new plat::TEdit;
        b.port->setObjectName(name(5));
        b.targetMac = mac(6);
        // Writes to all seven boxes, so it has to wait until the last of them is created.
        ResetNetworkBoxes(b);
        auto* group = new QGroupBox(QStringLiteral("TS over IP"));
        auto* form = new QFormLayout(group);
        form->addRow(QStringLiteral("Stream IP"), b.ip);
        form->addRow(QStringLiteral("Stream Netmask"), b.mask);
        form->addRow(QStringLiteral("Stream Gateway"), b.gateway);
        form->addRow(QStringLiteral("Stream Mac Address"), b.streamMac);
        form->addRow(QStringLiteral("Destination IP"), b.destination);
        form->addRow(QStringLiteral("Destination UDP Port"), b.port);
        form->addRow(QStringLiteral("Target Mac Address"), b.targetMac);
        return group;
    };
    QGroupBox* encoder = build(EncoderNet, "g4", 1);
    frm.frame.PageLayout(QStringLiteral("TabSheet52"))->addWidget(encoder);
    QGroupBox* scrambler = build(ScramblerNet, "scs", 1);
    scs8 = Named(new plat::TCheckBox(QStringLiteral("Scramble")), "scs8");
    // The cast relies on build giving the group a QFormLayout.
    static_cast<QFormLayout*>(scrambler->layout())->addRow(scs8);
    ScramblerTab(6)->addWidget(scrambler);
}

void MuxPrograms::ResetNetworkBoxes(NetworkBoxes& b) {
    for (TIPEdit* ip : {b.ip, b.mask, b.gateway, b.destination})
        ip->SetIPString(QStringLiteral("0.0.0.0"));
    for (plat::TMaskEdit* mac : {b.streamMac, b.targetMac})
        mac->SetText(QStringLiteral("00-  -  -  -  -  "));
    b.port->SetText(QStringLiteral("0"));
    // The last accepted MAC texts are shared by both pages' boxes, so resetting one set also
    // resets the fallback of the other.
    frm.state.ResetMacAddresses();
}

// Reads fields 1 to 7 in the order in which NetSettingsText writes them; a change to one method
// needs the same change in the other.
void MuxPrograms::FillNetworkBoxes(const NetworkBoxes& b, const QString& text) {
    auto f = [&text](int n) { return SettingsStore::GetField(text, QLatin1Char(';'), n); };
    b.ip->SetIPString(f(1));
    b.mask->SetIPString(f(2));
    b.gateway->SetIPString(f(3));
    b.streamMac->SetText(f(4));
    b.destination->SetIPString(f(5));
    b.port->SetText(f(6));
    b.targetMac->SetText(f(7));
    // The loaded MACs become the texts that NetSettingsText falls back on after a wrong entry.
    frm.state.MacAddressText1 = f(4);
    frm.state.MacAddressText2 = f(7);
}

QString MuxPrograms::NetSettingsText(const NetworkBoxes& b) {
    QString text;
    auto add = [&text](const QString& v) { text += v + QLatin1Char(';'); };
    // A valid MAC is remembered as the new accepted text. A wrong one brings a message, and the
    // last accepted text goes into both the box and the result, so the caller still gets all seven
    // fields.
    auto mac = [this](plat::TMaskEdit* box, QString& accepted) {
        const QString typed = box->Text();
        if (hd::IsMacText(typed)) {
            accepted = typed;
            return typed;
        }
        frm.text.Say(QStringLiteral("MAC Address error"), QStringLiteral("MAC地址错误！"));
        box->SetText(accepted);
        return accepted;
    };
    // Each field ends with ";", the last one included, which lets the scrambler page append its
    // eighth field directly.
    add(b.ip->IPString());
    add(b.mask->IPString());
    add(b.gateway->IPString());
    add(mac(b.streamMac, frm.state.MacAddressText1));
    add(b.destination->IPString());
    add(b.port->Text());
    add(mac(b.targetMac, frm.state.MacAddressText2));
    return text;
}

QString MuxPrograms::EncoderNetSettingsText() {
    return NetSettingsText(EncoderNet);
}

// The eighth field is inverted, "0" for a ticked box and "1" for an empty one, and has no ";"
// after it.
QString MuxPrograms::ScramblerNetSettingsText() {
    return NetSettingsText(ScramblerNet) + (scs8->Checked() ? QStringLiteral("0") : QStringLiteral("1"));
}
