// The six-channel demodulator page's tab change, its "TS Data" tab and
// the "PID" tab's Delete, Clear and FreeSend.
#include "hubdesk/demod/Demod6Page.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/WindowText.h"
#include <QMainWindow>
#include <array>
#include "platform/Timer.h"
#include <QAction>
#include "hubdesk/demod/DemodFrames.h"
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/demod/DemodShared.h"
#include "hubdesk/demod/DemodText.h"
#include "hubdesk/demod/DemodTunerPanel.h"
#include "hubdesk/devpages/CommandFrames.h"
#include "platform/Chart.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/twomux/TwoOutputMux.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/TreeView.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>

using demod::Entry;

namespace demod {
namespace {
// Builds the transport stream and pass-through PID controls of the six-channel page, answers their
// clicks and adapts the page when the tab changes. The Read, Set and FreeSend handlers first take
// a BusyHold, then connect, and then call the DemodPages routines; the hold is a local, so it
// spans the whole exchange. Values keeps what the device last reported, which lets an untouched
// field go back as it was read. The free functions in between check input, ask before a search and
// empty the views; they take their controls as arguments, so Demod7Page uses them too.
void plainBox(const PageServices& frm, const QString& text) {
    plat::messageBox(text, QCoreApplication::applicationName(), plat::MsgIcon::None, plat::MsgButtons::OK, &frm.window);
}
} // namespace
} // namespace demod

void Demod6Page::BuildTsDataTab() {
    auto* ts = new QGridLayout(TabSheet21);
    Edit6 = Named(new plat::TEdit, "Edit6");
    Edit32 = Named(new plat::TEdit, "Edit32");
    Edit34 = Named(new plat::TEdit, "Edit34");
    for (plat::TEdit* e : {Edit6, Edit32, Edit34})
        e->OnKeyPress = [](QChar& key) { HexKeyPress(key); };
    // Four hex digits hold one 16-bit id, FFFF at most. The rate gets no length limit, since
    // TsDataChecked judges its value instead.
    Edit6->SetMaxLength(4);
    Edit32->SetMaxLength(4);
    // Each edit is tied to its key here, so that BitBtn50Click can ask Values by key whether the
    // user has typed over the device's value.
    Values.Watch(kTsId, {Edit6});
    Values.Watch(kOnid, {Edit32});
    Values.Watch(kTsRate, {Edit34});
    ts->addWidget(new QLabel(QStringLiteral("Transport Stream ID 0x:")), 0, 0);
    ts->addWidget(Edit6, 0, 1);
    ts->addWidget(new QLabel(QStringLiteral("Org_Net_ID 0x:")), 1, 0);
    ts->addWidget(Edit32, 1, 1);
    ts->addWidget(new QLabel(QStringLiteral("Output Bit Rate:")), 2, 0);
    ts->addWidget(Edit34, 2, 1);
    ts->addWidget(new QLabel(QStringLiteral("Kbps")), 2, 2);
    BitBtn49 = Named(new plat::TButton(QStringLiteral("Read")), "BitBtn49");
    BitBtn50 = Named(new plat::TButton(QStringLiteral("Set")), "BitBtn50");
    BitBtn49->OnClick = [this] { frm.text.Guarded([this] { BitBtn49Click(); }); };
    BitBtn50->OnClick = [this] { frm.text.Guarded([this] { BitBtn50Click(); }); };
    ts->addWidget(BitBtn49, 3, 0);
    ts->addWidget(BitBtn50, 3, 1);
    ts->setRowStretch(4, 1);
}

void Demod6Page::BuildPidButtons(QBoxLayout* tab) {
    auto* row = new QHBoxLayout;
    auto button = [&](const char* name, const char* caption, void (Demod6Page::*handler)()) {
        auto* b = Named(new plat::TButton(QString::fromLatin1(caption)), name);
        // The handler is captured by value: the click comes after this builder has returned and
        // its locals are gone.
        b->OnClick = [this, handler] { frm.text.Guarded([this, handler] { (this->*handler)(); }); };
        row->addWidget(b);
        return b;
    };
    BitBtn45 = button("BitBtn45", "Delete", &Demod6Page::BitBtn45Click);
    BitBtn46 = button("BitBtn46", "Clear", &Demod6Page::BitBtn46Click);
    BitBtn48 = button("BitBtn48", "FreeSend", &Demod6Page::BitBtn48Click);
    BitBtn47 = button("BitBtn47", "Acquire", &Demod6Page::BitBtn47Click);
    BitBtn47->setVisible(false);
    row->addStretch(1);
    tab->addLayout(row);
}

