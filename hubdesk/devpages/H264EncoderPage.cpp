// The H.264 HD encoder page: its controls, "Read Setting" from the
// encoder's parameter block and "Send Setting" as its two frames.
#include "common/IPEdit.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/SectionRecords.h"
#include "platform/Controls.h"
#include <QAction>
#include <QBoxLayout>
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/devpages/H264EncoderPage.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// The length is given because the bytes hold zeros: built from the bare literal, the array would
// end at the first zero and keep two bytes instead of four.
const QByteArray kDataHeader("\x01\x06\x00\x00", 4);

const QString kMacMask = QStringLiteral("!AA-AA-AA-AA-AA-AA;");
// In Kbps, like the field's caption. It limits only a rate taken from the edit box, not one the
// device reported.
constexpr int kMaxVideoRate = 20000;

// A group of radio buttons of their own, side by side.
QGroupBox* radioGroup(const QString& caption, std::initializer_list<QWidget*> items) {
    // The box has no parent yet, so the caller has to put it in a layout. The widgets added to its
    // row become its children and are deleted with it.
    auto* box = new QGroupBox(caption);
    auto* row = new QHBoxLayout(box);
    for (QWidget* w : items)
        row->addWidget(w);
    row->addStretch(1);
    return box;
}

// Characters 1, 2, 4, 5, ... 16, 17 are hex digits.
bool IsMacText(const QString& text) {
    // The last index read below is 5 * 3 + 1 = 16, so a shorter text has to be turned away before
    // the loop.
    if (text.size() < 17)
        return false;
    // Each group starts three characters after the last: group 2 reads indexes 6 and 7. The
    // separators at 2, 5, 8, 11 and 14 are not looked at.
    for (int group = 0; group < 6; ++group)
        for (int i = 0; i < 2; ++i)
            if (!isxdigit(text.at(group * 3 + i).toLatin1()))
                return false;
    return true;
}

} // namespace

// The order matters. The tab control comes first, then the system tab, because
// BuildH264EncoderPage adds to that tab's layout. The Watch calls come last because their lists
// copy the control pointers, which are null until both builders have run. The Field keys given to
// Watch are the ones the read passes to Values.Take and the send to Values.Untouched.
H264EncoderPage::H264EncoderPage(const PageServices& f) : DevicePage(f) {
    // The page keeps its own tabs; "IP In/Out" starts hidden.
    PageControl46 = new plat::TPageControl;
    frm.frame.PageLayout(QStringLiteral("TabSheet46"))->addWidget(PageControl46);
    BuildH264SystemTab();
    BuildH264EncoderPage();
    Values.Watch(kInput, {h2641[0], h2641[1], h2641[2], h2641[3]});
    Values.Watch(kAudioChoice, {h2642[0], h2642[1]});
    Values.Watch(kVideoMode, {h26481, h26482});
    Values.Watch(kVideoRate, {h2649});
    Values.Watch(kAudioRate, {h264A});
    Values.Watch(kSdt, {h2646});
}

