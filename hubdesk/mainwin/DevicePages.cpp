// Which device page is shown, the information panel and the buttons that
// follow the selected device, and the click that sets all of them up.
#include "hubdesk/DeviceKind.h"
#include "hubdesk/Hubdesk.h"
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/ScramblerMuxPage.h"
#include "hubdesk/devpages/Qam4ModulatorPage.h"
#include "hubdesk/devpages/H264EncoderPage.h"
#include "hubdesk/devpages/QpskModulatorPage.h"
#include "hubdesk/devpages/QamModulatorPage.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/scrconsole/ScramblerConsole.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "hubdesk/twomux/TwoOutputMux.h"
#include "hubdesk/mainwin/Embedding.h"
#include "hubdesk/mainwin/EquipmentDialogs.h"
#include "hubdesk/mainwin/KindPages.h"
#include "hubdesk/mainwin/NodeKinds.h"

#include <QLabel>

namespace {

using K = DeviceKind;

} // namespace

std::vector<QWidget*> PageHost::PagesFor(DeviceKind kind) const {
    std::vector<QWidget*> pages;
    for (const char* tab : PageOfKind(kind).tabs)
        pages.push_back(Pages.at(QString::fromLatin1(tab)));
    return pages;
}

void PageHost::ShowDevicePages(DeviceKind kind) {
    const std::vector<QWidget*> shown = PagesFor(kind);
    for (const auto& [name, page] : Pages) {
        const bool on = std::find(shown.begin(), shown.end(), page) != shown.end();
        PageControl1->SetTabVisible(page, on);
    }
    PageControl1->SetActivePage(shown.front());
    RzSizePanel1->setVisible(!PageOfKind(kind).ownWindow);
}

void PageHost::FillInfoPanel(const QString& typeText, const QString& ip, const QString& chineseVersionPrefix,
                             bool versionAsIs) {
    const bool cn = Chinese();
    QStringList rows{QString(), (cn ? QStringLiteral("  设备类型：") : QStringLiteral("  Equipment Type:")) + typeText,
                     QString(), (cn ? QStringLiteral("  IP地址：") : QStringLiteral("  IPAddress:")) + ip, QString()};
    if (!HardwareVersionText.isEmpty())
        rows << (cn ? chineseVersionPrefix : QStringLiteral("  Hardware Version:V ")) +
                    (versionAsIs ? HardwareVersionText
                                 : HardwareVersionText.left(1) + QLatin1Char('.') + HardwareVersionText.mid(1));
    ListView7->Items.Clear();
    for (const QString& r : rows)
        ListView7->Items.Add()->SetCaption(r);
    // The column follows its longest row; the panel scrolls when it must.
    int width = TextColumnWidth(ListView7, ListView7->headerItem()->text(0));
    for (const QString& r : rows)
        width = std::max(width, TextColumnWidth(ListView7, r));
    ListView7->Columns.SetWidth(0, width);
}

void PageHost::SetToolButtons(bool connect, bool disconnect, bool read, bool send) {
    BitBtn1->setEnabled(connect);
    SpeedButton1->setEnabled(disconnect);
    ReadButton->setEnabled(read);
    SendButton->setEnabled(send);
}

void PageHost::SetPopupReadSend(bool read, bool send) {
    PopRead->setEnabled(read);
    PopSend->setEnabled(send);
}

