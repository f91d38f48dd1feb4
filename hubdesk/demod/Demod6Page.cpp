// The six-channel demodulator's page: its tabs and the "Tuner Parameter"
// tab's reads and Set.
#include "hubdesk/demod/Demod6Page.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/SectionRecords.h"
#include "platform/Timer.h"
#include <QBoxLayout>
#include "hubdesk/demod/DemodFrames.h"
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/demod/DemodShared.h"
#include "hubdesk/demod/DemodText.h"
#include "hubdesk/demod/DemodTunerPanel.h"
#include "platform/Controls.h"
#include "platform/TreeView.h"

#include <QGridLayout>
#include <QLabel>

namespace {

using demod::Field;
using demod::IsNumber;

} // namespace

// Builds the page's tabs, joins their controls to the page's methods and carries the tuner
// exchange with the device. A channel radio or Get ends in ChannelClick, which takes the busy
// hold, connects, reads the TS data and one tuner's status, and hands the status to ShowStatus and
// Show22kRow. Set takes the same hold and connection and sends what the panel shows. The hardware
// version text, field 4 of the TS data, is shared by all of these and decides how a status is
// decoded, so it has to be current before a status is shown.
const QStringList& Demod6Page::ProgramKeys() {
    return demod::ProgramRecordKeys();
}

Demod6Page::Demod6Page(const PageServices& f) : DevicePage(f) {
    PageControl4 = Named(new plat::TPageControl, "PageControl4");
    auto tab = [this](const char* name, const char* english, const char* chinese) {
        auto* page = Named(new QWidget, name);
        PageControl4->addTab(page, QString::fromUtf8(english));
        const QString key = QString::fromLatin1(name);
        frm.text.Lang.add(key, QString::fromUtf8(english), QString::fromUtf8(chinese));
        frm.text.Lang.bindTab(PageControl4, page, key);
        return page;
    };
    TabSheet19 = tab("TabSheet19", "Tuner Parameter", "调谐参数");
    TabSheet20 = tab("TabSheet20", "Program", "节目");
    TabSheet21 = tab("TabSheet21", "TS Data", "TS 数据");
    TabSheet22 = tab("TabSheet22", "NIT", "NIT");
    TabSheet23 = tab("TabSheet23", "PID", "PID");
    TabSheet24 = tab("TabSheet24", "Real Time Data", "实时数据");
    // The builders put their layouts on the tab pages made above, so the pages have to exist
    // first.
    BuildTunerTab();
    BuildProgramTab();

    BuildTsDataTab();
    auto* nitTab = new QVBoxLayout(TabSheet22);
    nitTab->setAlignment(Qt::AlignTop);
    Nit = demod::BuildNitTab(nitTab, {"net_id_61", "net_name_61", "Listview361", "Listview461", "BitBtn30",
                                      "BitBtn42", "BitBtn31", "BitBtn32", "BitBtn41", "BitBtn43"});
    auto* realTime = new QVBoxLayout(TabSheet24);
    realTime->setAlignment(Qt::AlignTop);
    RealTime = demod::BuildRealTimeTab(realTime, {"Chart2", "Edit36", "Edit37", "Edit38"});
    frm.frame.Timer6->OnTimer = [this] { frm.text.Guarded([this] { Timer6Timer(); }); };
    PageControl4->OnChange = [this] { frm.text.Guarded([this] { PageControl4Change(); }); };

    frm.frame.PageLayout(QStringLiteral("TabSheet18"))->addWidget(PageControl4);
}

