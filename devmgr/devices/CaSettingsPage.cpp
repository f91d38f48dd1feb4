/*
 * Shows and edits four CA sets, one tab each, that travel in one register as four fixed-size
 * records with an optional key period after them. Show spreads the device's bytes over the fields
 * and the channel editor; leaving a field checks its text and, for values the editor shares,
 * copies it there. SaveCommand composes the register from typed fields and takes the other bytes
 * from the register image. The byte offsets used in Create, Show and SaveCommand must agree.
 * Create has to run first, as it builds the controls the other methods use.
 */
#include "devmgr/devices/CaSettingsPage.h"

#include "common/HexText.h"
#include "common/IPEdit.h"
#include "devmgr/core/Glob.h"
#include "devmgr/devices/RegisterFrame.h"
#include "devmgr/psi/DescriptorPages.h"
#include "devmgr/tseditors/ChannelTsForm.h"
#include "platform/Controls.h"
#include "platform/TreeView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace {

using Keys = psi::TKeyFilter;

// Field names per CA set, alike in both windows.
struct TSetNames {
    // The order of these members is the column order of kNames, which is filled by position;
    // swapping two would give controls each other's names without a compile error.
    const char* ip;
    const char* ecmgPort;
    const char* ecmChannel;
    const char* ecmId;
    const char* superCasId;
    const char* emmgTcp;
    const char* emmgUdp;
    const char* emmPid;
    const char* emmDescriptor;
    const char* ecmgLamp;
    const char* emmgLamp;
    const char* refresh;
    const char* read;
    const char* save;
};
constexpr std::array<TSetNames, 4> kNames = {{
    {"IPEdit4", "Edit7", "Edit8", "Edit46", "Edit9", "Edit11", "Edit12", "Edit13", "Edit14", "Shape1", "Shape2",
     "Button22", "Button10", "Button11"},
    {"IPEdit5", "Edit15", "Edit16", "Edit47", "Edit17", "Edit18", "Edit19", "Edit20", "Edit21", "Shape3", "Shape4",
     "Button23", "Button14", "Button15"},
    {"IPEdit6", "Edit23", "Edit24", "Edit48", "Edit25", "Edit26", "Edit27", "Edit28", "Edit29", "Shape5", "Shape6",
     "Button24", "Button16", "Button17"},
    {"IPEdit7", "Edit31", "Edit32", "Edit49", "Edit33", "Edit34", "Edit35", "Edit36", "Edit37", "Shape7", "Shape8",
     "Button25", "Button18", "Button19"},
}};

// A hex text as the fields keep it: trimmed, upper case, odd lengths with
// one "0" in front.
QString evenHex(const QString& text) {
    QString t = text.trimmed().toUpper();
    if (t.size() % 2)
        t.prepend(QLatin1Char('0'));
    return t;
}

// `bytes` zero bytes as hex.
QString zeros(int bytes) {
    return QString(2 * bytes, QLatin1Char('0'));
}

// High byte first: bytes 17 70 give 6000. If either byte is missing the result is 0, so Show
// checks the length first to keep a missing value from overwriting a field.
int value16(const QByteArray& d, int at) {
    return at + 1 < d.size() ? (uint8_t(d[at]) << 8) | uint8_t(d[at + 1]) : 0;
}

} // namespace