// Adds the rate, PID and table controls to the existing system tab, then builds the network tab.
// It needs SystemParameterTab with its box layout already in place, since the layout pointer is
// cast and used unchecked.
void H264EncoderPage::BuildH264EncoderPage() {
    auto radio = [](const char* name, const char* caption) {
        return Named(new plat::TRadioButton(QString::fromLatin1(caption)), name);
    };
    auto edit = [](const char* name) { return Named(new plat::TEdit, name); };

    // The input and audio choices are on the tab already.
    auto* system = static_cast<QBoxLayout*>(SystemParameterTab->layout());
    auto* extra = new QVBoxLayout;
    // The last item of the column is its stretch, so count() - 1 puts the new controls just above
    // it. With two group boxes and the stretch the count is 3 and the insert position 2.
    system->insertLayout(system->count() - 1, extra);
    // From here on "system" is the inner column, so later additions also stay above the stretch.
    system = extra;
    Label306 = Named(new QLabel(QStringLiteral("SDI")), "Label306");
    system->addWidget(Label306);
    h26481 = radio("h26481", "CBR");
    h26482 = radio("h26482", "VBR");
    system->addWidget(radioGroup(QStringLiteral("Video mode"), {h26481, h26482}));

    auto* values = new QFormLayout;
    system->addLayout(values);
    h2649 = edit("h2649");
    values->addRow(QStringLiteral("Video bit rate(Kbps)"), h2649);
    h264A = Named(new plat::TComboBox, "h264A");
    // The device gets the position in this list, not the rate: "128" goes out as 3. Reordering or
    // inserting items would change what both the read and the send mean.
    h264A->Items.AddStrings({"64", "96", "112", "128", "160", "192", "224", "256", "320", "384"});
    values->addRow(QStringLiteral("Audio bit rate(Kbps)"), h264A);
    struct Row {
        // A reference to the member pointer, so the loop below fills in the page's own fields and
        // not copies.
        plat::TEdit*& edit;
        const char* name;
        const char* caption;
    } rows[] = {
        {h264B, "h264B", "PMT PID"},         {h264C, "h264C", "Video PID"},
        {h264D, "h264D", "Audio PID"},       {h264E, "h264E", "PCR PID"},
        {h264G, "h264G", "Provider"},        {h264H, "h264H", "Program name"},
        {h264F, "h264F", "Program number"},  {h2643, "h2643", "Bit rate"},
        {h2644, "h2644", "Original network id"}, {h2645, "h2645", "Transport stream id"},
    };
    for (Row& r : rows) {
        r.edit = edit(r.name);
        values->addRow(QString::fromLatin1(r.caption), r.edit);
    }
    h2646 = Named(new plat::TCheckBox(QStringLiteral("Insert SDT Table")), "h2646");
    values->addRow(h2646);

    IpInOutTab = Named(new QWidget, "TabSheet51");
    PageControl46->addTab(IpInOutTab, QStringLiteral("IP In/Out"));
    auto* network = new QFormLayout(IpInOutTab);
    IPEdit1 = Named(new TIPEdit, "IPEdit1");
    IPEdit2 = Named(new TIPEdit, "IPEdit2");
    IPEdit3 = Named(new TIPEdit, "IPEdit3");
    IPEdit4 = Named(new TIPEdit, "IPEdit4");
    h264udp = edit("h264udp");
    MaskEdit3 = Named(new plat::TMaskEdit, "MaskEdit3");
    MaskEdit1 = Named(new plat::TMaskEdit, "MaskEdit1");
    for (plat::TMaskEdit* mac : {MaskEdit3, MaskEdit1}) {
        mac->SetEditMask(kMacMask);
        mac->SetText(frm.state.MacAddressText1);
    }
    network->addRow(QStringLiteral("IP address"), IPEdit1);
    network->addRow(QStringLiteral("Netmask"), IPEdit2);
    network->addRow(QStringLiteral("Gateway"), IPEdit3);
    network->addRow(QStringLiteral("MAC"), MaskEdit1);
    network->addRow(QStringLiteral("Destination IP"), IPEdit4);
    network->addRow(QStringLiteral("Destination UDP port"), h264udp);
    network->addRow(QStringLiteral("Target MAC"), MaskEdit3);
    PageControl46->SetTabVisible(IpInOutTab, false);
    PageControl46->SetActivePage(SystemParameterTab);
}