void Demod6Page::BuildTunerTab() {
    auto* grid = new QGridLayout(TabSheet19);
    auto* channels = new QHBoxLayout;
    // Indexed by the channel number less one: radio 3 calls clicks[2], ch63Click, and so
    // ChannelClick(3).
    static constexpr void (Demod6Page::*clicks[6])() = {&Demod6Page::ch61Click, &Demod6Page::ch62Click,
                                                         &Demod6Page::ch63Click, &Demod6Page::ch64Click,
                                                         &Demod6Page::ch65Click, &Demod6Page::ch66Click};
    ch6 = demod::ChannelRadios(channels, "ch6",
                               [this](int n) { frm.text.Guarded([this, n] { (this->*clicks[n - 1])(); }); });
    int row = 0;
    grid->addLayout(channels, row++, 0, 1, 3);
    const demod::TunerPanel t = demod::BuildTunerPanel(
        grid, row,
        {"Shape16", "Frequency6", "rate6", "Local6", "mode6", "LBN6", "sw226", "Label423", "Power6", "quality6",
         {"vertical(13V)", "horizontal(18V)"}, true});
    Shape16 = t.lamp, Frequency6 = t.frequency, rate6 = t.rate, Local6 = t.local, mode6 = t.mode, LBN6 = t.lnb;
    sw226 = t.tone, Label423 = t.toneLabel, Power6 = t.power, quality6 = t.quality;
    // The tone row stays hidden until Show22kRow finds a version value above 32.
    Label423->setVisible(false);
    sw226->setVisible(false);
    BitBtn33 = Named(new plat::TButton(QStringLiteral("Get")), "BitBtn33");
    BitBtn34 = Named(new plat::TButton(QStringLiteral("Set")), "BitBtn34");
    BitBtn33->OnClick = [this] { frm.text.Guarded([this] { BitBtn33Click(); }); };
    BitBtn34->OnClick = [this] { frm.text.Guarded([this] { BitBtn34Click(); }); };
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn33);
    buttons->addWidget(BitBtn34);
    grid->addLayout(buttons, row++, 0, 1, 3);
    grid->setRowStretch(row, 1);
}

// The result is 1-based; 0 means that no radio is checked, and Get and Set then exchange no tuner
// data.
int Demod6Page::CheckedChannel() const {
    for (int n = 0; n < 6; ++n)
        if (ch6[n]->Checked())
            return n + 1;
    return 0;
}

QString Demod6Page::Section() const {
    return frm.link.DeviceSection();
}

void Demod6Page::ResetForNewDevice() {
    const demod::TunerPanel tuner = Panel();
    demod::ClearDeviceViews({tuner, TreeView261, TreeView361, {Edit6, Edit32, Edit34},
                             {ListView561, ListView661, frm.parts.demod().ListView261}, {ProgressBar2, ProgressBar3},
                             RealTime});
    Label423->setVisible(false);
    sw226->setVisible(false);
    // Channel 6 as a tuner until the version code says it takes TS.
    ch6[5]->setVisible(true);
    // A channel 1 read may have renamed the sixth input node to "TS", so the caption goes back
    // together with the radio.
    plat::TTreeNode* inputs = InputRoot();
    if (inputs->Count() > 5)
        inputs->Item(5)->SetText(frm.text.Ch6Caption);
}

// The order is the struct's own, with power and quality before the mode box. It differs from the
// name list in BuildTunerTab; two edits swapped here would still compile.
demod::TunerPanel Demod6Page::Panel() const {
    return {Shape16, Frequency6, rate6, Local6, Power6, quality6, mode6, LBN6, sw226, Label423};
}

// Decodes fields 6 to 8 by the version code. Codes 26 and 28 light the lamp when field 6 is
// exactly 245; 30, 32, 34 and 36 test its bit 3, so 24 lights it and 16 does not. Another code
// leaves the lamp as it stood.
void Demod6Page::ShowStatus(const QString& status) {
    const QString code = frm.tree.HardwareVersionText;
    const int f6 = Field(status, 6).toInt(), f7 = Field(status, 7).toInt(), f8 = Field(status, 8).toInt();
    const bool early = code == QLatin1String("26") || code == QLatin1String("28");
    const bool bitLock = code == QLatin1String("30") || code == QLatin1String("32") || code == QLatin1String("34") ||
                         code == QLatin1String("36");
    if (early)
        Shape16->SetState(f6 == 245);
    else if (bitLock)
        Shape16->SetState((f6 & 8) != 0);
    demod::ShowTunerFields(Panel(), status);
    quality6->SetText(QString::number(early ? std::min(f8, 95) : f8));
    // The early versions count power downwards: a raw 105 shows (255 - 105) / 3 = 50, and a raw
    // 255 shows 0. Their quality is capped at 95 in the line before.
    Power6->SetText(QString::number(early ? (255 - f7) / 3 : f7));
}