void TCaSettingsPage::Create(TRegisterFrame& window, QWidget* parent, TCaPageRules rules) {
    w = &window;
    r = std::move(rules);
    // The fallbacks must be set before the loop below hands them to the buttons. They hold this
    // page's pointer, so it must stay in place while the controls live.
    if (!r.refreshClick)
        r.refreshClick = [this] { Button22Click(); };
    if (!r.readClick)
        r.readClick = [this] { Button10Click(); };
    if (!r.saveClick)
        r.saveClick = [this] { Button11Click(); };
    if (!r.decimalExit)
        r.decimalExit = [this](plat::TEdit* edit) { Int_Exit(edit); };
    if (!r.superCasIdExit)
        r.superCasIdExit = [this](plat::TEdit* edit) { Edit9Exit(edit); };
    if (!r.descriptorExit)
        r.descriptorExit = [this](plat::TEdit* edit) { Edit14Exit(edit); };
    if (!r.ecmIdExit)
        r.ecmIdExit = [this](plat::TEdit* edit) { Edit46Exit(edit); };
    if (!r.ipExit)
        r.ipExit = [this](TIPEdit* edit) { IPEdit4Exit(edit); };
    if (!r.hexKeyPress)
        r.hexKeyPress = [this](plat::TEdit* edit, QChar& key) { Hex_KeyPress(edit, key); };
    w->WindowTexts.add({
        {"CaSwitchLabel", QString::fromUtf8("Ca系统开关"), "CA Switch"},
        {"EcmgIpLabel", "ECMG IP", "ECMG IP"},
        {"EcmgPortLabel", QString::fromUtf8("ECMG 端口"), "ECMG Port"},
        {"EcmChannelLabel", "ECM Channel ID", "ECM Channel ID"},
        {"EcmIdLabel", "ECM ID  (HEX)", "ECM ID  (HEX)"},
        {"SuperCasIdLabel", "SuperCasid(HEX)", "SuperCasid(HEX)"},
        {"EmmModeLabel", QString::fromUtf8("EMM 模式"), "EMM Mode"},
        {"EmmgTcpLabel", QString::fromUtf8("EMMG TCP  端口"), "EMMG TCP  Port"},
        {"EmmgUdpLabel", QString::fromUtf8("EMMG UDP  端口"), "EMMG UDP  Port"},
        {"EmmPidLabel", "EMM PID(HEX)", "EMM PID(HEX)"},
        {"EmmDescLabel", QString::fromUtf8("EMM 描述(HEX)"), "EMM Description (HEX)"},
        {"EcmgLamp", "ECMG", "ECMG"},
        {"EmmgLamp", "EMMG", "EMMG"},
        {"RefreshButton", QString::fromUtf8("刷新状态"), "Refresh"},
        {"CaReadButton", QString::fromUtf8("读取"), "Read"},
        {"CaSaveButton", QString::fromUtf8("保存"), "Save"},
        {"isint", QString::fromUtf8("请输入正确的整数 ！"), "Please enter the correct integer !"},
        {"isinteger", QString::fromUtf8("请输入正确的Pid！"), "Please enter the correct Pid!"},
        {"ishave", QString::fromUtf8("您输入的Pid已经重复！"), "Pid you entered has been repeated!"},
        {"ECMGEMMGPort", QString::fromUtf8("端口重复！"), "Port has been repeated!"},
        {"CAOFF",
         QString::fromUtf8("注意：关闭当前CA通道会使已经使用当前通道加扰的频道不再进行加扰，是否需要继续？"),
         "Note: Close the current CA channel would have used the current channel scrambled channels are no longer "
         "scrambling, the need to continue?"},
    });
    pages = w->AddPageControl("PageControl2", parent);
    const QString portHint = QStringLiteral("0--65535");
    for (int k = 0; k < 4; ++k) {
        const TSetNames& n = kNames[size_t(k)];
        TCaSetControls& s = sets[size_t(k)];
        const QString key = QStringLiteral("CaTab%1").arg(k + 1);
        w->WindowTexts.add(key, QString::fromUtf8("%1号CA").arg(k + 1), QStringLiteral("CA %1").arg(k + 1));
        QWidget* tab = s.tab = w->AddTabSheet(pages, key);
        s.caSwitch = w->NewComboBox(tab, r.switchNames[size_t(k)], {"OFF", "ON"}, {}, 0);
        // The set number is captured by value because k changes with the loop. Whether the
        // window's handler or the page's own runs is decided when the switch changes, not here.
        s.caSwitch->OnChange = [this, k] {
            if (r.switchChange[size_t(k)])
                r.switchChange[size_t(k)]();
            else
                SwitchChange(k);
        };
        s.ecmgIp = w->NewIPEdit(tab, n.ip);
        s.ecmgIp->OnExit = [this, ip = s.ecmgIp] { r.ipExit(ip); };
        s.ecmgPort = w->NewEdit(tab, n.ecmgPort, "0", 5, portHint);
        s.ecmChannelId = w->NewEdit(tab, n.ecmChannel, "0", 5, portHint);
        s.ecmId = w->NewEdit(tab, n.ecmId, "0", 4);
        s.superCasId = w->NewEdit(tab, n.superCasId, "00000000", 8);
        s.emmMode = w->NewComboBox(tab, r.modeNames[size_t(k)], {"TCP", "TCP + UDP"}, {}, 0);
        // With default ports on, the third tab gets 6002 and 7002. All eight differ, so they pass
        // the duplicate check in Int_Exit.
        s.emmgTcpPort = w->NewEdit(tab, n.emmgTcp, r.defaultEmmgPorts ? QString::number(6000 + k) : "0", 5, portHint);
        s.emmgUdpPort = w->NewEdit(tab, n.emmgUdp, r.defaultEmmgPorts ? QString::number(7000 + k) : "0", 5, portHint);
        // The tabs start with 1E01 to 1E04, within the range 0020 to 1FFE that EmmPidExit accepts.
        s.emmPid = w->NewEdit(tab, n.emmPid, hd::ToHex(0x1E01 + k, 4), 4, "0020~1FFE");
        // 502 digits are 251 bytes, fewer than the 255 a length byte can count, so a record may
        // hold more than this edit can.
        s.emmDescriptor = w->NewEdit(tab, n.emmDescriptor, QString(), 502);
        // Each field its own bytes of the set's record (after its index);
        // the descriptor edit gives its length byte and all 256.
        const std::pair<QWidget*, std::pair<int, int>> fields[] = {
            {s.caSwitch, {1, 1}},     {s.ecmgIp, {2, 4}},       {s.ecmgPort, {6, 2}},      {s.ecmChannelId, {8, 2}},
            {s.superCasId, {10, 4}},  {s.emmMode, {14, 1}},     {s.emmgTcpPort, {15, 2}},  {s.emmgUdpPort, {17, 2}},
            {s.emmPid, {19, 2}},      {s.emmDescriptor, {21, 257}}, {s.ecmId, {278, 2}}};
        // Ties each control to its bytes in the register image: the third tab's ECMG port is the
        // two bytes at 2 * RecordSize + 6. SaveCommand asks by the same offsets whether a field
        // was typed, so the two must change together.
        for (const auto& [field, at] : fields)
            w->TypedInto(field, Register, RecordSize * k + at.first, at.second);
        // The record's first byte is the set number, which SaveCommand writes itself and no
        // control shows.
        w->RegisterImage.NotSent(Register, RecordSize * k, 1);
        for (plat::TEdit* e : {s.ecmgPort, s.ecmChannelId, s.emmgTcpPort, s.emmgUdpPort}) {
            e->OnKeyPress = [this, e](QChar& key) {
                if (r.decimalKeyPress)
                    r.decimalKeyPress(e, key);
                else
                    DecimalKeyPress(e, key);
            };
            e->OnExit = [this, e] { r.decimalExit(e); };
        }
        for (plat::TEdit* e : {s.ecmId, s.superCasId, s.emmPid, s.emmDescriptor})
            e->OnKeyPress = [this, e](QChar& key) { r.hexKeyPress(e, key); };
        s.ecmId->OnExit = [this, e = s.ecmId] { r.ecmIdExit(e); };
        s.superCasId->OnExit = [this, e = s.superCasId] { r.superCasIdExit(e); };
        s.emmPid->OnExit = [this, e = s.emmPid] {
            if (r.emmPidExit)
                r.emmPidExit(e);
            else
                EmmPidExit(e);
        };
        s.emmDescriptor->OnExit = [this, e = s.emmDescriptor] { r.descriptorExit(e); };
        s.ecmgLamp = new plat::TShape(tab);
        s.ecmgLamp->setObjectName(n.ecmgLamp);
        s.emmgLamp = new plat::TShape(tab);
        s.emmgLamp->setObjectName(n.emmgLamp);
        s.refresh = w->NewButton(tab, n.refresh, "RefreshButton", r.refreshClick);
        s.read = w->NewButton(tab, n.read, "CaReadButton", r.readClick);
        s.save = w->NewButton(tab, n.save, "CaSaveButton", r.saveClick);
        s.read->setVisible(r.buttonsVisible);
        s.save->setVisible(r.buttonsVisible);

        auto* grid = new QGridLayout(tab);
        const std::pair<const char*, QWidget*> rows[] = {
            {"CaSwitchLabel", s.caSwitch},     {"EcmgIpLabel", s.ecmgIp},         {"EcmgPortLabel", s.ecmgPort},
            {"EcmChannelLabel", s.ecmChannelId}, {"EcmIdLabel", s.ecmId},         {"SuperCasIdLabel", s.superCasId},
            {"EmmModeLabel", s.emmMode},       {"EmmgTcpLabel", s.emmgTcpPort},   {"EmmgUdpLabel", s.emmgUdpPort},
            {"EmmPidLabel", s.emmPid},         {"EmmDescLabel", s.emmDescriptor},
        };
        // Each pair takes the next free grid row, so the order of the table above is the order on
        // screen.
        for (const auto& [label, field] : rows) {
            const int row = grid->rowCount();
            grid->addWidget(w->NewLabel(tab, "Label_" + field->objectName(), QString::fromLatin1(label)), row, 0);
            grid->addWidget(field, row, 1);
        }
        auto* lamps = new QHBoxLayout;
        lamps->addWidget(w->NewLabel(tab, QStringLiteral("Label_") + n.ecmgLamp, "EcmgLamp"));
        lamps->addWidget(s.ecmgLamp);
        lamps->addWidget(w->NewLabel(tab, QStringLiteral("Label_") + n.emmgLamp, "EmmgLamp"));
        lamps->addWidget(s.emmgLamp);
        lamps->addWidget(s.refresh);
        lamps->addWidget(s.read);
        lamps->addWidget(s.save);
        lamps->addStretch(1);
        grid->addLayout(lamps, grid->rowCount(), 1);
        grid->setRowStretch(grid->rowCount(), 1);
    }
}

