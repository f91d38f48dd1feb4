// The four-channel demodulator's page: controls, channel read, Set,
// Program Info and the refresh.
#include "hubdesk/demod/Demod4Page.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/DeviceKind.h"
#include <QBoxLayout>
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/demod/DemodShared.h"
#include "hubdesk/demod/DemodText.h"
#include "hubdesk/demod/DemodTunerPanel.h"
#include "platform/Controls.h"
#include "platform/Timer.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>

namespace {

using demod::Field;
using demod::Items;

// The caption of auto_ doubles as the state of the refresh: RefreshOn() compares it with both OFF
// texts and autoClick() with the ON text of the current language. A text changed here must stay
// different from the others, or Set and Program Info are refused at the wrong time.
const QString kOnEn = QStringLiteral("Refurbish ON"), kOffEn = QStringLiteral("Refurbish OFF");
const QString kOnCn = QStringLiteral("实时监测 ON"), kOffCn = QStringLiteral("实时监测 OFF");

} // namespace

Demod4Page::Demod4Page(const PageServices& f) : DevicePage(f) {
    auto* panel = new QWidget;
    auto* grid = new QGridLayout(panel);
    int row = 0;
    const demod::TunerPanel t = demod::BuildTunerPanel(
        grid, row,
        {"Shape1", "Frequency", "rate", "Local", "mode", "LBN", "sw22", "Label422", "Power", "quality",
         {"vertical", "horizontal"}, false});
    // The controls are kept as separate members; Panel() puts them together again for the demod
    // functions.
    Shape1 = t.lamp, Frequency = t.frequency, rate = t.rate, Local = t.local, mode = t.mode, LBN = t.lnb;
    sw22 = t.tone, Label422 = t.toneLabel, Power = t.power, quality = t.quality;
    demod::WatchTunerPanel(Values, t);

    auto* channels = new QWidget;
    auto* channelRow = new QHBoxLayout(channels);
    CH1 = Named(new plat::TRadioButton(QStringLiteral("CH1")), "CH1");
    CH2 = Named(new plat::TRadioButton(QStringLiteral("CH2")), "CH2");
    CH3 = Named(new plat::TRadioButton(QStringLiteral("CH3")), "CH3");
    CH4 = Named(new plat::TRadioButton(QStringLiteral("CH4")), "CH4");
    // Done before OnClick is attached, so this first check starts no read from the device.
    CH1->SetChecked(true);
    for (auto [b, handler] : {std::pair<plat::TRadioButton*, void (Demod4Page::*)()>{CH1, &Demod4Page::CH1Click},
                              {CH2, &Demod4Page::CH2Click},
                              {CH3, &Demod4Page::CH3Click},
                              {CH4, &Demod4Page::CH4Click}}) {
        channelRow->addWidget(b);
        // Before C++20 a lambda cannot capture a structured binding, so the member pointer is
        // copied to a plain local first.
        const auto run = handler;
        b->OnClick = [this, run] { frm.text.Guarded([this, run] { (this->*run)(); }); };
    }
    grid->addWidget(channels, row++, 0, 1, 3);

    BitBtn4 = Named(new plat::TButton(QStringLiteral("Set")), "BitBtn4");
    BitBtn5 = Named(new plat::TButton(QStringLiteral("Get")), "BitBtn5");
    // The same caption in both languages: with Chinese the first click only
    // turns it into "实时监测 ON".
    auto_ = Named(new plat::TButton(kOnEn), "auto");
    BitBtn29 = Named(new plat::TButton(QStringLiteral("Program Info")), "BitBtn29");
    BitBtn4->OnClick = [this] { frm.text.Guarded([this] { BitBtn4Click(); }); };
    BitBtn5->OnClick = [this] { frm.text.Guarded([this] { BitBtn5Click(); }); };
    auto_->OnClick = [this] { frm.text.Guarded([this] { autoClick(); }); };
    BitBtn29->OnClick = [this] { frm.text.Guarded([this] { BitBtn29Click(); }); };
    auto* buttons = new QHBoxLayout;
    for (plat::TButton* b : {BitBtn4, BitBtn5, auto_, BitBtn29})
        buttons->addWidget(b);
    grid->addLayout(buttons, row++, 0, 1, 3);

    ListView8 = Named(new plat::TListView, "ListView8");
    ListView8->Columns.Add(QStringLiteral("   No."), 60);
    ListView8->Columns.Add(QStringLiteral("        Program Name"), 200);
    ListView8->OnClick = [this] { frm.text.Guarded([this] { ListView8Click(); }); };
    // One selection may reach the handler through both OnClick and OnChange; it empties ListView9
    // first, so a second run does not double the rows.
    ListView8->OnChange = [this](plat::TListItem*) { frm.text.Guarded([this] { ListView8Change(); }); };
    ListView9 = Named(new plat::TListView, "ListView9");
    ListView9->Columns.Add(QStringLiteral("   PID Type"), 100);
    ListView9->Columns.Add(QStringLiteral("     PID"), 100);
    grid->addWidget(new QLabel(QStringLiteral("Program information")), row++, 0);
    // Both lists share one grid row: only the second call moves row on.
    grid->addWidget(ListView8, row, 0, 1, 2);
    grid->addWidget(ListView9, row++, 2);

    Timer5 = new plat::TTimer(panel, 2000, false);
    Timer5->OnTimer = [this] { frm.text.Guarded([this] { Timer5Timer(); }); };

    QBoxLayout* layout = frm.frame.PageLayout(QStringLiteral("TabSheet17"));
    layout->addWidget(panel);
    layout->addStretch(1);
}

