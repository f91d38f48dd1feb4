// The low-rate encoder multiplexer's tabs: the PID map grid with its
// buttons, the NIT tree's device commands, and what a tab change shows.
#include "hubdesk/devpages/EncoderMuxPage.h"
#include "hubdesk/SharedDeviceState.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/SectionRecords.h"
#include "platform/Controls.h"
#include <functional>
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "platform/StringGrid.h"

#include <QAction>
#include <QBoxLayout>
#include <QDebug>

namespace {

// These numbers follow the order of the addTab calls in BuildMuxTabs: Program control is 0, PID is
// 1, NIT is 2. A tab inserted or moved there needs them changed too, or PageControl12Change acts
// on the wrong tab.
constexpr int kPidTab = 1, kNitTab = 2;

} // namespace

// The program panel, StringGrid3 and the NIT tree's parent widget must exist before this runs:
// they are only moved into the new tabs here, and the layouts make the tabs their parents.
void EncoderMuxPage::BuildMuxTabs(QWidget* multiplexerTab) {
    MuxPrograms& mux = frm.parts.mux();
    NitEditors& nit = frm.parts.nit();
    // The program panel's Read, Search and Send talk to the device.
    for (auto [b, handler] : {std::pair{mux.BitBtn72, &EncoderMuxPage::BitBtn72Click},
                              std::pair{mux.BitBtn75, &EncoderMuxPage::BitBtn75Click},
                              std::pair{mux.BitBtn77, &EncoderMuxPage::BitBtn77Click}})
        b->OnClick = [this, handler = handler] { frm.text.Guarded([this, handler] { (this->*handler)(); }); };
    PageControl12 = Named(new plat::TPageControl, "PageControl12");
    ProgramControlTab = Named(new QWidget, "TabSheet55");
    auto* programs = new QVBoxLayout(ProgramControlTab);
    programs->addWidget(mux.EncoderMuxProgramPanel);
    PageControl12->addTab(ProgramControlTab, QStringLiteral("Program control"));

    PidTab = Named(new QWidget, "TabSheet56");
    auto* pid = new QVBoxLayout(PidTab);
    pid->addWidget(StringGrid3);
    // The handler pointer is copied into OnClick, so the click does not depend on this local
    // lambda once the function has returned.
    auto button = [this](const char* name, const char* caption, void (EncoderMuxPage::*handler)()) {
        auto* b = Named(new plat::TButton(QString::fromLatin1(caption)), name);
        b->OnClick = [this, handler] { frm.text.Guarded([this, handler] { (this->*handler)(); }); };
        return b;
    };
    BitBtn78 = button("BitBtn78", "delete", &EncoderMuxPage::BitBtn78Click);
    BitBtn79 = button("BitBtn79", "clear", &EncoderMuxPage::BitBtn79Click);
    BitBtn80 = button("BitBtn80", "get", &EncoderMuxPage::BitBtn80Click);
    BitBtn81 = button("BitBtn81", "set", &EncoderMuxPage::BitBtn81Click);
    auto* buttons = new QHBoxLayout;
    for (QWidget* b : std::initializer_list<QWidget*>{BitBtn78, BitBtn79, BitBtn80, BitBtn81})
        buttons->addWidget(b);
    pid->addLayout(buttons);
    PageControl12->addTab(PidTab, QStringLiteral("PID"));

    NitTab = Named(new QWidget, "TabSheet57");
    (new QVBoxLayout(NitTab))->addWidget(nit.TreeView10->parentWidget());
    PageControl12->addTab(NitTab, QStringLiteral("NIT"));
    // The tab passed in must already have a layout, since it is used here without a test.
    multiplexerTab->layout()->addWidget(PageControl12);

    // Connected only after the three addTab calls, so adding the tabs cannot run the handler; Nit2
    // keeps its visibility until the first change after this.
    PageControl12->OnChange = [this] { frm.text.Guarded([this] { PageControl12Change(); }); };
    // The action is both sender and context, so the connection lasts as long as the action and the
    // page must live at least that long. A second call of BuildMuxTabs would connect the handlers
    // twice.
    auto wire = [this](QAction* action, void (EncoderMuxPage::*handler)()) {
        QObject::connect(action, &QAction::triggered, action,
                         [this, handler] { frm.text.Guarded([this, handler] { (this->*handler)(); }); });
    };
    wire(nit.g4send, &EncoderMuxPage::g4sendClick);
    wire(nit.N13, &EncoderMuxPage::N13Click);
}

