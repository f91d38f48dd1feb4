/*
 * Shows a gateway's network settings and turns them back into hex command text for its registers.
 * The Show methods unpack the bytes held in the window's RegisterImage into edits, ticks and
 * lamps. In the other direction the write builders check the fields, join their hex, pass it
 * through composed and return a command, or nullopt when a field is refused. The controls have to
 * exist first: CreatePortBoxes makes the two port groups and AddRow one channel row. The click
 * handlers queue a port's write and use the outstanding count to refuse a click while busy.
 */
#include "devmgr/devices/GatewayPorts.h"

#include "common/DecimalText.h"
#include "common/HexText.h"
#include "common/IPEdit.h"
#include "devmgr/core/Base_Form.h"
#include "devmgr/core/EncoderSectionSet.h"
#include "devmgr/core/Main.h"
#include "platform/Controls.h"
#include "platform/MaskEdit.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace gateway {

// Gives 12 hex digits without separators: 00-11-22-33-44-55 becomes 001122334455. Nullopt means a
// wrong number of parts or a part that does not parse.
std::optional<QString> MacHex(const QString& text) {
    const QStringList parts = text.trimmed().split(QLatin1Char('-'));
    if (parts.size() != 6)
        return std::nullopt;
    QString out;
    for (const QString& part : parts) {
        const std::optional<quint64> v = hd::ParseHex(part.trimmed(), 2);
        if (!v)
            return std::nullopt;
        out += hd::ToHex(*v, 2);
    }
    return out;
}

// Four hex digits are the two bytes a port takes in a channel entry, so 5000 becomes 1388. 65535
// is the largest value that fits them.
std::optional<QString> PortHex(const QString& text) {
    const std::optional<quint64> v = hd::ParseDecimal(text.trimmed(), 65535);
    return v ? std::optional<QString>(hd::ToHex(*v, 4)) : std::nullopt;
}

// Missing bytes read as 0, so short data still gives a complete address. The uint8_t cast matters
// where char is signed: 0xC0 has to print as 192, not -64.
QString IpText(const QByteArray& four) {
    QStringList parts;
    for (int i = 0; i < 4; ++i)
        parts << QString::number(i < four.size() ? uint8_t(four[i]) : 0);
    return parts.join(QLatin1Char('.'));
}

QString MacText(const QByteArray& six) {
    QStringList parts;
    for (int i = 0; i < 6; ++i)
        parts << hd::ToHex(i < six.size() ? uint8_t(six[i]) : 0, 2);
    return parts.join(QLatin1Char('-'));
}

// Reads each byte's two hex digits as a decimal number: the bytes 01 05 12 give 1.5.12. A byte
// such as 0x1A has a digit above 9 and makes the whole result nullopt, while an empty array gives
// an empty text.
std::optional<QString> VersionText(const QByteArray& bytes) {
    QStringList parts;
    for (const char b : bytes) {
        bool ok = false;
        const int v = hd::ToHex(uint8_t(b), 2).toInt(&ok, 10);
        if (!ok)
            return std::nullopt;
        parts << QString::number(v);
    }
    return parts.join(QLatin1Char('.'));
}

// The value counts thousandths, so 1500 stands for 1.5; the 3 is the number of decimal places.
QString RateText(quint32 thousandths) {
    return ShortestDecimal(qint64(thousandths), 3) + " M/S";
}

// A part that does not parse counts as 0, so a blank or unreadable text is reported as all zero
// too.
bool MacAllZero(const QString& text) {
    int sum = 0;
    for (const QString& part : text.split(QLatin1Char('-')))
        sum += int(hd::ParseHex(part.trimmed(), 2).value_or(0));
    return sum == 0;
}

} // namespace gateway

