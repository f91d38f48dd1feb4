/*
 * Adds a device to the equipment tree or changes the name and address of an existing one, keeping
 * the settings file and the tree in step. The constructor builds the form and ends in FormCreate,
 * which fixes the node to work on: a kind node at level 1 for mode 0, a device at level 2 for mode
 * 1. Button1Click checks the entries, has WriteSection store them and changes the tree after that.
 * PreviousName and PreviousIp, read at the start, tell it what was edited.
 */
#include "hubdesk/mainwin/EquipmentDialog.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/DeviceKind.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include "common/IPEdit.h"
#include "hubdesk/mainwin/NewDeviceKeys.h"
#include "hubdesk/mainwin/NodeKinds.h"
#include "hubdesk/twomux/TwoOutputMux.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// ASCII letters a to z in upper case, everything else as typed.
QString upperAscii(const QString& text) {
    // QString::toUpper() would also change letters outside ASCII; here "muxä1" becomes "MUXä1".
    QString out = text;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

} // namespace

TForm2::TForm2(const PageServices& f, const QString& caption, int mode) : TDialogForm(QStringLiteral("Form2")), frm(f) {
    m_mode = mode;
    setWindowTitle(caption);
    Lang.add({
        {QStringLiteral("Name"), QStringLiteral("Equipment Name:"), QStringLiteral("设备名称：")},
        {QStringLiteral("IP"), QStringLiteral("IP Address:"), QStringLiteral("IP地址：")},
        {QStringLiteral("OK"), QStringLiteral("OK"), QStringLiteral("确定")},
        {QStringLiteral("Return"), QStringLiteral("Return"), QStringLiteral("返回")},
    });
    Label1 = new QLabel;
    Label2 = new QLabel;
    Edit1 = new plat::TEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    IPEdit1 = new TIPEdit;
    IPEdit1->setObjectName(QStringLiteral("IPEdit1"));
    Button1 = new plat::TButton;
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new plat::TButton;
    Button2->setObjectName(QStringLiteral("Button2"));
    Lang.bind(Label1, QStringLiteral("Name"));
    Lang.bind(Label2, QStringLiteral("IP"));
    Lang.bind(Button1, QStringLiteral("OK"));
    Lang.bind(Button2, QStringLiteral("Return"));
    Button1->OnClick = [this] { frm.text.Guarded([this] { Button1Click(); }); };
    Button2->OnClick = [this] { Button2Click(); };

    auto* form = new QFormLayout;
    form->addRow(Label1, Edit1);
    form->addRow(Label2, IPEdit1);
    LayOutWithButtons(form, Button1, Button2);
    Lang.setChinese(frm.text.Chinese());
    // Comes last because it reads m_mode and fills Edit1 and IPEdit1, which must exist by then.
    FormCreate();
}

void TForm2::FormCreate() {
    // The model's index follows the node through other nodes' adds and
    // deletes, and turns invalid with the node itself.
    m_node = frm.tree.TreeView1->currentIndex();
    plat::TTreeNode* node = Node();
    if (m_mode != 1 || !node || node->Level() != 2)
        return;
    PreviousName = node->Text();
    PreviousIp = frm.store.OpenSettings().ReadString(PreviousName, QStringLiteral("IP Address"), QString());
    Edit1->SetText(PreviousName);
    IPEdit1->SetIPString(PreviousIp);
}

// Looked up at each use, since a kept pointer would dangle once the node is deleted; callers test
// for null.
plat::TTreeNode* TForm2::Node() const {
    return m_node.isValid() ? frm.tree.TreeView1->nodeFromIndex(m_node) : nullptr;
}