// Every control is emptied first, and the remembered device values are dropped at the end. The
// page then holds nothing from which a send could repeat the last device's settings.
void H264EncoderPage::ResetForNewDevice() {
    for (plat::TRadioButton* r : {h2641[0], h2641[1], h2641[2], h2641[3], h2642[0], h2642[1], h26481, h26482})
        r->SetChecked(false);
    for (plat::TEdit* e : {h2649, h264B, h264C, h264D, h264E, h264G, h264H, h264F, h2643, h2644, h2645, h264udp})
        e->SetText(QString());
    h264A->SetItemIndex(-1);
    h2646->SetChecked(false);
    for (TIPEdit* ip : {IPEdit1, IPEdit2, IPEdit3, IPEdit4})
        ip->SetIPString(QStringLiteral("0.0.0.0"));
    // Has to come before the loop below, which copies the stored text into both MAC edits.
    frm.state.ResetMacAddresses();
    for (plat::TMaskEdit* mac : {MaskEdit3, MaskEdit1})
        mac->SetText(frm.state.MacAddressText1);
    // Version 0 has none of the tested bits, so the call after it hides both the network tab and
    // the SDI choice.
    H264VersionNumber = 0;
    ApplyH264Visibility();
    // Comes after the controls have been changed. A number still held here could otherwise be
    // returned by Values.Untouched and be sent to the newly selected device.
    Values.Forget();
}

void H264EncoderPage::ApplyH264Visibility() {
    // All bits of the mask must be set, not just one. The tab needs bits 0 and 2, SDI needs bits 0
    // and 1: version 3 shows SDI only, 5 the tab only, 7 both, and 6 neither because bit 0 is
    // missing.
    PageControl46->SetTabVisible(IpInOutTab, (H264VersionNumber & 5) == 5);
    const bool sdi = (H264VersionNumber & 3) == 3;
    h2641[3]->setVisible(sdi);
    Label306->setVisible(sdi);
}

// Fetches the block as one text split at semicolons and spreads its 26 fields over the page, the
// shared state and the alarm list. Without block text there is no number in field 1, so the method
// throws before it changes a control. A bad number further on throws with the earlier controls
// already filled.
void H264EncoderPage::ReadH264EncoderSettings() {
    const QString name = frm.link.DeviceSection();
    const QString ip = TMyIniFile(frm.store.SettingsPath).ReadString(name, QStringLiteral("IP Address"), QString());
    QString t;
    ReadH264EncoderBlock(t);
    auto field = [&t](int n) { return SettingsStore::GetField(t, QLatin1Char(';'), n); };
    // A field read as a number must be one: the read stops there otherwise.
    auto number = [&](int n) {
        bool ok = false;
        const int v = field(n).trimmed().toInt(&ok);
        if (!ok)
            throw std::invalid_argument("H.264 parameter field " + std::to_string(n) + " is not a number");
        return v;
    };
    // Held until the method returns, so that all control changes below happen while the page is
    // being filled from the device and not by the operator.
    const DeviceValues::Filling fill(Values);
    for (const Field f : {kInput, kAudioChoice, kVideoMode, kAudioRate})
        Values.Take(f, number(f));
    // A rate above what a send lets the operator type goes back as it came.
    for (const Field f : {kVideoRate, kSdt}) {
        // These two may be something other than a number; then no device value is taken and the
        // read goes on. The 64-bit conversion also keeps a rate such as 3000000000, which an int
        // could not hold.
        bool whole = false;
        if (const qint64 value = field(f).trimmed().toLongLong(&whole); whole)
            Values.Take(f, value);
    }
    // A number outside 0 to 3 changes no button, but it has already been taken into Values, so an
    // untouched field can still go back with it. The audio choice is switched here along with the
    // input, as the click handlers do.
    switch (number(1)) {
    case 0: h2641[0]->SetChecked(true); SetAudioChoiceEnabled(true); break;
    case 1: h2641[1]->SetChecked(true); SetAudioChoiceEnabled(true); break;
    case 2: h2641[2]->SetChecked(true); SetAudioChoiceEnabled(false); break;
    case 3: h2641[3]->SetChecked(true); SetAudioChoiceEnabled(false); break;
    default: break;
    }
    // Counted from 1, while the input and the video mode count from 0. The send uses the same
    // numbers.
    switch (number(2)) {
    case 1: h2642[0]->SetChecked(true); break;
    case 2: h2642[1]->SetChecked(true); break;
    default: break;
    }
    switch (number(3)) {
    case 0: h26481->SetChecked(true); break;
    case 1: h26482->SetChecked(true); break;
    default: break;
    }
    h2649->SetText(field(4));
    h264A->SetItemIndex(number(5));
    h264B->SetText(field(6));
    h264C->SetText(field(7));
    h264D->SetText(field(8));
    h264E->SetText(field(9));
    h264G->SetText(field(10));
    // The sense is inverted: "0" ticks the box and any other text clears it. The send writes "0"
    // for a ticked box to match.
    h2646->SetChecked(field(11) == QLatin1String("0"));
    h2643->SetText(field(12));
    h2644->SetText(field(13));
    h2645->SetText(field(14));
    h264H->SetText(field(15));
    h264F->SetText(field(16));

    frm.tree.HardwareVersionText = field(17);
    // Set before the visibility call, which reads it. SendH264EncoderParameters also hands it to
    // the frame builder, so a send works with the version from the last read, or 0 after a reset.
    H264VersionNumber = number(18);
    ApplyH264Visibility();

    // The encoder's status: 1 and 2 each add an alarm row under the device's name and address,
    // other numbers add none.
    switch (number(19)) {
    case 1: frm.alarms.AddAlarmRow(name, ip, frm.text.Chinese() ? QStringLiteral("码流溢出!") : QStringLiteral("Rate overflow!")); break;
    case 2:
        frm.alarms.AddAlarmRow(name, ip, frm.text.Chinese() ? QStringLiteral("输入无信号!") : QStringLiteral("Input no signal!"));
        break;
    default: break;
    }

    // The block's order is destination, own address, gateway, netmask. This is neither the order
    // of the controls' numbers nor that of the page, and the send follows it too.
    IPEdit4->SetIPString(field(20));
    IPEdit1->SetIPString(field(21));
    IPEdit3->SetIPString(field(22));
    IPEdit2->SetIPString(field(23));
    h264udp->SetText(field(24));
    MaskEdit3->SetText(field(25));
    // Both MACs are also kept in the shared state, because the send falls back on them when an
    // edit holds no valid MAC.
    frm.state.MacAddressText1 = field(25);
    MaskEdit1->SetText(field(26));
    frm.state.MacAddressText2 = field(26);
}