void TFrmMain::TreeView1Click() {
    plat::TTreeNode* node = TreeView1->Selected();
    if (!node)
        return;
    setWindowState(windowState() | Qt::WindowMaximized);
    auto frequencyPointPopup = [this] {
        N3->setVisible(true);
        N4->setVisible(true);
        PopRead->setVisible(false);
        PopSend->setVisible(false);
        N7->setVisible(false);
        MAC1->setVisible(false);
    };
    if (node->Level() == 0) {
        frequencyPointPopup();
        return;
    }
    // Queued input runs first, so a click that comes during an exchange
    // sees the exchange's busy flag; a handler among it may also have
    // deleted the node.
    WaitMs(1);
    node = TreeView1->Selected();
    if (!node)
        return;
    if (node->Level() == 0) {
        frequencyPointPopup();
        return;
    }
    // The click's own exchange (connect, reads) holds the link to its end:
    // a second click or an alarm tick during its waits finds it held.
    const BusyHold link(DeviceBusy);
    if (!link.held()) {
        // The selection goes back to the device the window works on and the
        // click ends there.
        frequencyPointPopup();
        const int back = ReadingDeviceIndex != 0 ? ReadingDeviceIndex : FindDeviceNode(ShownDeviceName);
        if (back != 0)
            if (plat::TTreeNode* reading = TreeView1->Items.Item(back))
                TreeView1->SetSelected(reading);
        return;
    }
    const bool isDevice = node->Level() == 2;
    const QString name = node->Text();
    const QString typeText = node->Parent()->Text();
    const bool hasChildren = node->HasChildren();
    // The click's own steps are for the clicked device; a kind node's for
    // no device of its own.
    if (isDevice)
        PageDeviceName = name;
    WorkOn(isDevice ? name : QString());
    if (isDevice) {
        if (name == ShownDeviceName)
            return;
        ShownDeviceName = name;
        // A scrambling multiplexer's first "Read Setting" reads CA1 only.
        devPages().scramblerMuxPage().AllCaRead = 0;
    }
    devPages().h264Page().MaskEdit1->setEnabled(false);
    // The rate charts and refreshes polled the device shown until now; a
    // kind node leaves the page shown, and them, as they are. The
    // two-output multiplexer's rate chart, the four-channel demodulator's
    // refresh and the other demodulators' rate charts go on, for the device
    // of their kind clicked.
    if (isDevice) {
        const K kind = devkind::Of(node);
        StopDevicePolls(kind == K::TwoOutputMux       ? twoMux().Timer3
                        : kind == K::QpskDemodulator4 ? demod().PollKeptFor(4)
                        : kind == K::QpskDemodulator6 ? demod().PollKeptFor(6)
                        : kind == K::QpskDemodulator7 ? demod().PollKeptFor(7)
                                                      : nullptr);
    }

    DeviceTypeCode = K::None;
    if (isDevice)
        HardwareVersionText.clear();
    MapDeviceTypeCode(node);
    const KindNode clicked{devkind::Of(node), name, typeText};
    const KindPage& page = PageOfKind(clicked.page);
    if (!page.keepsNitItems) {
        Nit1->setVisible(false);
        Nit2->setVisible(false);
    }
    if (page.commandsOn) {
        for (QAction* a : {Undo1, Repeatcommand1, Cut1, BitBtn1, SpeedButton1, ReadButton, SendButton, Microcode1,
                           ReadMicrocode1})
            a->setEnabled(true);
        Open1->setEnabled(true);
        Save1->setEnabled(true);
    }
    // The scrambler console's poll timer stops here once the console exists.
    if (!page.console)
        scrConsole().StopConsolePolling();
    if (isDevice && page.resetForNewDevice)
        page.resetForNewDevice(*this, clicked);
    if (page.select)
        page.select(*this, clicked);

    if (isDevice) {
        // The clicked device's own rows, whether or not its kind reads more.
        FillInfoPanel(typeText, OpenSettings().ReadString(name, QStringLiteral("IP Address"), QString()));
        if (page.selectDevice)
            page.selectDevice(*this, clicked);
        if (page.deviceEndsClick)
            return;
    }

    if (page.tools == KindTools::ConnectOnly) {
        SetToolButtons(true, true, false, false);
        SetPopupReadSend(false, false);
        MAC1->setVisible(true);
    } else {
        SetToolButtons(true, true, true, true);
        SetPopupReadSend(true, true);
        MAC1->setVisible(false);
    }
    if (page.console) {
        SetToolButtons(false, false, false, false);
        for (QAction* a : {Microcode1, ReadMicrocode1})
            a->setEnabled(false);
        Open1->setEnabled(false);
        Save1->setEnabled(false);
    }

    if (!isDevice) {
        N3->setVisible(!page.ownWindow);
        N4->setVisible(true);
        PopRead->setVisible(false);
        PopSend->setVisible(false);
        N7->setVisible(false);
    } else {
        N3->setVisible(false);
        PopRead->setVisible(true);
        PopSend->setVisible(true);
        N7->setVisible(true);
        N4->setVisible(true);
    }

    if (hasChildren)
        return;
    demod().DemodDeviceName = name;
    if (page.selectLeaf)
        page.selectLeaf(*this, clicked);
}

void TFrmMain::LetGoOfShownPage(const QString& deleted) {
    TreeView1->SetSelected(nullptr);
    StopDevicePolls();
    scrConsole().StopConsolePolling();
    ShownDeviceName.clear();
    PageDeviceName.clear();
    DeviceTypeCode = K::None;
    HardwareVersionText.clear();
    ListView7->Items.Clear();
    ShowDevicePages(K::None);
    // A dialog of the page (opened while a delete waited its turn) would
    // write into a section no node has any more: it goes with the page.
    for (const QPointer<QWidget>& d : QList(m_dialogs->HoldingMainWindow))
        if (d)
            d->close();
    if (!deleted.isEmpty())
        FollowDeviceName(deleted, QString());
}

void TFrmMain::FollowDeviceName(const QString& from, const QString& to) {
    if (TablesDeviceName == from)
        TablesDeviceName = to;
    if (PageDeviceName == from)
        PageDeviceName = to;
    if (demod().DemodDeviceName == from)
        demod().DemodDeviceName = to;
    singleMux().ReplaceDeviceName(from, to);
    // A dialog left open on the device sends to it under its new name, and
    // to no device once it is gone, never to one that takes the old name.
    for (QString* device : {m_dialogs->Form4 ? &m_dialogs->Form4->Device : nullptr,
                            m_dialogs->Form9 ? &m_dialogs->Form9->Device : nullptr,
                            m_dialogs->Form18 ? &m_dialogs->Form18->Device : nullptr})
        if (device && *device == from)
            *device = to;
}

void TFrmMain::TreeView1DblClick() {
    plat::TTreeNode* node = TreeView1->Selected();
    if (TreeView1->Items.Count() == 0 || !node || node->Level() == 0)
        return;
    const BusyHold link(DeviceBusy, [this] { TreeView1DblClick(); }, QStringLiteral("TreeView1DblClick"));
    if (!link.held())
        return;
    const QString name = node->Text();
    const QString typeText = node->Parent()->Text();
    if (devkind::IsQpskModulator(DeviceTypeCode)) {
        if (ConnectTcpDevice(name) != 0)
            return;
        devPages().qpskPage().FillQpskModulatorPage();
    }
    if (devkind::Named(node->Parent()) == K::TwoOutputMux)
        twoMux().ResetTwoMuxPrograms(name);
}

void TFrmMain::h264Resize() {
    if (EmbeddedWindowShown != 0)
        embedding::Move(Pages.at(QStringLiteral("h264")));
}