// Copies what the fields show into the editor without any message: text that does not parse counts
// as 0.
void TCaSettingsPage::ApplyToEditor() const {
    TChannelTsForm* e = Editor();
    if (!e)
        return;
    for (int k = 3; k >= 0; --k)
        e->CaSwitches[size_t(k)] = sets[size_t(k)].caSwitch->ItemIndex() > 0;
    for (int k = 0; k < 4; ++k) {
        TCaSet& set = e->CaSets[size_t(k)];
        set.fill(0);
        // Only the first four of the eight digits reach the editor: 4A020000 gives the bytes 4A
        // and 02.
        const quint64 id = hd::ParseHex(sets[size_t(k)].superCasId->Text().left(4), 4).value_or(0);
        const quint64 pid = hd::ParseHex(sets[size_t(k)].emmPid->Text(), 4).value_or(0);
        set[0] = uint8_t(id >> 8);
        set[1] = uint8_t(id);
        set[2] = uint8_t(pid >> 8);
        set[3] = uint8_t(pid);
    }
}

void TCaSettingsPage::RefreshEditor() const {
    if (TChannelTsForm* e = Editor())
        e->TSTreeViewChange(e->TSTreeView->Selected());
}

// A field on a tab that is not in front is not visible, so it gets no focus; the focus argument
// may also be null.
void TCaSettingsPage::Refuse(const char* key, QWidget* focus) {
    w->Tell(QString::fromLatin1(key), plat::MsgIcon::Error);
    if (focus && focus->isVisible())
        focus->setFocus(Qt::OtherFocusReason);
}