// Turns the button's index into a channel number from 1: CH3 is index 2 and gives 3. With no
// button checked the answer is 1, so callers need no case for "none".
int Demod4Page::CheckedChannel() const {
    const plat::TRadioButton* buttons[] = {CH1, CH2, CH3, CH4};
    for (int n = 0; n < 4; ++n)
        if (buttons[n]->Checked())
            return n + 1;
    return 1;
}

bool Demod4Page::RefreshOn() const {
    const QString caption = auto_->text();
    return caption == kOffEn || caption == kOffCn;
}

// Field 6 equal to "245" lights the lamp, the same test BitBtn29Click() uses for a locked channel.
// With all false the tuner controls are left alone, so a refresh tick does not overwrite a
// frequency the user is typing.
void Demod4Page::ShowStatus(const QString& status, bool all) {
    Shape1->SetState(Field(status, 6) == QLatin1String("245"));
    if (all)
        demod::ShowTunerFields(Panel(), status, Values);
    Power->SetText(Field(status, 7));
    quality->SetText(Field(status, 8));
}

// The stored value holds one entry per channel, parted by backslashes, and commas part the
// programs within an entry. From "A,B\C" channel 1 gives A and B, channel 2 gives C. The settings
// are opened anew on each call, so a list just stored by a device read is seen.
QStringList Demod4Page::ProgramKeyEntry(const QString& key, int n) const {
    const QString value = frm.store.OpenSettings().ReadString(frm.link.DeviceSection(), key, QString());
    return Items(SettingsStore::GetField(value, QLatin1Char('\\'), n), QLatin1Char(','));
}

void Demod4Page::FillProgramList(int n) {
    ListView8->Items.Clear();
    ListView9->Items.Clear();
    const QStringList names = ProgramKeyEntry(QStringLiteral("iprogram_name"), n);
    // The rows keep the order of the stored names, because ListView8Click() finds a program's PIDs
    // by the row's position alone.
    for (int k = 0; k < names.size(); ++k) {
        plat::TListItem* item = ListView8->Items.Add();
        item->SetCaption(QString::number(k + 1));
        item->SubItems.Add(names[k]);
    }
    if (!names.isEmpty())
        ListView8->SetSelected(ListView8->Items.Item(0)); // shows program 1's PIDs
}

void Demod4Page::ChannelClick(int n) {
    const BusyHold hold(frm.link.DeviceBusy, [this, n] { ChannelClick(n); }, QStringLiteral("ChannelClick"));
    if (!hold.held())
        return;
    // Emptied before the connection is tried: if that fails, or no status comes back, the programs
    // of the channel shown before do not stay beside the newly checked button.
    ListView8->Items.Clear();
    ListView9->Items.Clear();
    if (frm.link.ConnectTcpDevice(frm.link.DeviceSection()) != 0)
        return;
    QString status;
    frm.parts.demod().ReadDemod4Status(n, status);
    if (status.isEmpty())
        return;
    ShowStatus(status, true);
    // Hardware version "11" gets no sw22 control. Its visibility is more than looks:
    // BitBtn4Click() reads it back to decide whether the tone goes into the Set command.
    const bool with22k = frm.tree.HardwareVersionText != QLatin1String("11");
    sw22->setVisible(with22k);
    Label422->setVisible(with22k);
    if (with22k)
        demod::ShowTunerTone(Panel(), status, Values);
    FillProgramList(n);
}

void Demod4Page::ResetForNewDevice() {
    demod::ClearTunerPanel(Panel());
    Values.Forget();
    // The device shown before may have hidden these two; ChannelClick() decides again once it has
    // a status.
    sw22->setVisible(true);
    Label422->setVisible(true);
    ListView8->Items.Clear();
    ListView9->Items.Clear();
}