void H264EncoderPage::SendH264Encoder(const QString& name) {
    if (frm.link.ConnectTcpDevice(name) != 0)
        return; // the connection's alarm row says so
    // Disabled only after the connection is made, so the early return above has no button to
    // restore.
    frm.frame.SendButton->setEnabled(false);
    // A missing completion is said by the frame's own "Error!".
    SendH264EncoderSettings();
    frm.link.WaitMs(2000);
    frm.text.Say(QStringLiteral("Finish"), QStringLiteral("完成！"));
    frm.frame.SendButton->setEnabled(true);
}

bool H264EncoderPage::SendH264EncoderSettings() {
    QString parameters;
    // Every value gets its own semicolon, even an empty one, so a missing value still holds its
    // place: "0;;1;" has an empty second field.
    auto add = [](QString& text, const QString& value) { text += value + QLatin1Char(';'); };

    // A choice left without a ticked button stays empty, and the frame
    // builder refuses it rather than shifting the fields after it.
    const auto& inputs = h2641;
    // A field left alone goes back as the device sent it, whatever button
    // or item shows it; the rate's cap is for what the operator typed.
    const auto chosen = [this](Field field, const std::function<QString()>& control) {
        const std::optional<qint64> device = Values.Untouched(field);
        return device ? QString::number(*device) : control();
    };
    add(parameters, chosen(kInput, [&inputs] {
        QString input;
        for (int i = 0; i < 4; ++i)
            if (inputs[i]->Checked())
                input = QString::number(i);
        return input;
    }));
    add(parameters, chosen(kAudioChoice, [this] {
        return h2642[0]->Checked() ? QStringLiteral("1") : h2642[1]->Checked() ? QStringLiteral("2") : QString();
    }));
    add(parameters, chosen(kVideoMode, [this] { return h26481->Checked() ? QStringLiteral("0") : QStringLiteral("1"); }));
    add(parameters, chosen(kVideoRate, [this] {
        bool isNumber = false;
        // A typed 25000 becomes 20000 in the edit as well, so the operator sees what was sent.
        // Text that is no number converts to 0, passes the comparison unchanged and is left for
        // the frame builder to judge.
        if (h2649->Text().trimmed().toLongLong(&isNumber) > kMaxVideoRate && isNumber)
            h2649->SetText(QString::number(kMaxVideoRate));
        return h2649->Text();
    }));
    add(parameters, chosen(kAudioRate, [this] { return QString::number(h264A->ItemIndex()); }));
    // The order of these lists is the wire order. They fill fields 6 to 10 and, after the SDT flag
    // in field 11, fields 12 to 16, just as the read takes them apart.
    for (plat::TEdit* e : {h264B, h264C, h264D, h264E, h264G})
        add(parameters, e->Text());
    add(parameters, chosen(kSdt, [this] { return h2646->Checked() ? QStringLiteral("0") : QStringLiteral("1"); }));
    for (plat::TEdit* e : {h2643, h2644, h2645, h264H, h264F})
        add(parameters, e->Text());
    // The result is only remembered: the network frame is built and sent even when the parameters
    // were not taken.
    const bool parametersTaken = SendH264EncoderParameters(parameters) == 0;

    // A MAC that is not six hex pairs is refused, and the one stored before
    // goes out instead.
    auto mac = [this](plat::TMaskEdit* edit, QString& stored) {
        const QString text = edit->Text();
        if (IsMacText(text)) {
            stored = text;
            return text;
        }
        frm.text.Say(QStringLiteral("MAC Address error"), QStringLiteral("MAC地址错误！"));
        edit->SetText(stored);
        return stored;
    };
    QString network;
    // Same order as fields 20 to 26 of the block: four addresses, the UDP port, then the target
    // MAC before the board's own.
    for (TIPEdit* e : {IPEdit4, IPEdit1, IPEdit3, IPEdit2})
        add(network, e->IPString());
    add(network, h264udp->Text());
    add(network, mac(MaskEdit3, frm.state.MacAddressText1));
    add(network, mac(MaskEdit1, frm.state.MacAddressText2));
    const bool networkTaken = SendH264EncoderNetwork(network) == 0;

    ApplyH264Visibility();
    return parametersTaken && networkTaken;
}