// ---- save, read, refresh ----

std::optional<QString> TCaSettingsPage::fieldWord(plat::TEdit* edit) {
    // Read as the integer check reads it: "$1770" is 6000.
    const auto v = TGlobClass::IntegerValue(edit->Text().trimmed());
    // Only 0 to 65535 fits the two bytes: 6000 goes out as 1770, while 65536 is refused rather
    // than cut to 0000.
    if (v && *v >= 0 && *v <= 0xFFFF)
        return hd::ToHex(quint64(*v), 4);
    Refuse("isint", edit);
    return std::nullopt;
}

// Appends the fields strictly in record order, since a field's place in the text is its offset in
// the register. The first bad field ends it with no command, so nothing is sent in part.
std::optional<QString> TCaSettingsPage::SaveCommand() {
    // Each field goes as the device sent it unless the user typed it (a
    // switch byte no item shows, a descriptor longer than its edit holds);
    // only a typed value is checked. An untyped field's bytes here are
    // placeholders: the device's go in their place.
    const auto typed = [this](int at, int width) { return w->RegisterImage.Typed(Register, at, width); };
    QString text;
    for (int k = 0; k < 4; ++k) {
        TCaSetControls& s = sets[size_t(k)];
        const int at = RecordSize * k;
        text += hd::ToHex(k, 2);
        // A list without a selection has nothing that fits its byte.
        const auto index = [&](plat::TComboBox* combo, int field) -> std::optional<QString> {
            // A field not typed gives zero bytes of its full width, never an empty text, or the
            // fields after it would move.
            if (!typed(at + field, 1))
                return zeros(1);
            if (combo->ItemIndex() < 0) {
                Refuse("input", combo);
                return std::nullopt;
            }
            return hd::ToHex(combo->ItemIndex(), 2);
        };
        const auto word = [&](plat::TEdit* e, int field) -> std::optional<QString> {
            return typed(at + field, 2) ? fieldWord(e) : zeros(2);
        };
        const auto hexField = [&](plat::TEdit* e, int field, int digits) -> std::optional<QString> {
            if (!typed(at + field, digits / 2))
                return zeros(digits / 2);
            // Short text is filled on the left and longer text is not cut, so the size check below
            // catches it.
            const QString v = e->Text().trimmed().toUpper().rightJustified(digits, QLatin1Char('0'));
            if (v.size() > digits || !TGlobClass::IsHex(v)) {
                Refuse("isinteger", e);
                return std::nullopt;
            }
            return v;
        };
        const auto onSwitch = index(s.caSwitch, 1);
        if (!onSwitch)
            return std::nullopt;
        text += *onSwitch;
        // An address with an invalid octet never goes out as fewer bytes.
        const auto ip = typed(at + 2, 4) ? w->AddressHex(s.ecmgIp) : std::optional<QString>(zeros(4));
        if (!ip)
            return std::nullopt;
        text += *ip;
        for (const auto& [e, field] : {std::pair{s.ecmgPort, 6}, std::pair{s.ecmChannelId, 8}}) {
            const auto v = word(e, field);
            if (!v)
                return std::nullopt;
            text += *v;
        }
        // Padded on the left here; only leaving the field pads it on the
        // right (4A02 goes out as 00004A02 when the field was never left).
        const auto id = hexField(s.superCasId, 10, 8);
        if (!id)
            return std::nullopt;
        text += *id;
        const auto mode = index(s.emmMode, 14);
        if (!mode)
            return std::nullopt;
        text += *mode;
        for (const auto& [e, field] : {std::pair{s.emmgTcpPort, 15}, std::pair{s.emmgUdpPort, 17}}) {
            const auto v = word(e, field);
            if (!v)
                return std::nullopt;
            text += *v;
        }
        const auto pid = hexField(s.emmPid, 19, 4);
        if (!pid)
            return std::nullopt;
        text += *pid;
        if (typed(at + 21, 257)) {
            const QString desc = evenHex(s.emmDescriptor->Text());
            if (!TGlobClass::IsHex(desc) || desc.size() / 2 > 255) {
                Refuse("isinteger", s.emmDescriptor);
                return std::nullopt;
            }
            s.emmDescriptor->SetText(desc);
            // Length, bytes and filling always make 257 bytes: AB12 gives 02, the two bytes and
            // 254 zeros. That keeps the ECM ID at offset 278.
            text += hd::ToHex(desc.size() / 2, 2) + desc + zeros(256 - int(desc.size()) / 2);
        } else {
            text += zeros(257);
        }
        // Last in the record, though it stands next to the channel ID on the tab: 1 + 1 + 4 + 2 +
        // 2 + 4 + 1 + 2 + 2 + 2 + 257 bytes come before it, which makes 278.
        const auto ecmId = hexField(s.ecmId, 278, 4);
        if (!ecmId)
            return std::nullopt;
        text += *ecmId;
    }
    if (r.keyPeriodHex) {
        // The key period follows the fourth record. An empty text from the window cancels the
        // save; an untyped period goes in as a placeholder, like the other fields.
        const QString period = typed(4 * RecordSize, 2) ? r.keyPeriodHex() : zeros(2);
        if (period.isEmpty())
            return std::nullopt;
        text += period;
    }
    // Here the placeholders give way to the bytes the device sent; the composed text must not go
    // out without this step.
    const QByteArray data = w->ComposedData(Register, QByteArray::fromHex(text.toLatin1()));
    return r.saveHead + hd::BytesToHex(data);
}