// The headings are written again each time PID is opened, so they follow the language in use then.
// Going from NIT (2) to PID (1) writes them and hides Nit2.
void EncoderMuxPage::PageControl12Change() {
    const int i = PageControl12->currentIndex();
    if (i == kPidTab) {
        const bool cn = frm.text.Chinese();
        StringGrid3->SetCells(0, 0, cn ? QStringLiteral("      旧PID(Hex)") : QStringLiteral("     Old_PID(Hex)"));
        StringGrid3->SetCells(1, 0, cn ? QStringLiteral("      新PID(Hex)") : QStringLiteral("     New_PID(Hex)"));
    }
    frm.frame.Nit2->setVisible(i == kNitTab);
}

// ----- The PID map -------------------------------------------------------------------------

void EncoderMuxPage::BitBtn78Click() {
    // The row goes first, so the text collected next no longer holds its pair.
    ScramblerConsole::DeleteGridRow(StringGrid3, StringGrid3->Row(), kPidMapRows);
    frm.parts.scrConsole().CollectEncoderMuxPidMap();
}

// Text and grid are emptied together so that they keep agreeing. The loop starts at row 1 to spare
// the headings; nothing is sent to the device.
void EncoderMuxPage::BitBtn79Click() {
    frm.state.PidMapText.clear();
    for (int r = 1; r <= kPidMapRows; ++r)
        for (int c = 0; c < 2; ++c)
            StringGrid3->SetCells(c, r, QString());
}

void EncoderMuxPage::RunOnSelectedDevice(const std::function<void()>& exchange, std::function<void()> again,
                                         const QString& key) {
    // The busy hold keeps other exchanges off the link and shows the wait
    // cursor until the end, however the exchange ends; a command that comes
    // during another exchange runs again once that one has ended.
    const BusyHold link(frm.link.DeviceBusy, std::move(again), key);
    // The hold is tested first, so a command that did not get the link never reconnects it under
    // the running exchange.
    if (!link.held() || frm.link.ConnectTcpDevice(frm.link.DeviceSection()) != 0)
        return;
    // Only the exchange is inside the try; what the connection throws goes on to the caller. A
    // throw skips the rest of the exchange, so a "Finish" placed at its end is not shown after a
    // broken one.
    try {
        exchange();
    } catch (const std::exception& e) {
        // The link lost or the device silent: the command ends without a box.
        qWarning().noquote() << key << "ended:" << e.what();
    }
}

// The second lambda repeats the whole click, so a delayed run asks for DeviceSection() again
// instead of keeping the device of the first click.
void EncoderMuxPage::BitBtn80Click() {
    RunOnSelectedDevice([this] { ShowEncoderMuxPidMap(); }, [this] { BitBtn80Click(); }, QStringLiteral("BitBtn80Click"));
}

// The grid is collected first because SendEncoderMuxPidMap builds its frame from PidMapText, not
// from the cells; a result other than 0 ends the command before anything is sent.
void EncoderMuxPage::BitBtn81Click() {
    RunOnSelectedDevice([this] {
        if (frm.parts.scrConsole().CollectEncoderMuxPidMap() != 0)
            return;
        // The device's frame has room for so many pairs: the first go out.
        SayPidPairsLeftOut(frames::kEncoderMuxPidPairs,
                           PidPairsBeyond(frames::EndedItem(frm.state.PidMapText, QLatin1Char('\\'), 1),
                                          frames::kEncoderMuxPidPairs));
        // A result of 1 means the frame could not be built, and "Finish" is left out. The replies
        // are not examined, so "Finish" says that the exchange ended, not what the device
        // answered.
        if (SendEncoderMuxPidMap() == 0)
            frm.text.Say(QStringLiteral("Finish"), QStringLiteral("完成！"));
    }, [this] { BitBtn81Click(); }, QStringLiteral("BitBtn81Click"));
}

// ----- The NIT tree's device commands ----------------------------------------------------------

void EncoderMuxPage::g4sendClick() {
    RunOnSelectedDevice([this] {
        if (SendNitBlocks())
            frm.text.Say(QStringLiteral("Finish"), QStringLiteral("完成！"));
    }, [this] { g4sendClick(); }, QStringLiteral("g4sendClick"));
}

// The NIT is read into the output keys before the tree is built from them; a read that throws
// leaves the tree as it was.
void EncoderMuxPage::N13Click() {
    RunOnSelectedDevice([this] {
        ReadEncoderMuxNit();
        frm.parts.nit().BuildNitTreeEncoderMux();
    }, [this] { N13Click(); }, QStringLiteral("N13Click"));
}