namespace demod {

// Has a side effect: empty fields are filled with "0" before the check. A typed rate that was left
// empty therefore becomes 0 and is refused, while an empty id passes as 0. With rateTyped false
// the rate is not judged at all, because the caller then sends the device's own number and not the
// text.
bool TsDataChecked(const PageServices& frm, plat::TEdit* tsid, plat::TEdit* onid, plat::TEdit* rate, bool rateTyped) {
    for (plat::TEdit* e : {tsid, onid, rate})
        if (e->Text().isEmpty())
            e->SetText(QStringLiteral("0"));
    // The hex key filter lets A-F into the rate too: it must be decimal.
    if (!rateTyped || InRange(rate->Text(), 1000, 150000))
        return true;
    plainBox(frm, QStringLiteral("scope 1000 - 150000"));
    return false;
}

bool SearchConfirmed(const PageServices& frm) {
    const plat::MsgResult answer =
        frm.text.Chinese() ? plat::messageBox(QStringLiteral("搜索节目，系统将清除复用信息，是否继续(Y/N)?"),
                                         QStringLiteral("提示"), plat::MsgIcon::Information, plat::MsgButtons::YesNo,
                                         &frm.window)
                      : plat::messageBox(QStringLiteral("If Continue,All Setting will be Clear(Y/N)?"),
                                         QCoreApplication::applicationName(), plat::MsgIcon::Information,
                                         plat::MsgButtons::YesNo, &frm.window);
    // An answer other than Yes counts as a refusal. The caller must ask before it resets any
    // stored program keys.
    return answer == plat::MsgResult::Yes;
}

void ClearDeviceViews(const DeviceViews& v) {
    ClearTunerPanel(v.tuner);
    // Both trees must already have their root node. Of the inputs, the channel nodes stay and lose
    // just their children, because the handlers count on them; of the outputs, everything under
    // the root goes.
    plat::TTreeNode* inputs = v.inputs->Items.GetFirstNode();
    for (int c = 0; c < inputs->Count(); ++c)
        inputs->Item(c)->DeleteChildren();
    v.outputs->Items.GetFirstNode()->DeleteChildren();
    for (plat::TEdit* e : v.tsData)
        e->SetText(QString());
    for (plat::TListView* list : v.lists)
        list->Items.Clear();
    for (plat::TProgressBar* bar : v.bars)
        bar->SetPosition(0);
    ClearRealTimeTab(v.realTime);
}

bool TunerRangesFit(const PageServices& frm, const TunerPanel& panel, const DeviceValues& values) {
    // An empty message means that the values fit; otherwise the text is shown to the user and the
    // caller must not send.
    const QString refused = TunerRangeMessage(panel, values);
    if (!refused.isEmpty())
        plainBox(frm, refused);
    return refused.isEmpty();
}

} // namespace demod

void Demod6Page::PageControl4Change() {
    const int index = PageControl4->ActivePageIndex();
    frm.frame.Nit1->setVisible(index == 3);
    frm.frame.Nit2->setVisible(index == 3);
    // The timer belongs to the frame and would go on ticking behind another tab, so each tab but
    // index 5 stops it.
    if (index != 5)
        frm.frame.Timer6->SetEnabled(false);
    if (index == 3)
        frm.parts.demod().LoadNitTab(Nit);
    if (index == 5) {
        RealTime.chart->SetTitle(frm.text.Chinese() ? QStringLiteral("实时码流监测") : QStringLiteral("Real Time TS Monitor"));
        frm.parts.demod().StartRateMonitor(PageControl4, frm.frame.Timer6);
    }
    if (index == 1) {
        plat::TTreeNode* root = InputRoot();
        // The root is opened just while the tree is short; with eight nodes or more its expansion
        // is left as the user has it.
        if (TreeView261->Items.Count() < 8)
            root->SetExpanded(true);
        TreeView261->SetSelected(root);
    }
    // Entering "PID" rebuilds its list (DemodPages follows the tab too).
}

void Demod6Page::BitBtn49Click() {
    const BusyHold hold(frm.link.DeviceBusy, [this] { BitBtn49Click(); }, QStringLiteral("BitBtn49Click"));
    if (!hold.held() || frm.link.ConnectTcpDevice(Section()) != 0)
        return;
    QString ts;
    uint32_t rate = 0;
    frm.parts.demod().ReadDemodTsData(ts, rate);
    ShowTsData(ts, rate);
}

// Shows the device's answer and records it as the state to compare later typing with. The fill
// guard lives to the end of the method, so it covers the SetText calls as well.
void Demod6Page::ShowTsData(const QString& ts, uint32_t wholeRate) {
    const DeviceValues::Filling fill(Values);
    bool whole[2] = {};
    // The ids arrive as hex text: "0064" is taken as 100.
    const qint64 tsid = demod::Field(ts, 1).toLongLong(&whole[0], 16);
    const qint64 onid = demod::Field(ts, 2).toLongLong(&whole[1], 16);
    // Both ids must parse before anything is recorded. An empty or broken answer leaves the
    // earlier Values in place, though the edits still show its fields.
    if (whole[0] && whole[1]) {
        Values.Take(kTsId, tsid);
        Values.Take(kOnid, onid);
        Values.Take(kTsRate, wholeRate);
    }
    Edit6->SetText(demod::Field(ts, 1));
    Edit32->SetText(demod::Field(ts, 2));
    Edit34->SetText(demod::Field(ts, 3));
}