namespace {

// The window is the selected device's, shown on the settings page.
bool shownWindow(const TBaseForm& window) {
    // A window without a tree node counts as shown, so its field checks and focus changes still
    // run.
    return !window.TreeDate || window.TreeDate->Selected;
}

QColor buttonFace() {
    return QColor(0xF0, 0xF0, 0xF0);
}

const char* const kMacMask = "!AA-AA-AA-AA-AA-AA;";
const char* const kNoMac = "00-00-00-00-00-00";

// The handler is copied here, so MacKeyPress must be set before the edits are created; a later
// assignment does not reach them. An empty one falls back to MaskEdit1KeyPress.
plat::TMaskEdit* newMacEdit(QWidget* parent, const QString& name, const std::function<void(QChar&)>& keyPress) {
    auto* edit = new plat::TMaskEdit(parent);
    edit->setObjectName(name);
    edit->SetEditMask(QString::fromLatin1(kMacMask));
    edit->SetText(QString::fromLatin1(kNoMac));
    edit->OnKeyPress = keyPress ? keyPress : [](QChar& key) { TGatewayPorts::MaskEdit1KeyPress(key); };
    return edit;
}

} // namespace

TGatewayPorts::TGatewayPorts(TBaseForm& window, int& outstandingCount, TGatewayPortRules rules)
    : Rules(std::move(rules)), m_window(window), m_outstanding(outstandingCount) {}

// n counts from 1 and must follow the order of the calls: byte offsets here come from n, while the
// Show and write methods take them from the row's position in Rows. Rate is not created here, so
// its user has to allow for null.
TGatewayChannelRow& TGatewayPorts::AddRow(QWidget* parent, int n, const TGatewayRowNames& names) {
    const QString k = QString::number(n);
    const auto named = [&](QWidget* w, const char* prefix) {
        w->setObjectName(QString::fromLatin1(prefix) + k);
        return w;
    };
    TGatewayChannelRow row;
    row.Check = new plat::TCheckBox(parent);
    named(row.Check, names.check);
    row.Check->Tag = n;
    row.IpLabel = new QLabel(parent);
    named(row.IpLabel, names.ipLabel);
    row.Ip = m_window.NewIPEdit(parent, QString::fromLatin1(names.ip) + k);
    TIPEdit* ip = row.Ip;
    // The edit pointer is captured rather than row, which is a local copied into Rows at the end.
    // AddressExit is looked up on each exit, so it may be set after the row exists.
    row.Ip->OnExit = [this, ip] { AddressExit ? AddressExit(ip) : ServiceIPExit(ip); };
    row.PortLabel = new QLabel(parent);
    named(row.PortLabel, names.portLabel);
    row.Port = m_window.NewEdit(parent, QString::fromLatin1(names.port) + k, QStringLiteral("0"), 5);
    plat::TEdit* port = row.Port;
    row.Port->OnExit = [this, port] { PortExit(port); };
    row.MacLabel = new QLabel(parent);
    named(row.MacLabel, names.macLabel);
    row.Mac = newMacEdit(parent, QString::fromLatin1(names.mac) + k, MacKeyPress);
    for (auto [lamp, prefix] : {std::pair<plat::TShape**, const char*>{&row.Lock, names.lock}, {&row.Overflow, names.overflow}}) {
        *lamp = new plat::TShape(parent);
        named(*lamp, prefix);
        (*lamp)->resize(20, 20);
        SetLamp(*lamp, -1);
    }
    row.EnableFields(false);
    // Each field marks its own bytes of the channel's 12-byte entry: a
    // table that came short goes only once every entry it lacked was typed.
    const int entry = 12 * (n - 1);
    // Row 3 starts at byte 24, so its port is bytes 28 and 29. ChannelWrites and ShowChannelTable
    // rely on the same layout and must change together with it.
    m_window.TypedInto(row.Ip, Rules.tableRegister, entry, 4);
    m_window.TypedInto(row.Port, Rules.tableRegister, entry + 4, 2);
    m_window.TypedInto(row.Mac, Rules.tableRegister, entry + 6, 6);
    m_window.TypedInto(row.Check, Rules.enablesRegister, n - 1, 1);
    Rows.push_back(row);
    return Rows.back();
}