// The edited node is passed over so that a change of case alone goes through: "Mux1" saved as
// "MUX1" would otherwise collide with itself.
bool TForm2::NameTaken(const QString& name) const {
    const plat::TTreeNode* edited = m_mode == 1 ? Node() : nullptr;
    for (const plat::TTreeNode* n : frm.tree.TreeView1->Items)
        if (n->Level() == 2 && n != edited && n->Text().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Addresses are compared as text. A device without one reads as empty and matches nothing, as
// Button1Click turns an empty `ip` away first.
bool TForm2::IpTaken(const QString& ip, const QString& except) const {
    TMyIniFile& ini = frm.store.OpenSettings();
    for (plat::TTreeNode* n : frm.tree.TreeView1->Items)
        if (n->Level() == 2 && n->Text() != except &&
            ini.ReadString(n->Text(), QStringLiteral("IP Address"), QString()) == ip)
            return true;
    return false;
}

void TForm2::WriteSection(const QString& name, const QString& ip, DeviceKind nodeKind) {
    // Case counts here but not in the file: "Mux1" to "MUX1" is a rename within one section, so
    // its keys are copied onto themselves and the erase at the end is skipped.
    const bool renamed = m_mode == 1 && name != PreviousName;
    const plat::IniBatch batch(frm.store.SettingsPath);
    plat::IniFile file(frm.store.SettingsPath);
    if (renamed) {
        // Every key goes along: the device keeps its settings.
        for (const QString& key : file.keyNames(PreviousName))
            file.writeString(name, key, file.readString(PreviousName, key));
    }
    const newdevice::Kind kind = m_mode == 0 ? newdevice::KindOfNode(nodeKind) : newdevice::Kind::Other;
    // Written after the copy, so these values replace those brought over from the old section. A
    // value that names its own section goes there instead of to the device's.
    for (const newdevice::Value& v : newdevice::Keys(kind, ip))
        file.writeString(v.section.isEmpty() ? name : v.section, v.key, v.value);
    // The same section in another case keeps what was just written.
    if (renamed && name.compare(PreviousName, Qt::CaseInsensitive) != 0)
        file.eraseSection(PreviousName);
}

void TForm2::Button1Click() {
    plat::TTreeNode* node = Node();
    if (!node || node->Level() != (m_mode == 0 ? 1 : 2))
        return;
    // This applies to edits too: a device shown as "Mux1" becomes "MUX1" even when just its
    // address was changed.
    const QString name = upperAscii(Edit1->Text());
    // An address the box reports as faulty counts as empty, and OK then does nothing.
    const QString ip = IPEdit1->Error() ? QString() : IPEdit1->IPString();
    if (name.isEmpty() || ip.isEmpty())
        return;
    // The section moves once no exchange runs: a read of the device would
    // otherwise go on storing under the name it started with, bringing back
    // a section no node has.
    // Its boxes serve the window.
    const Running running(*this);
    const BusyHold link(frm.link.DeviceBusy);
    if (!link.held())
        return frm.link.WaitDialogTurn(this, [this] { Button1Click(); }, QStringLiteral("TForm2.Button1Click"));
    // A refusal leaves the dialog open with the scrambler console usable again.
    auto refuse = [this](const QString& english, const QString& chinese) {
        frm.text.Say(english, chinese, this);
        if (OnClose)
            OnClose();
    };
    // The name becomes a section header in the settings file, which a bracket or line break would
    // split.
    if (!newdevice::IsUsableName(name)) {
        refuse(QStringLiteral("Equipment Name can not be SYSTEM or MUX_DESCRIPTOR, hold \"[\", \"]\", a tab or a "
                              "line break, or begin or end with a blank, please input other!"),
               QStringLiteral("设备名称不能是 SYSTEM 或 MUX_DESCRIPTOR，不能含有“[”、“]”、制表符或换行，"
                              "首尾不能是空格，请输入其它名称！"));
        return;
    }
    const bool newName = m_mode == 0 || name != PreviousName;
    if (newName && NameTaken(name)) {
        refuse(QStringLiteral("Equipment Name already exist,please input other!"),
               QStringLiteral("设备名称已经存在，请输入其它名称！"));
        return;
    }
    // An unchanged address is not checked again, so a device that already shares one can still be
    // renamed.
    if ((m_mode == 0 || ip != PreviousIp) && IpTaken(ip, m_mode == 0 ? QString() : PreviousName)) {
        refuse(QStringLiteral("Ip Address already exist,please input other!"),
               QStringLiteral("IP地址已经存在，请输入其它地址！"));
        return;
    }

    // The file first: a refused write leaves the tree as it was.
    WriteSection(name, ip, devkind::Named(node));
    if (m_mode == 0)
        frm.tree.TreeView1->Items.AddChild(node, name);
    else if (name != PreviousName) {
        node->SetText(name);
        // Passes the new name to the pages and open dialogs that hold the old one.
        frm.tree.FollowDeviceName(PreviousName, name);
    }
    if (m_mode == 0 && newdevice::KindOfNode(devkind::Named(node)) == newdevice::Kind::TwoOutputMux) {
        frm.parts.twoMux().ShowInputPrograms();
        frm.parts.twoMux().ShowOutputPrograms(0);
    }
    node->SetExpanded(true);
    frm.tree.SaveEquipmentTree();
    // TreeView1Click ends early for the device already shown; with the name cleared, the next
    // click loads the page again with the new address.
    frm.tree.ShownDeviceName.clear();
    frm.tree.UpdateDeviceNodeState(frm.tree.FindDeviceNode(name));
    close();
}

// Leaves the file and the tree as they were.
void TForm2::Button2Click() {
    close();
}