void TCaSettingsPage::Button11Click() {
    // A busy window or a register that cannot be sent ends the click before any field is checked,
    // so no field message comes up.
    if (w->Busy() || w->SendableRegisters({Register}).empty())
        return;
    if (const auto text = SaveCommand())
        w->QueueCounted({*text});
}

void TCaSettingsPage::Button10Click() {
    if (!w->Busy())
        w->QueueCounted({QStringLiteral("0102000410300000")});
}

void TCaSettingsPage::Button22Click() {
    if (!w->Busy())
        w->QueueCounted({QStringLiteral("010200021035")});
}

// ---- what the device holds ----

void TCaSettingsPage::Show(const QByteArray& data) {
    // The data may be shorter than the register: each field checks for itself that its bytes came,
    // so a short item updates the first fields and leaves the others.
    TChannelTsForm* e = Editor();
    const auto byte = [&data](int at) { return at < data.size() ? int(uint8_t(data[at])) : 0; };
    // What the item did not carry stays as the fields and the editor held it.
    const auto carried = [&data](int at, int n) { return at + n <= data.size(); };
    for (int k = 0; k < 4; ++k) {
        TCaSetControls& s = sets[size_t(k)];
        const int at = RecordSize * k;
        // The editor takes a set only whole: a switch without its set, or a
        // set cut short, is not the device's.
        const bool whole = carried(at, RecordSize);
        // Only 0 and 1 have a list entry. Any other value clears the selection, which shows
        // neither OFF nor ON and counts as off below.
        if (carried(at + 1, 1))
            s.caSwitch->SetItemIndex(byte(at + 1) <= 1 ? byte(at + 1) : -1);
        const bool on = s.caSwitch->ItemIndex() > 0;
        if (e && whole) {
            e->CaSwitches[size_t(k)] = on;
            // A set the device holds as switched off keeps no associations in the editor.
            if (!on)
                e->RemoveCaAssociations(k);
        }
        if (carried(at + 2, 4))
            s.ecmgIp->SetIPString(QStringLiteral("%1.%2.%3.%4")
                                      .arg(byte(at + 2))
                                      .arg(byte(at + 3))
                                      .arg(byte(at + 4))
                                      .arg(byte(at + 5)));
        if (carried(at + 6, 2))
            s.ecmgPort->SetText(QString::number(value16(data, at + 6)));
        if (carried(at + 8, 2))
            s.ecmChannelId->SetText(QString::number(value16(data, at + 8)));
        if (carried(at + 10, 4))
            s.superCasId->SetText(hd::BytesToHex(data.mid(at + 10, 4)).leftJustified(8, QLatin1Char('0')));
        if (carried(at + 14, 1))
            s.emmMode->SetItemIndex(byte(at + 14) <= 1 ? byte(at + 14) : -1);
        if (carried(at + 15, 2))
            s.emmgTcpPort->SetText(QString::number(value16(data, at + 15)));
        if (carried(at + 17, 2))
            s.emmgUdpPort->SetText(QString::number(value16(data, at + 17)));
        if (carried(at + 19, 2))
            s.emmPid->SetText(hd::ToHex(value16(data, at + 19), 4));
        // The length is one byte, so n is 255 at most. mid stops at the end of the data, and the
        // check before SetText keeps a cut descriptor out of the field.
        const int n = byte(at + 21);
        const QByteArray priv = data.mid(at + 22, n);
        if (e && whole) {
            TCaSet& set = e->CaSets[size_t(k)];
            // Cleared first, so that a shorter descriptor leaves no bytes of a longer one behind.
            set.fill(0);
            // The editor's bytes 0 to 3 come from offsets 10, 11, 19 and 20 of the record: the
            // first half of the superCasId field and the EMM PID. Byte 4 is the descriptor's
            // length, and the descriptor follows it.
            for (int i = 0; i < 4; ++i)
                set[size_t(i)] = uint8_t(byte(at + (i < 2 ? 10 + i : 17 + i)));
            set[4] = uint8_t(priv.size());
            std::copy(priv.begin(), priv.end(), set.begin() + 5);
        }
        if (carried(at + 22, n))
            s.emmDescriptor->SetText(hd::BytesToHex(priv));
        if (carried(at + 278, 2))
            s.ecmId->SetText(hd::ToHex(value16(data, at + 278), 4));
    }
    if (r.showKeyPeriod && carried(4 * RecordSize, 2))
        r.showKeyPeriod(value16(data, 4 * RecordSize));
    RefreshEditor();
}