// The "System parameter" tab: the inputs and the audio choice the analogue
// inputs switch on.
void H264EncoderPage::BuildH264SystemTab() {
    SystemParameterTab = new QWidget;
    PageControl46->insertTab(0, SystemParameterTab, QStringLiteral("System parameter"));
    PageControl46->SetActivePageIndex(0);
    auto* column = new QVBoxLayout(SystemParameterTab);

    auto* inputs = new QGroupBox(QStringLiteral("Input signal chunnel"));
    auto* inputRow = new QHBoxLayout(inputs);
    const char* const inputCaptions[4] = {"CVBS", "YPbPr", "HDMI", "SDI"};
    using Handler = void (H264EncoderPage::*)();
    // Matched by index with the captions and with h2641, whose index is also the input number sent
    // to the device. The three have to be kept in step.
    const Handler handlers[4] = {&H264EncoderPage::h26411Click, &H264EncoderPage::h26412Click,
                                 &H264EncoderPage::h26413Click, &H264EncoderPage::h26414Click};
    for (int i = 0; i < 4; ++i) {
        // A reference to the array slot, so the assignment below stores the button in the member
        // array.
        plat::TRadioButton*& b = h2641[std::size_t(i)];
        b = new plat::TRadioButton(QString::fromLatin1(inputCaptions[i]));
        b->setObjectName(QStringLiteral("h2641%1").arg(i + 1));
        // The handler is copied into the closure, since the loop variable no longer exists when
        // the button is clicked.
        b->OnClick = [this, h = handlers[i]] { (this->*h)(); };
        inputRow->addWidget(b);
    }
    column->addWidget(inputs);

    auch264 = Named(new QGroupBox(QStringLiteral("Audio signal chunnel")), "auch264");
    auto* audioRow = new QHBoxLayout(auch264);
    const char* const audioCaptions[2] = {"balance", "inbalance"};
    for (int i = 0; i < 2; ++i) {
        plat::TRadioButton*& b = h2642[std::size_t(i)];
        b = new plat::TRadioButton(QString::fromLatin1(audioCaptions[i]));
        b->setObjectName(QStringLiteral("h2642%1").arg(i + 1));
        audioRow->addWidget(b);
    }
    column->addWidget(auch264);
    // BuildH264EncoderPage counts on this stretch being the last item of the column when it
    // inserts its controls.
    column->addStretch(1);
}

