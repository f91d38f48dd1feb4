/*
 * Collects six hex bytes and sends them to one device in a single set frame. The key filter works
 * on single characters, so Button1Click parses every field again before it takes the link. It then
 * makes sure of the connection, writes the frame and reads two four-byte pieces, the second of
 * which picks the message. The dialog can be closed during these waits, so Running is asked after
 * the connection and after both reads.
 */
#include "hubdesk/mainwin/MuxMacDialog.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/WindowText.h"
#include "platform/Controls.h"
#include <cstdint>
#include "common/HexText.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TForm9::TForm9(const PageServices& f, const QString& device)
    : TDialogForm(QStringLiteral("Form9"), Qt::WindowStaysOnTopHint), Device(device), frm(f) {
    FreeOnClose = true;
    setWindowTitle(QStringLiteral(" Multiplexer MAC Address Revising"));
    auto* group = new QGroupBox(QStringLiteral("Please input new MAC address:Range（0－FF）"));
    auto* row = new QHBoxLayout(group);
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            row->addWidget(new QLabel(QStringLiteral("－")));
        Edits[i] = new plat::TEdit;
        Edits[i]->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        Edits[i]->SetMaxLength(2);
        Edits[i]->OnKeyPress = [](QChar& key) { EditKeyPress(key); };
        row->addWidget(Edits[i]);
    }
    Button1 = new plat::TButton(QStringLiteral("&OK"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new plat::TButton(QStringLiteral("&Cancel"));
    Button2->setObjectName(QStringLiteral("Button2"));
    Button1->OnClick = [this] { frm.text.Guarded([this] { Button1Click(); }); };
    Button2->OnClick = [this] { close(); };
    LayOutWithButtons(group, Button1, Button2);
}

void TForm9::EditKeyPress(QChar& key) {
    if (!hd::ParseHex(QStringView(&key, 1), 1) && key != QLatin1Char('\b') && key != QLatin1Char('\r'))
        key = QChar();
}

void TForm9::ShowMac(const QByteArray& six) {
    // A shorter array leaves the remaining fields as they are, and bytes past the sixth are
    // ignored.
    for (int i = 0; i < 6 && i < six.size(); ++i)
        Edits[i]->SetText(hd::ToHex(uint8_t(six[i]), 2));
}

void TForm9::Button1Click() {
    // The address is complete before the link is touched, so a bad field ends the handler with
    // nothing sent. A field holding just A gives the byte 0x0A.
    QByteArray mac;
    for (plat::TEdit* e : Edits) {
        // An empty edit is no byte of the address; one digit is.
        const auto v = hd::ParseHex(e->Text(), 2);
        if (!v)
            return;
        mac.append(char(*v));
    }
    // Cancel or the item again during a wait: the handler ends after it.
    const Running running(*this);
    const BusyHold link(frm.link.DeviceBusy);
    // The handler is passed on as a whole: when it runs again it reads the fields afresh, not the
    // bytes gathered here.
    if (!link.held())
        return frm.link.WaitDialogTurn(this, [this] { Button1Click(); }, QStringLiteral("TForm9.Button1Click"));
    frm.link.WorkOn(Device);
    if (frm.link.KeepLinkTo(Device) != 0 || running.ended())
        return;
    // The lengths are nested: 0x000A counts the ten bytes after it, 0x0006 the six of the address.
    // The explicit 8 keeps the zero bytes in the prefix.
    frm.link.IdTCPClient.write(QByteArray("\x01\x01\x00\x0A\x03\x38\x00\x06", 8) + mac);
    // Plain reads on the link's read time-out: a reply that does not come
    // whole raises and ends the handler, with nothing said.
    frm.link.IdTCPClient.read(4);
    if (running.ended())
        return;
    // The four bytes read before this are dropped; only these decide between success and failure.
    const QByteArray answer = frm.link.IdTCPClient.read(4);
    if (running.ended())
        return;
    if (answer == QByteArray("\x01\x07\x00\x00", 4))
        frm.text.Say(QStringLiteral("MAC address revising!"), QStringLiteral("MAC address revising!"), this);
    else
        frm.text.Say(QStringLiteral("MAC address revisin failed!"), QStringLiteral("MAC address revisin failed!"), this);
}