void TCaSettingsPage::ShowLinkStatus(const QByteArray& data) {
    // Bytes come in pairs, one pair a set: byte 5 is the EMMG lamp of the third tab. Only the
    // value 1 lights a lamp, and a byte that did not come puts it out.
    for (int i = 0; i < 8; ++i) {
        const TCaSetControls& s = sets[size_t(i / 2)];
        (i % 2 ? s.emmgLamp : s.ecmgLamp)->SetState(i < data.size() && data[i] == 1);
    }
}

// ---- the fields ----

void TCaSettingsPage::SwitchChange(int set) {
    TChannelTsForm* e = Editor();
    plat::TComboBox* combo = sets[size_t(set)].caSwitch;
    if (!e)
        return;
    // Asked only when a set the editor holds as on is turned off while associations exist,
    // whichever set they belong to. The editor still has the old state here, so No needs only the
    // combo put back to ON.
    if (e->CaSwitches[size_t(set)] && combo->ItemIndex() == 0 && !e->CaAssociations.empty() &&
        plat::messageBox(w->WindowTexts.text("CAOFF"), Glob ? Glob->GetSelfCaption() : QString(),
                         plat::MsgIcon::Question, plat::MsgButtons::YesNo, w) == plat::MsgResult::No) {
        combo->SetItemIndex(1);
        return;
    }
    e->CaSwitches[size_t(set)] = combo->ItemIndex() > 0;
    // The associations go before the window's own follow-up runs, so that afterSwitchOff finds
    // them already removed.
    if (!e->CaSwitches[size_t(set)]) {
        e->RemoveCaAssociations(set);
        if (r.afterSwitchOff)
            r.afterSwitchOff();
    }
    RefreshEditor();
}