// Builds both groups and their edits, and leaves placing the returned boxes to the caller.
// MacKeyPress has to be set by then.
std::pair<QGroupBox*, QGroupBox*> TGatewayPorts::CreatePortBoxes(QWidget* parent) {
    plat::Translator& texts = m_window.WindowTexts;
    const auto box = [&](const char* name) {
        auto* group = new QGroupBox(parent);
        group->setObjectName(name);
        texts.bind(group, QString::fromLatin1(name));
        new QVBoxLayout(group);
        return group;
    };
    const auto addRows = [&](QGroupBox* group, std::initializer_list<std::pair<const char*, QWidget*>> rows) {
        for (auto [label, edit] : rows) {
            // Both boxes have a LabelIP and a LabelMac, so the group's name is appended to keep
            // object names distinct, as in LabelIPGroupBox3. The text key stays the plain label.
            group->layout()->addWidget(m_window.NewLabel(group, QString::fromLatin1(label) + group->objectName(),
                                                         QString::fromLatin1(label)));
            group->layout()->addWidget(edit);
        }
    };
    QGroupBox* management = box("GroupBox3");
    ServiceIP = m_window.NewIPEdit(management, "ServiceIP");
    IPEdit3 = m_window.NewIPEdit(management, "IPEdit3");
    IPEdit1 = m_window.NewIPEdit(management, "IPEdit1");
    MaskEdit1 = newMacEdit(management, "MaskEdit1", MacKeyPress);
    addRows(management, {{"LabelIP", ServiceIP}, {"LabelMask", IPEdit3}, {"LabelGateway", IPEdit1}, {"LabelMac", MaskEdit1}});
    QGroupBox* gigabit = box("GroupBox2");
    IPEdit2 = m_window.NewIPEdit(gigabit, "IPEdit2");
    MaskEdit2 = newMacEdit(gigabit, "MaskEdit2", MacKeyPress);
    MaskEdit2->setEnabled(false);
    addRows(gigabit, {{"LabelIP", IPEdit2}, {"LabelMac", MaskEdit2}});
    for (TIPEdit* edit : {ServiceIP, IPEdit3, IPEdit1, IPEdit2})
        edit->OnExit = [this, edit] { AddressExit ? AddressExit(edit) : ServiceIPExit(edit); };
    // Address (4), MAC (6), gateway (4), mask (4); the gigabit port's
    // address and MAC.
    m_window.TypedInto(ServiceIP, Register(0x00), 0, 4);
    // The order on the wire differs from the order on screen: the gateway comes before the mask.
    // ManagementWrite and ShowManagementPort use these same offsets.
    m_window.TypedInto(MaskEdit1, Register(0x00), 4, 6);
    m_window.TypedInto(IPEdit1, Register(0x00), 10, 4);
    m_window.TypedInto(IPEdit3, Register(0x00), 14, 4);
    m_window.TypedInto(IPEdit2, Register(0x10), 0, 4);
    m_window.TypedInto(MaskEdit2, Register(0x10), 4, 6);
    return {management, gigabit};
}

// The edits are tested for null so that the call does no harm before CreatePortBoxes has run.
void TGatewayPorts::LockPortMacs() {
    for (plat::TMaskEdit* edit : {MaskEdit1, MaskEdit2})
        if (edit)
            edit->setEnabled(false);
}

// A negative state paints the lamp in the neutral button colour, 1 sets it true, and any other
// value sets it false.
void TGatewayPorts::SetLamp(plat::TShape* lamp, int state) {
    if (!lamp)
        return;
    if (state < 0)
        lamp->SetBrushColor(buttonFace());
    else
        lamp->SetState(state == 1);
}

// Returns false in every case, so a caller can report and fail in one statement. The focus moves
// only after the message, when the shown device may have changed.
bool TGatewayPorts::refuse(QWidget* edit, const char* key) {
    m_window.Tell(QString::fromLatin1(key), plat::MsgIcon::Error);
    // The device shown meanwhile keeps the focus.
    if (edit && shownWindow(m_window) && edit->isVisible() && edit->isEnabled()) {
        edit->setFocus(Qt::OtherFocusReason);
        if (auto* line = dynamic_cast<plat::TEdit*>(edit))
            line->SelectAll();
    }
    return false;
}

// Register 0x0020 gives 010200020020; the 0002 matches the two register bytes that follow it.
QString TGatewayPorts::Read(int reg) const {
    return "01020002" + hd::ToHex(quint64(reg), 4);
}