void H264EncoderPage::SetAudioChoiceEnabled(bool on) {
    // Only the enabled state changes. The send looks at the ticks alone, so a disabled audio
    // choice is still sent.
    for (plat::TRadioButton* b : h2642)
        b->SetEnabled(on);
}

void H264EncoderPage::h26411Click() { SetAudioChoiceEnabled(true); }
void H264EncoderPage::h26412Click() { SetAudioChoiceEnabled(true); }
void H264EncoderPage::h26413Click() { SetAudioChoiceEnabled(false); }
void H264EncoderPage::h26414Click() { SetAudioChoiceEnabled(false); }

// The commands on the link.
int H264EncoderPage::SendH264EncoderParameters(const QString& text) {
    // A value too large for its field leaves out these parameters only; a
    // text that is no number ends the send on its exception path.
    const auto frame = BuiltFitting([&] { return frames::H264ParameterFrame(text, H264VersionNumber); },
                             LeftOut(QStringLiteral("The encoder parameters were not sent."),
                                     QStringLiteral("编码器参数未发送。")));
    // Leaves before anything is written, so the device is not left waiting for the rest of an
    // exchange.
    if (!frame)
        return 1;
    frm.link.IdTCPClient.write(*frame);
    // Two separate answers are awaited, readiness first and then the acknowledgement. Only a
    // missing acknowledgement shows the message here.
    if (frm.link.WaitDeviceReady() != 0)
        return 1;
    if (frm.link.WaitTcpAck() != 0) {
        ShowPlain(QStringLiteral("Error!"));
        // SendH264Encoder has disabled the button by now; this makes it usable again as soon as
        // the failure has been shown.
        frm.frame.SendButton->setEnabled(true);
        return 1;
    }
    return 0;
}

int H264EncoderPage::SendH264EncoderNetwork(const QString& text) {
    const auto frame = BuiltFitting([&] { return frames::H264NetworkFrame(text); }, NetworkSettingsLeftOut());
    if (!frame)
        return 1;
    frm.link.IdTCPClient.write(*frame);
    // The acknowledgement is awaited only if the device reported ready. Either failure gives 1,
    // with no message from this method.
    return frm.link.WaitDeviceReady() == 0 && frm.link.WaitTcpAck() == 0 ? 0 : 1;
}

int H264EncoderPage::SendH264EncoderMac(const QString& mac) {
    const auto frame = Built([&] { return frames::H264MacFrame(mac); });
    if (!frame)
        return 1;
    SendFrame(*frame);
    return frm.link.WaitTcpAck() == 0 ? 0 : 1;
}

void H264EncoderPage::ReadH264EncoderBlock(QString& text, QChar macSeparator) {
    frm.link.IdTCPClient.write(frames::H264BlockRequest());
    // The head on the link's read time-out; the block through the reader.
    if (frm.link.IdTCPClient.read(4) != kDataHeader)
        return;
    // The result is dropped on purpose: these bytes have to be taken off the stream so that the
    // next read starts at the block itself.
    ReadReplyBytes(frames::kH264BlockItemHead);
    text = frames::H264BlockText(ReadReplyBytes(frames::kH264BlockBytes), macSeparator);
}