std::array<plat::TEdit*, 8> TCaSettingsPage::EmmgPorts() const {
    // Each set gives its TCP port at an even place and its UDP port at the odd one after it.
    // Int_Exit searches the whole array and does not depend on the order.
    std::array<plat::TEdit*, 8> out{};
    for (size_t k = 0; k < 4; ++k) {
        out[2 * k] = sets[k].emmgTcpPort;
        out[2 * k + 1] = sets[k].emmgUdpPort;
    }
    return out;
}

// Runs when a decimal field is left. Empty text becomes 0 without a message; text that is no
// integer or lies outside 0 to 65535 becomes 0 with one.
void TCaSettingsPage::Int_Exit(plat::TEdit* edit) {
    const QString text = edit->Text().trimmed();
    if (text.isEmpty()) {
        edit->SetText(QStringLiteral("0"));
        return;
    }
    const std::optional<qint64> value = TGlobClass::IntegerValue(text);
    const auto refuse = [&](const char* key) {
        edit->SetText(QStringLiteral("0"));
        Refuse(key, edit);
    };
    if (!value) {
        refuse("isint");
        return;
    }
    const qint64 v = *value;
    // Text such as $1770 is shown as 6000 from here on, so the field holds the plain decimal form.
    if (r.normalisesDecimals)
        edit->SetText(QString::number(v));
    if (v < 0 || v > 0xFFFF) {
        refuse("isint");
        return;
    }
    // Without normalising there is no duplicate check either, and with it only the eight EMMG
    // ports are compared.
    if (!r.normalisesDecimals)
        return;
    const auto ports = EmmgPorts();
    if (std::find(ports.begin(), ports.end(), edit) == ports.end())
        return;
    // Compares with the other seven ports on all tabs, TCP against UDP too, and by number rather
    // than by text: $1770 on one tab clashes with 6000 on another.
    for (plat::TEdit* other : ports)
        if (other != edit && TGlobClass::IntegerValue(other->Text().trimmed()).value_or(0) == v) {
            refuse("ECMGEMMGPort");
            return;
        }
}

void TCaSettingsPage::Edit9Exit(plat::TEdit* edit) {
    const int set = SetOf(edit);
    if (set < 0)
        return;
    QString text = edit->Text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("00000000");
    // Filled on the right, as the editor takes the first four digits: 4A02 becomes 4A020000 and
    // gives the bytes 4A and 02. Text over eight digits passes this line uncut and is refused
    // below.
    text = text.leftJustified(8, QLatin1Char('0')).toUpper();
    edit->SetText(text);
    if (!TGlobClass::IsHex(text) || text.size() > 8) {
        edit->SetText(QStringLiteral("00000000"));
        Refuse("isinteger", edit);
        return;
    }
    if (TChannelTsForm* e = Editor()) {
        const quint64 id = hd::ParseHex(text.left(4), 4).value_or(0);
        e->CaSets[size_t(set)][0] = uint8_t(id >> 8);
        e->CaSets[size_t(set)][1] = uint8_t(id);
    }
}