// Fields are checked one after another and the first bad one ends the build, so nothing is queued
// from a partly valid form.
std::optional<QString> TGatewayPorts::ManagementWrite() {
    const auto ip = m_window.AddressHex(ServiceIP);
    if (!ip)
        return std::nullopt;
    const auto mac = gateway::MacHex(MaskEdit1->Text());
    if (!mac)
        return refuse(MaskEdit1, "input"), std::nullopt;
    const auto gw = m_window.AddressHex(IPEdit1);
    if (!gw)
        return std::nullopt;
    const auto mask = m_window.AddressHex(IPEdit3);
    if (!mask)
        return std::nullopt;
    // The data is 4 + 6 + 4 + 4 = 18 bytes, hex 0012. The outer length adds two bytes each for
    // register and size: 22, hex 0016. A new field changes both numbers.
    return "01010016" + hd::ToHex(quint64(Register(0x00)), 4) + "0012" + composed(Register(0x00), *ip + *mac + *gw + *mask);
}

std::optional<QString> TGatewayPorts::GigabitWrite() {
    const auto ip = m_window.AddressHex(IPEdit2);
    if (!ip)
        return std::nullopt;
    const auto mac = gateway::MacHex(MaskEdit2->Text());
    if (!mac)
        return refuse(MaskEdit2, "input"), std::nullopt;
    // Here the data is 4 + 6 = 10 bytes, hex 000A, and with the 4 bytes of register and size the
    // outer length is 14, hex 000E.
    return "0101000E" + hd::ToHex(quint64(Register(0x10)), 4) + "000A" + composed(Register(0x10), *ip + *mac);
}

// An empty list means that neither register may be sent now, and the fields are then not checked
// at all. Nullopt means that a field was refused.
std::optional<QStringList> TGatewayPorts::SendableChannelWrites(TRegisterImage* image) {
    const std::vector<int> send = m_window.SendableRegisters({Rules.tableRegister, Rules.enablesRegister});
    const auto has = [&send](int id) { return std::find(send.begin(), send.end(), id) != send.end(); };
    if (send.empty())
        return QStringList();
    return ChannelWrites(image, has(Rules.tableRegister), has(Rules.enablesRegister));
}

// Builds up to two commands, the table before the enables. It can also throw EConvertError, so
// callers have to be ready for three outcomes: a list, nullopt or the exception.
std::optional<QStringList> TGatewayPorts::ChannelWrites(TRegisterImage* image, bool table, bool withEnables) {
    QString entries;
    QString enables;
    for (const TGatewayChannelRow& row : Rows) {
        enables += row.Check->Checked() ? QStringLiteral("01") : QStringLiteral("00");
        // Without the table the row's texts are not looked at, so a bad address does not block a
        // write of the ticks alone.
        if (!table)
            continue;
        const auto ip = m_window.AddressHex(row.Ip);
        if (!ip)
            return std::nullopt;
        const auto port = gateway::PortHex(row.Port->Text());
        if (!port) {
            // A text that is no number fails in its conversion: the
            // application's error box, nothing queued.
            bool number = false;
            // Separates the two failures: "abc" or an empty field does not convert and throws,
            // while 70000 or -1 is a number outside the range and is refused with a message.
            row.Port->Text().trimmed().toLongLong(&number);
            if (!number)
                throw psi::EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(row.Port->Text()));
            // A number the 16-bit field cannot hold is refused.
            return refuse(row.Port, "isint"), std::nullopt;
        }
        const auto mac = gateway::MacHex(row.Mac->Text());
        if (!mac)
            return refuse(row.Mac, "input"), std::nullopt;
        entries += *ip + *port + *mac;
    }
    const int n = int(Rows.size());
    QStringList writes;
    if (table) {
        entries = composed(Rules.tableRegister, entries);
        // With 4 rows the data is 48 bytes, hex 0030, and the command length below is 52, hex
        // 0034.
        const QString item = hd::ToHex(quint64(Rules.tableRegister), 4) + hd::ToHex(quint64(12 * n), 4) + entries;
        // The image takes the composed table as soon as the command is built, before anything is
        // sent. Callers that do not want this pass null.
        if (image)
            image->Store(Rules.tableRegister, QByteArray::fromHex(entries.toLatin1()));
        writes << "0101" + hd::ToHex(quint64(4 + 12 * n), 4) + item;
    }
    // The command length is taken from Rules as given, whereas the data size is computed from the
    // number of rows.
    if (withEnables)
        writes << "0101" + QString::fromLatin1(Rules.enablesLength) + hd::ToHex(quint64(Rules.enablesRegister), 4) +
                      hd::ToHex(quint64(n), 4) + composed(Rules.enablesRegister, enables);
    return writes;
}