// Checks the input and tries the frame before it takes the hold and connects, so a refused value
// costs no exchange with the device.
void Demod6Page::BitBtn50Click() {
    if (!demod::TsDataChecked(frm, Edit6, Edit32, Edit34, Values.Typed(kTsRate)))
        return;
    // A field left alone goes back as the device sent it: a rate past what
    // Edit34 shows as well.
    const auto field = [this](TsField key, const QString& typed, bool hex) {
        const std::optional<qint64> device = Values.Untouched(key);
        if (!device)
            return typed;
        // Ids go back padded to four upper-case digits: 100 becomes "64" and then "0064". The rate
        // stays decimal.
        return hex ? QString::number(*device, 16).toUpper().rightJustified(4, QLatin1Char('0'))
                   : QString::number(*device);
    };
    // Every field ends with a semicolon, the last one too, as in "0064;0001;38000;". The order is
    // the one ShowTsData reads as fields 1 to 3.
    const QString text = field(kTsId, Edit6->Text(), true) + QLatin1Char(';') +
                         field(kOnid, Edit32->Text(), true) + QLatin1Char(';') +
                         field(kTsRate, Edit34->Text().trimmed(), false) + QLatin1Char(';');
    // A trial build: the frame is not kept, and SetDemodTsData gets the text itself.
    if (!Built([&] { return demod::TsDataFrame(text); }))
        return;
    const BusyHold hold(frm.link.DeviceBusy, [this] { BitBtn50Click(); }, QStringLiteral("BitBtn50Click"));
    if (!hold.held() || frm.link.ConnectTcpDevice(Section()) != 0)
        return;
    try {
        frm.parts.demod().SetDemodTsData(text);
    } catch (const plat::SocketError&) {
        return; // a device that does not answer ends the command without a word
    }
    twomux::SayFinished(frm, true);
}

void Demod6Page::BitBtn47Click() {
    frm.parts.demod().ShowPassPids(6);
}

void Demod6Page::BitBtn45Click() {
    // The list is owned by DemodPages, not by this page, so it is fetched there and handed back as
    // the one to work on.
    frm.parts.demod().DeletePassPid(frm.parts.demod().ListView261);
}

void Demod6Page::BitBtn46Click() {
    frm.parts.demod().ClearPassPids(frm.parts.demod().ListView261, 6);
}

// Replaces the pass-through tables of all six channels with the stored ones, in three passes:
// check and count, clear, send.
void Demod6Page::BitBtn48Click() {
    const BusyHold hold(frm.link.DeviceBusy, [this] { BitBtn48Click(); }, QStringLiteral("BitBtn48Click"));
    if (!hold.held() || frm.link.ConnectTcpDevice(Section()) != 0)
        return;
    DemodPages& link = frm.parts.demod();
    // With an empty list the loop below is skipped and send stays false throughout, so the command
    // just clears the six tables.
    const bool rows = link.ListView261->Items.Count() > 0;
    const QString pass = frm.parts.mux().ReadValue(QStringLiteral("pass_pid"));
    // Every frame is built before the tables are cleared. The device's frame
    // has ten slots: a longer group goes out with its first ten, and the
    // user learns which entries stayed behind.
    std::array<bool, 6> send{};
    QStringList cutEn, cutCn;
    for (int c = 1; rows && c <= 6; ++c) {
        const QString group = Entry(pass, c);
        // An entry takes eight characters: a group of 24 holds three. An incomplete tail is not
        // counted.
        const int entries = int(group.size() / 8);
        if (!Built([&] { return demod::PassPidFrame(c - 1, group); }))
            return;
        send[c - 1] = entries > 0;
        if (entries > demod::PassPidSlots) {
            // With ten slots and twelve entries the message names the first 10 of 12 and the other
            // 2. It is only collected here and shown once the sending has succeeded.
            cutEn << QStringLiteral("CH%1: the first %2 of its %3 pass-through PIDs were sent, the other %4 were not.")
                         .arg(c)
                         .arg(demod::PassPidSlots)
                         .arg(entries)
                         .arg(entries - demod::PassPidSlots);
            // The Chinese sentence names the total before the slots; the numbered places allow
            // that with the same argument order.
            cutCn << QStringLiteral("通道%1：%3 个透传PID中只发送了前 %2 个，其余 %4 个未发送。")
                         .arg(c)
                         .arg(demod::PassPidSlots)
                         .arg(entries)
                         .arg(entries - demod::PassPidSlots);
        }
    }
    try {
        // Channels without entries are cleared as well; otherwise PIDs removed from the list would
        // live on in the device.
        for (int i = 0; i < 6; ++i)
            link.ClearDemodPassPids(i);
        for (int i = 0; i < 6; ++i)
            if (send[i])
                link.SendDemodPassPids(i);
    } catch (const plat::SocketError&) {
        return; // a device that does not answer ends the command without a word
    }
    if (!cutEn.isEmpty())
        frm.text.Say(cutEn.join(QLatin1Char('\n')), cutCn.join(QLatin1Char('\n')));
    twomux::SayFinished(frm, true);
}

void Demod6Page::Timer6Timer() {
    frm.parts.demod().RateTick(RealTime, false, frm.frame.Timer6);
}