bool TCaSettingsPage::CheckHexRange(const QString& text, int low, bool showMessage, int high) {
    // Empty text fails like text that is not hex. The comparison is made in 64 bits, as eight
    // digits such as FFFFFFFF would not fit an int.
    const auto v = TGlobClass::IsHex(text) && !text.isEmpty() ? hd::ParseHex(text, 8) : std::nullopt;
    if (v && qint64(*v) >= low && qint64(*v) <= high)
        return true;
    if (showMessage)
        w->Tell(QStringLiteral("isinteger"), plat::MsgIcon::Error);
    return false;
}

// Checks a new PID in two steps, first its range and then whether the output uses it already,
// before the editor takes it; either failure puts back the editor's value.
void TCaSettingsPage::EmmPidExit(plat::TEdit* edit) {
    const int set = SetOf(edit);
    if (set < 0)
        return;
    TChannelTsForm* e = Editor();
    QString text = edit->Text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("0020");
    text = text.rightJustified(4, QLatin1Char('0')).toUpper();
    edit->SetText(text);
    if (!e)
        return;
    // A value equal to the editor's is not checked again, so just passing through the field brings
    // up no message.
    const QString previous = hd::ToHex(e->CaSetEmmPid(set), 4);
    if (text == previous)
        return;
    const auto putBack = [&] {
        edit->SetText(previous);
        edit->SelectAll();
        if (edit->isVisible())
            edit->SetFocus();
    };
    if (!CheckHexRange(text, 0x0020, true, 0x1FFE)) {
        putBack();
        return;
    }
    // IsOutputPidUsed gets a copy, so text is still the checked value when it is parsed and stored
    // below.
    QString candidate = text;
    if (e->IsOutputPidUsed(QStringLiteral("0000"), candidate, -1, -1)) {
        w->Tell(QStringLiteral("ishave"), plat::MsgIcon::Error);
        putBack();
        return;
    }
    const int pid = int(hd::ParseHex(text, 4).value_or(0));
    e->CaSets[size_t(set)][2] = uint8_t(pid >> 8);
    e->CaSets[size_t(set)][3] = uint8_t(pid);
}

void TCaSettingsPage::Edit14Exit(plat::TEdit* edit) {
    const int set = SetOf(edit);
    if (set < 0)
        return;
    const QString text = evenHex(edit->Text());
    if (text.isEmpty())
        return;
    if (!TGlobClass::IsHex(text) || text.size() / 2 > 255) {
        edit->SetText(QString());
        Refuse("isinteger", edit);
        return;
    }
    edit->SetText(text);
    if (TChannelTsForm* e = Editor()) {
        const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
        TCaSet& s = e->CaSets[size_t(set)];
        // Everything from the length byte on is cleared first, so a shorter descriptor leaves no
        // tail of the old one.
        std::fill(s.begin() + 4, s.end(), uint8_t(0));
        s[4] = uint8_t(bytes.size());
        std::copy(bytes.begin(), bytes.end(), s.begin() + 5);
    }
}

void TCaSettingsPage::Edit46Exit(plat::TEdit* edit) {
    QString text = edit->Text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("0000");
    text = text.rightJustified(4, QLatin1Char('0')).toUpper();
    edit->SetText(text);
    // Any hex value up to FFFF will do, so only other text is refused, and the field then falls
    // back to 0000. Nothing is copied to the editor; SaveCommand reads this field directly.
    if (!CheckHexRange(text, 0, true, 0xFFFF)) {
        if (edit->isVisible())
            edit->SetFocus();
        edit->SetText(QStringLiteral("0000"));
        edit->SelectAll();
    }
}

void TCaSettingsPage::IPEdit4Exit(TIPEdit* edit) {
    // Reading the address and setting it again makes the field show the form GetIPString gives.
    edit->SetIPString(edit->GetIPString());
}

void TCaSettingsPage::Hex_KeyPress(plat::TEdit* edit, QChar& key) {
    psi::EnterRunsExit(edit, key, Keys::Hex);
}

void TCaSettingsPage::DecimalKeyPress(plat::TEdit* edit, QChar& key) {
    psi::EnterRunsExit(edit, key, Keys::Digits);
}

int TCaSettingsPage::SetOf(const QWidget* field) const {
    // Finds the set by the tab the field lies on, so handlers shared by the four tabs need no set
    // number. A field on none of them, or a call before Create has made the tabs, gives -1, and
    // the exit handlers that ask stop there.
    for (int k = 0; k < 4; ++k)
        if (sets[size_t(k)].tab && sets[size_t(k)].tab->isAncestorOf(field))
            return k;
    return -1;
}