// Converts hex to bytes for the window's ComposedData and back again. What goes out is its result,
// not the control values directly.
QString TGatewayPorts::composed(int reg, const QString& fromControls) const {
    return hd::BytesToHex(m_window.ComposedData(reg, QByteArray::fromHex(fromControls.toLatin1())));
}

// Stops only an all-zero or blank address; a malformed one with a nonzero part passes here and is
// caught by MacHex when the write is built.
bool TGatewayPorts::macAllowed(plat::TMaskEdit* edit) {
    if (!gateway::MacAllZero(edit->Text()))
        return true;
    m_window.Tell(QStringLiteral("MACError"), plat::MsgIcon::Error);
    if (edit->isVisible() && edit->isEnabled())
        edit->setFocus(Qt::OtherFocusReason);
    return false;
}

// The tests run from left to right and stop at the first hit, so the MAC message appears only when
// the window is not busy and the register may be sent.
void TGatewayPorts::Button1Click() {
    if (m_window.RefuseWhileBusy(m_outstanding) || m_window.SendableRegisters({Register(0x00)}).empty() ||
        !macAllowed(MaskEdit1))
        return;
    const std::optional<QString> write = ManagementWrite();
    if (!write)
        return;
    m_outstanding = 1;
    m_window.CommandQueue.Add(*write);
    // Only the management port sets this flag, since its address is the one AddressChangeFollowUp
    // passes on.
    IpChangePending = true;
}

void TGatewayPorts::Button2Click() {
    if (m_window.RefuseWhileBusy(m_outstanding) || m_window.SendableRegisters({Register(0x10)}).empty() ||
        !macAllowed(MaskEdit2))
        return;
    const std::optional<QString> write = GigabitWrite();
    if (!write)
        return;
    m_outstanding = 1;
    m_window.CommandQueue.Add(*write);
}

void TGatewayPorts::ServiceIPExit(TIPEdit* edit) {
    // Written back as read: normalised.
    edit->SetIPString(edit->IPString());
}

// Replaces G to Z in either case with the null character, leaving the hex letters A to F. Other
// characters pass through unchanged.
void TGatewayPorts::MaskEdit1KeyPress(QChar& key) {
    const QChar lower = key.toLower();
    if (lower >= QLatin1Char('g') && lower <= QLatin1Char('z'))
        key = QChar();
}

// True means the field may be left, either because the port is valid or because another device is
// now shown.
bool TGatewayPorts::PortExit(plat::TEdit* edit) {
    // The check belongs to the user leaving the field of the shown window.
    if (!shownWindow(m_window) || gateway::PortHex(edit->Text()))
        return true;
    return refuse(edit, "isint");
}

// Check is left out, so a row whose fields are off can still be ticked. The casts give the list a
// single element type.
void TGatewayChannelRow::EnableFields(bool on) const {
    for (QWidget* w : {static_cast<QWidget*>(Ip), static_cast<QWidget*>(Port), static_cast<QWidget*>(Mac),
                       static_cast<QWidget*>(IpLabel), static_cast<QWidget*>(PortLabel), static_cast<QWidget*>(MacLabel)})
        w->setEnabled(on);
}

// The flag is cleared only when FollowAddress succeeds; otherwise it stays set and the call can be
// repeated.
void TGatewayPorts::AddressChangeFollowUp() {
    if (m_window.FollowAddress(ServiceIP->IPString()))
        IpChangePending = false;
}

// On a version that cannot be read the label keeps its old text and the main form is not told.
bool TGatewayPorts::ShowVersion() {
    const std::optional<QString> version = gateway::VersionText(m_window.RegisterImage.Data(Register(0x20)));
    if (!version)
        return false;
    m_window.Label79->setText(*version);
    if (FormMain && m_window.TreeDate)
        FormMain->ShowDeviceVersion(m_window.TreeDate->DeviceId);
    return true;
}

// Sets every row's lamp whether or not it is ticked, unlike ShowGatewayStatus, which greys the
// unticked ones.
void TGatewayPorts::ShowLocks() {
    for (int c = 0; c < int(Rows.size()); ++c)
        SetLamp(Rows[size_t(c)].Lock, int(m_window.RegisterImage.Value(Register(0x300), c, 1) == 1));
}