// The limit is strict: a version value of 34 shows the row, 32 hides it. An empty status still
// settles the visibility but leaves the chosen item alone.
void Demod6Page::Show22kRow(const QString& status) {
    const bool shown = frm.parts.demod().VersionValue() > 32;
    Label423->setVisible(shown);
    sw226->setVisible(shown);
    if (shown && !status.isEmpty())
        sw226->SetItemIndex(Field(status, 9).toInt());
}

void Demod6Page::ChannelClick(int n) {
    const BusyHold hold(frm.link.DeviceBusy, [this, n] { ChannelClick(n); }, QStringLiteral("ChannelClick"));
    if (!hold.held())
        return;
    if (frm.link.ConnectTcpDevice(Section()) != 0)
        return;
    DemodPages& link = frm.parts.demod();
    QString ts, status;
    // Channel 1 is the one whose read also fills the "TS Data" edits and settles whether the sixth
    // input is a tuner. The TS data comes first here, so the version code is fresh before the
    // status is read.
    if (n == 1) {
        link.ReadDemodTsData(ts);
        Edit6->SetText(Field(ts, 1));
        Edit32->SetText(Field(ts, 2));
        Edit34->SetText(Field(ts, 3));
        frm.tree.HardwareVersionText = Field(ts, 4);
        link.ReadDemodTunerStatus(1, status);
        const QString code = frm.tree.HardwareVersionText;
        const bool tsInput =
            code == QLatin1String("28") || code == QLatin1String("32") || code == QLatin1String("36");
        // Versions 28, 32 and 36 use the sixth input for TS, so it has no tuner to read and its
        // radio goes.
        ch6[5]->setVisible(!tsInput);
        // The loop runs over nodes of all depths; the level test keeps the sixth child of a
        // program node from being renamed.
        for (plat::TTreeNode* node : TreeView261->Items)
            if (node->Level() == 1 && node->Index() == 5)
                node->SetText(tsInput ? QStringLiteral("TS") : frm.text.Ch6Caption);
    } else {
        // A status read needs the version code's layout: without a code, read it first.
        if (!IsNumber(frm.tree.HardwareVersionText)) {
            link.ReadDemodTsData(ts);
            frm.tree.HardwareVersionText = Field(ts, 4);
        }
        link.ReadDemodTunerStatus(n, status);
        // Read again after the status, so that ShowStatus decodes with the code the device reports
        // now.
        link.ReadDemodTsData(ts);
        frm.tree.HardwareVersionText = Field(ts, 4);
    }
    if (!status.isEmpty())
        ShowStatus(status);
    // Called even without a status, because the row's visibility depends on the version alone.
    Show22kRow(status);
}

void Demod6Page::BitBtn33Click() {
    if (const int n = CheckedChannel())
        ChannelClick(n);
}

void Demod6Page::BitBtn34Click() {
    const BusyHold hold(frm.link.DeviceBusy, [this] { BitBtn34Click(); }, QStringLiteral("BitBtn34Click"));
    if (!hold.held())
        return;
    if (frm.link.ConnectTcpDevice(Section()) != 0)
        return;
    // The button is off until this method is left, by whichever return.
    const demod::ButtonOff off(BitBtn34);
    // The ranges are checked before anything is sent to the tuner.
    if (!demod::TunerRangesFit(frm, Panel()))
        return;
    DemodPages& link = frm.parts.demod();
    // The text sent depends on the version being above 32, so a missing code is fetched before the
    // text is made.
    if (!IsNumber(frm.tree.HardwareVersionText)) {
        QString ts;
        link.ReadDemodTsData(ts);
        frm.tree.HardwareVersionText = Field(ts, 4);
    }
    if (const int n = CheckedChannel())
        link.SetDemodTuner(n, demod::TunerText(Panel(), link.VersionValue() > 32));
}