void Demod4Page::ListView8Click() {
    // Emptying ListView8 can also raise OnChange, with nothing selected; that call ends here.
    plat::TListItem* selected = ListView8->Selected();
    if (ListView8->Items.Count() == 0 || !selected)
        return;
    // The third row has index 2, so k is 3 and the PIDs are taken from place k - 1, again 2, of
    // the channel's entries.
    const int k = selected->Index() + 1;
    ListView9->Items.Clear();
    const int n = CheckedChannel();
    const QString video = ProgramKeyEntry(QStringLiteral("i_video_pid"), n).value(k - 1);
    const QString audio = ProgramKeyEntry(QStringLiteral("i_audio_pid"), n).value(k - 1);
    auto add = [this](const QString& caption, const QString& pid) {
        plat::TListItem* item = ListView9->Items.Add();
        item->SetCaption(caption);
        item->SubItems.Add(QStringLiteral("0x") + pid);
    };
    // A stored video PID of "0000" gets no row. Audio PIDs are joined by dots: "0101.0102" gives
    // two rows, 0x0101 and 0x0102. The "0x" is added for display only.
    if (video != QLatin1String("0000"))
        add(frm.text.VideoPidCaption, video);
    for (const QString& pid : Items(audio, QLatin1Char('.')))
        add(frm.text.AudioPidCaption, pid);
}

void Demod4Page::BitBtn5Click() {
    ChannelClick(CheckedChannel());
}

demod::TunerPanel Demod4Page::Panel() const {
    // Filled by position, so the order must follow the members of TunerPanel. Five edits stand in
    // a row, and two of them swapped would still compile.
    return {Shape1, Frequency, rate, Local, Power, quality, mode, LBN, sw22, Label422};
}

bool Demod4Page::RefusedWhileRefreshing() {
    if (!RefreshOn())
        return false;
    ShowPlain(QStringLiteral("Please turn off Refurbish"));
    return true;
}

void Demod4Page::BitBtn4Click() {
    // Asked before the link is taken, so a refused click neither holds the link nor connects.
    if (RefusedWhileRefreshing())
        return;
    const BusyHold hold(frm.link.DeviceBusy, [this] { BitBtn4Click(); }, QStringLiteral("BitBtn4Click"));
    if (!hold.held() || frm.link.ConnectTcpDevice(frm.link.DeviceSection()) != 0)
        return;
    if (!demod::TunerRangesFit(frm, Panel(), Values))
        return;
    // isVisibleTo() asks whether the control itself was hidden. isVisible() would also be false
    // whenever the page around it is not on screen.
    const bool with22k = sw22->isVisibleTo(sw22->parentWidget());
    frm.parts.demod().SetDemod4Tuner(CheckedChannel(), demod::TunerText(Panel(), with22k, Values), with22k);
}

void Demod4Page::BitBtn29Click() {
    if (RefusedWhileRefreshing())
        return;
    const BusyHold hold(frm.link.DeviceBusy, [this] { BitBtn29Click(); }, QStringLiteral("BitBtn29Click"));
    if (!hold.held() || frm.link.ConnectTcpDevice(frm.link.DeviceSection()) != 0)
        return;
    // Taken once, so the lock test, the program read and the list all concern the same channel,
    // whatever button is checked later.
    const int n = CheckedChannel();
    QString status;
    frm.parts.demod().ReadDemod4Status(n, status);
    // Only a status that says "not locked" stops here, with the old lists left standing; an empty
    // status does not count as unlocked and the program read still goes ahead.
    if (!status.isEmpty()) {
        const bool locked = Field(status, 6) == QLatin1String("245");
        Shape1->SetState(locked);
        if (!locked) {
            ShowPlain(QStringLiteral("Current channels non-locked!"));
            return;
        }
    }
    ListView8->Items.Clear();
    ListView9->Items.Clear();
    frm.parts.demod().ReadDemod4Programs(n);
    FillProgramList(n);
}

void Demod4Page::autoClick() {
    const QString on = frm.text.Chinese() ? kOnCn : kOnEn;
    const QString off = frm.text.Chinese() ? kOffCn : kOffEn;
    if (auto_->text() == on) {
        auto_->setText(off);
        // Stopped with the device's page: the button says so again.
        frm.link.StartDevicePoll(Timer5, [this] { auto_->setText(kOnEn); });
    } else {
        // Also reached when the caption is the ON text of the other language; the click then only
        // changes the wording, as the timer is not running.
        auto_->setText(on);
        Timer5->SetEnabled(false);
    }
}

void Demod4Page::Timer5Timer() {
    const QString device = frm.link.PolledDevice(Timer5);
    // Without a polled device, or with another kind of device chosen, the refresh ends itself. The
    // caption must go back along with the timer: RefreshOn() reads only the caption and would go
    // on refusing Set and Program Info.
    if (device.isEmpty() || frm.tree.DeviceTypeCode != DeviceKind::QpskDemodulator4) {
        Timer5->SetEnabled(false);
        auto_->setText(kOnEn);
        return;
    }
    const BusyHold hold(frm.link.DeviceBusy);
    if (!hold.held())
        return; // another exchange runs: the next tick reads
    // A failed connection leaves the timer running, so the next tick tries again.
    if (frm.link.ConnectTcpDevice(device) != 0)
        return;
    QString status;
    frm.parts.demod().ReadDemod4Status(CheckedChannel(), status);
    if (!status.isEmpty())
        ShowStatus(status, false);
}
