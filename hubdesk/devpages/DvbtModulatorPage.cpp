// The DVB-T modulator's "Parameters" tab: the modulation parameters, the
// input lamps and bit rates read from the device, and the settable values
// sent back in one checksummed frame. The device is the store of these
// values; nothing goes to the settings file.
#include "hubdesk/devpages/DvbtModulatorPage.h"
#include "hubdesk/mainwin/PageHost.h"
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/devpages/DeviceFrames.h"
#include "hubdesk/devpages/DvbtValues.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

DvbtModulatorPage::DvbtModulatorPage(PageHost& f) : DevicePage(f) {
    PageControl21 = Named(new plat::TPageControl, "PageControl21");
    TabSheet87 = Named(new QWidget, "TabSheet87");
    auto* grid = new QGridLayout(TabSheet87);
    const auto list = [](const char* name, const QStringList& items) {
        auto* box = Named(new plat::TComboBox, name);
        box->Items.AddStrings(items);
        // Lists only: a typed value would be no item to send.
        box->SetStyle(plat::TComboBox::csDropDownList);
        return box;
    };
    const auto edit = [](const char* name) {
        auto* e = Named(new plat::TEdit, name);
        e->OnKeyPress = [](QChar& key) { TT7KeyPress(key); };
        return e;
    };
    TT1 = list("TT1", {"QPSK", "QAM16", "QAM64"});
    TT2 = list("TT2", {"1", "2", "4"});
    TT2->setEnabled(false);
    TT3 = list("TT3", {"1/2", "2/3", "3/4", "5/6", "7/8"});
    TT4 = list("TT4", {"1/32", "1/16", "1/8", "1/4"});
    TT5 = list("TT5", {"2k", "8k"});
    TT6 = list("TT6", {"6M", "7M", "8M"});
    TT7 = edit("TT7");
    TT8 = edit("TT8");
    TT9 = list("TT9", dvbt::GainItems());
    TT20 = Named(new plat::TShape, "TT20");
    TT21 = Named(new plat::TShape, "TT21");
    TT22 = Named(new plat::TEdit, "TT22");
    TT23 = Named(new plat::TEdit, "TT23");
    TT22->SetReadOnly(true);
    TT23->SetReadOnly(true);
    const std::pair<const char*, QWidget*> rows[] = {
        {"constellation", TT1},   {"alpha", TT2},     {"CodeRate", TT3},         {"guard_interva", TT4},
        {"Carrier mode", TT5},    {"bandwidth", TT6}, {"centre frequency", TT7}, {"RF Out frequency", TT8},
        {"Out gain", TT9},        {"Overflow", TT20}, {"TS_locked", TT21},       {"Input bit rate", TT22},
        {"Output bit rate", TT23}};
    int row = 0;
    for (const auto& [caption, control] : rows) {
        auto* label = new QLabel(QString::fromLatin1(caption));
        grid->addWidget(label, row, 0);
        grid->addWidget(control, row++, 1);
        if (control == TT7)
            label->setVisible(false);
    }
    TT7->setVisible(false);
    // Register and scan values the page keeps out of sight.
    for (auto [field, name] : {std::pair{&TT103, "TT103"},
                               {&TT11, "TT11"},
                               {&TT12, "TT12"},
                               {&TT13, "TT13"},
                               {&TT15, "TT15"},
                               {&TT16, "TT16"},
                               {&TT17, "TT17"},
                               {&TT18, "TT18"}}) {
        *field = edit(name);
        (*field)->setVisible(false);
        grid->addWidget(*field, row++, 1);
    }
    grid->setRowStretch(row, 1);
    PageControl21->addTab(TabSheet87, QStringLiteral("Parameters"));
    frm.PageLayout(QStringLiteral("TabSheet76"))->insertWidget(0, PageControl21);
}

void DvbtModulatorPage::TT7KeyPress(QChar& key) { DecimalKeyPress(key, false); }

void DvbtModulatorPage::ReadDvbtParameters() {
    const QString name = frm.SelectedNodeText();
    const QString ip = frm.OpenSettings().ReadString(name, QStringLiteral("IP Address"), QString());
    // Refilled on every read; the gain shown stays when the device's is
    // not in the list.
    const int gain = TT9->ItemIndex();
    TT9->Items.Clear();
    TT9->Items.AddStrings(dvbt::GainItems());
    TT9->SetItemIndex(gain);

    QString text;
    ReadDeviceIdentity(text);
    const QStringList f = frames::EndedItems(text, QLatin1Char(';'));
    if (f.size() < 14)
        throw plat::SocketError(plat::SocketError::Kind::Other, "parameter values incomplete");
    // A device value outside a list leaves that control as it was.
    const auto select = [&f](plat::TComboBox* box, int field, int divisor) {
        if (const int item = dvbt::ListItem(f[field], divisor, box->Items.Count()); item >= 0)
            box->SetItemIndex(item);
    };
    select(TT1, 0, 1);
    select(TT2, 1, 2); // 1, 2, 4
    select(TT3, 2, 1);
    select(TT4, 3, 1);
    select(TT5, 4, 1);
    select(TT6, 5, 1);
    TT7->SetText(f[6]);
    TT8->SetText(f[7]);
    select(TT9, 8, 5); // tenths of a dB in 0.5 dB items
    // "2.3": the text holds its point already.
    frm.HardwareVersionText = f[9];
    frm.FillInfoPanel(frm.DeviceKindText(name), ip, QStringLiteral("  硬件版本:V "), true);
    TT20->SetState(f[10] != QLatin1String("128"));
    TT21->SetState(f[11] != QLatin1String("0"));
    TT22->SetText(f[12]);
    TT23->SetText(f[13]);
}

int DvbtModulatorPage::SendDvbtParameters() {
    const auto item = [](plat::TComboBox* box, const char* what) {
        if (box->ItemIndex() < 0)
            throw frames::BadValue(QString::fromLatin1(what), box->Text());
        return QString::number(box->ItemIndex()) + QLatin1Char(';');
    };
    QString text = item(TT1, "constellation") + TT2->Text() + QLatin1Char(';') + item(TT3, "code rate") +
                   item(TT4, "guard interval") + item(TT5, "carrier mode") + item(TT6, "bandwidth");
    TT7->SetText(QString::number(dvbt::kCentreFrequencyKhz));
    TT8->SetText(dvbt::FitRfFrequency(TT8->Text()));
    text += TT7->Text() + QLatin1Char(';') + TT8->Text() + QLatin1Char(';') + dvbt::GainTenths(TT9->Text()) +
            QLatin1Char(';');
    return SetDvbtParameterValues(text);
}

int DvbtModulatorPage::SetDvbtParameterValues(const QString& text) {
    return SendAcknowledged(dvbt::ParametersFrame(text));
}

void DvbtModulatorPage::SendDvbtModulator(const QString& name) {
    DisableSendButtons(true);
    if (frm.ConnectTcpDevice(name) != 0)
        return;
    // The output NIT download joins here once it is built.
    if (SendDvbtParameters() != 0) {
        ShowPlain(QStringLiteral("send Error!"));
        return;
    }
    frm.Say(QStringLiteral("Finish"), QStringLiteral("完成！"));
}

int DvbtModulatorPage::ReadDvbtModulatorStatus() {
    const QByteArray data = ReadChecksummedReply(frames::DvbtModulatorStatusRequest(), frames::kDvbtStatusByte + 1);
    return uint8_t(data[frames::kDvbtStatusByte]);
}