// The sense is reversed against ShowLocks: a byte of 1 means overflow and gives state 0, any other
// value gives state 1.
void TGatewayPorts::ShowOverflows() {
    for (int c = 0; c < int(Rows.size()); ++c)
        SetLamp(Rows[size_t(c)].Overflow, int(m_window.RegisterImage.Value(Register(0x400), c, 1) != 1));
}

// mid returns fewer bytes, or none, past the end of the data, and the text helpers fill the gap
// with zeros.
void TGatewayPorts::ShowManagementPort() {
    const QByteArray d = m_window.RegisterImage.Data(Register(0x00));
    ServiceIP->SetIPString(gateway::IpText(d.mid(0, 4)));
    MaskEdit1->SetText(gateway::MacText(d.mid(4, 6)));
    IPEdit1->SetIPString(gateway::IpText(d.mid(10, 4)));
    IPEdit3->SetIPString(gateway::IpText(d.mid(14, 4)));
}

void TGatewayPorts::ShowGigabitPort() {
    const QByteArray d = m_window.RegisterImage.Data(Register(0x10));
    IPEdit2->SetIPString(gateway::IpText(d.mid(0, 4)));
    MaskEdit2->SetText(gateway::MacText(d.mid(4, 6)));
}

void TGatewayPorts::ShowChannelTable() {
    const QByteArray d = m_window.RegisterImage.Data(Rules.tableRegister);
    for (int n = 0; n < int(Rows.size()); ++n) {
        // Padding to exactly 12 bytes keeps entry[4] and entry[5] in range when the table is
        // short; the missing rows then show zeros.
        const QByteArray entry = d.mid(12 * n, 12).leftJustified(12, char(0), true);
        const TGatewayChannelRow& row = Rows[size_t(n)];
        row.Ip->SetIPString(gateway::IpText(entry.mid(0, 4)));
        // The high byte comes first: 0x13 0x88 gives 0x1388, shown as 5000.
        row.Port->SetText(QString::number((uint8_t(entry[4]) << 8) | uint8_t(entry[5])));
        row.Mac->SetText(gateway::MacText(entry.mid(6, 6)));
    }
}

void TGatewayPorts::ShowEnables() {
    for (int n = 0; n < int(Rows.size()); ++n) {
        const quint64 byte = m_window.RegisterImage.Value(Rules.enablesRegister, n, 1);
        // A byte of 2 is off under the first rule and on under the second.
        const bool on = Rules.enableIsOne ? byte == 1 : byte != 0;
        // Has to be read before SetChecked, which overwrites the old state.
        const bool changed = Rows[size_t(n)].Check->Checked() != on;
        // A change of the tick runs the click handler.
        Rows[size_t(n)].Check->SetChecked(on);
        const plat::TCheckBox* box = Rows[size_t(n)].Check;
        // With enableIsOne set, the handler is not called from here even when the tick changed.
        if (!changed && !Rules.enableIsOne && box->OnClick)
            box->OnClick();
    }
}

// The register holds n lock bytes, n overflow bytes and n three-byte rates: with 4 rows they start
// at 0, 4 and 8. Returns true if a ticked row overflows. The ticks come from the controls, so they
// must be up to date before the call.
bool TGatewayPorts::ShowGatewayStatus(int statusRegister) {
    const TRegisterImage& image = m_window.RegisterImage;
    const int n = int(Rows.size());
    for (int c = 0; c < n; ++c) {
        const bool on = Rows[size_t(c)].Check->Checked();
        SetLamp(Rows[size_t(c)].Lock, on ? int(image.Value(statusRegister, c, 1) == 1) : -1);
    }
    bool overflow = false;
    for (int c = 0; c < n; ++c) {
        const TGatewayChannelRow& row = Rows[size_t(c)];
        if (!row.Check->Checked()) {
            SetLamp(row.Overflow, -1);
        } else {
            const bool over = image.Value(statusRegister, n + c, 1) == 1;
            overflow = overflow || over;
            SetLamp(row.Overflow, over ? 0 : 1);
        }
        // The rate is shown for unticked rows as well. Row index 2 of 4 reads its three bytes from
        // offset 14.
        if (row.Rate)
            row.Rate->setText(gateway::RateText(quint32(image.Value(statusRegister, 2 * n + 3 * c, 3))));
    }
    return overflow;
}
