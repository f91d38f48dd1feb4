// Which device page is shown, the information panel and the buttons that
// follow the selected device.
#include "hubdesk/Hubdesk.h"
#include "hubdesk/mainwin/DeviceKinds.h"

std::vector<QWidget*> TFrmMain::PagesFor(const QString& code, const QString& typeText) const {
    auto page = [this](const char* name) { return Pages.at(QString::fromLatin1(name)); };
    if (code == QLatin1String("1"))
        return {page("TabSheet1"), page("TabSheet6"), page("TabSheet7"), page("TabSheet8"), page("TabSheet9")};
    static const std::map<QString, const char*> single = {
        {"2", "TabSheet5"},   {"3", "TabSheet2"},   {"4", "TabSheet32"},  {"5", "TabSheet3"},
        {"61", "TabSheet4"},  {"62", "TabSheet4"},  {"63", "TabSheet4"},  {"64", "TabSheet4"},
        {"65", "TabSheet4"},  {"7", "TabSheet17"},  {"8", "TabSheet18"},  {"9", "jrj"},
        {"10", "TabSheet36"}, {"11", "TabSheet46"}, {"12", "TabSheet52"}, {"13", "TabSheet76"},
        {"15", "TabSheet78"}, {"16", "h264"},
    };
    const auto it = single.find(code);
    if (it != single.end())
        return {page(it->second)};
    if (code == QLatin1String("0") && typeText == kinds::SevenChannelDemod)
        return {page("TabSheet25")};
    return {page("TabSheet35")};
}

void TFrmMain::ShowDevicePages(const QString& code, const QString& typeText) {
    const std::vector<QWidget*> shown = PagesFor(code, typeText);
    for (const auto& [name, page] : Pages) {
        const bool on = std::find(shown.begin(), shown.end(), page) != shown.end();
        PageControl1->SetTabVisible(page, on);
    }
    PageControl1->SetActivePage(shown.front());
    RzSizePanel1->setVisible(code != QLatin1String("9") && code != QLatin1String("16"));
}

void TFrmMain::FillInfoPanel(const QString& typeText, const QString& ip, const QString& chineseVersionPrefix) {
    const bool cn = Chinese();
    QStringList rows{QString(), (cn ? QStringLiteral("  设备类型：") : QStringLiteral("  Equipment Type:")) + typeText,
                     QString(), (cn ? QStringLiteral("  IP地址：") : QStringLiteral("  IPAddress:")) + ip, QString()};
    if (!HardwareVersionText.isEmpty())
        rows << (cn ? chineseVersionPrefix : QStringLiteral("  Hardware Version:V ")) + HardwareVersionText.left(1) +
                    QLatin1Char('.') + HardwareVersionText.mid(1);
    ListView7->Items.Clear();
    for (const QString& r : rows)
        ListView7->Items.Add()->SetCaption(r);
}

void TFrmMain::SetToolButtons(bool connect, bool disconnect, bool read, bool send) {
    BitBtn1->setEnabled(connect);
    SpeedButton1->setEnabled(disconnect);
    ReadButton->setEnabled(read);
    SendButton->setEnabled(send);
}

void TFrmMain::SetPopupReadSend(bool read, bool send) {
    PopRead->setEnabled(read);
    PopSend->setEnabled(send);
}

// A click makes the node the device the window works on and shows its page.
// The kind branches (connecting, reading, key resets) are the device
// selection's and join here.
void TFrmMain::TreeView1Click() {
    plat::TTreeNode* node = TreeView1->Selected();
    if (!node)
        return;
    if (node->Level() == 0) {
        N3->setVisible(true);
        N4->setVisible(true);
        PopRead->setVisible(false);
        PopSend->setVisible(false);
        N7->setVisible(false);
        MAC1->setVisible(false);
        return;
    }
    WaitMs(1);
    if (DeviceBusy.load() != 0)
        return;
    const bool isDevice = node->Level() == 2;
    if (isDevice) {
        if (node->Text() == ShownDeviceName)
            return;
        ShownDeviceName = node->Text();
        HardwareVersionText.clear();
    }
    MapDeviceTypeCode(node);
    const QString typeText = node->Parent()->Text();
    N3->setVisible(!isDevice);
    N4->setVisible(true);
    N7->setVisible(isDevice);
    PopRead->setVisible(isDevice);
    PopSend->setVisible(isDevice);
    if (node->HasChildren())
        return; // a kind node with devices keeps the page shown
    ShowDevicePages(DeviceTypeCode, typeText);
    if (isDevice)
        FillInfoPanel(typeText, OpenSettings().ReadString(node->Text(), QStringLiteral("IP Address"), QString()));
}
