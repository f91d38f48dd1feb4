// The equipment tree: frequency points, kinds of equipment, devices. It is
// kept in syspar.dll (one node a line, depth in leading tabs, code page 936)
// and a device node's text names its section in Setting.vqs.
#include "hubdesk/Hubdesk.h"
#include "hubdesk/mainwin/Passwords.h"
#include "hubdesk/mainwin/NodeKinds.h"
#include "platform/AppFolder.h"
#include "platform/Codepage.h"
#include "platform/Dialogs.h"
#include "platform/PopupMenu.h"
#include "platform/WholeFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <optional>
#include <utility>

namespace {

const QString kSystem = QStringLiteral("system");
// The maintenance password's digest; without one, the built-in password's.
const QString kMaintenanceKey = QStringLiteral("maintenance_password");
const QString kMaintenanceDefault = QStringLiteral("90619072");

void sayEnglish(QWidget* parent, const QString& text) {
    passwords::SayEnglish(parent, text);
}

} // namespace

QString TFrmMain::EquipmentTreePath() const {
    return plat::appFile(QStringLiteral("syspar.dll"));
}

namespace {

// The first name beside the file that nothing holds yet.
QString freeCopyName(const QString& path) {
    QString name = path + QStringLiteral(".bak");
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = path + QStringLiteral(".bak") + QString::number(n);
    return name;
}

bool isDepthChar(QChar c) {
    return c == QLatin1Char('\t') || c == QLatin1Char(' ');
}

} // namespace

bool TFrmMain::LoadEquipmentTree(const QString& path) {
    TreeView1->Items.Clear();
    PartialTreeFile.clear();
    PartialTreeCopy.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true; // no file yet: an empty tree
    const QByteArray bytes = file.readAll();
    const QString text = plat::fromCp936(bytes);
    TreeView1->Items.BeginUpdate();
    plat::TTreeNode* prev = nullptr;
    int stoppedAt = 0;
    int lineNo = 0;
    for (QString line : text.split(QLatin1Char('\n'))) {
        ++lineNo;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        int depth = 0;
        while (depth < line.size() && isDepthChar(line[depth]))
            ++depth;
        const QString nodeText = line.mid(depth);
        if (nodeText.isEmpty())
            continue; // blank lines carry no node
        if (!prev) {
            prev = TreeView1->Items.Add(nullptr, nodeText);
            continue;
        }
        const int level = prev->Level();
        if (depth > level + 1) {
            stoppedAt = lineNo;
            break;
        }
        if (depth == level + 1) {
            prev = TreeView1->Items.AddChild(prev, nodeText);
            continue;
        }
        plat::TTreeNode* sibling = prev;
        while (sibling->Level() > depth)
            sibling = sibling->Parent();
        prev = TreeView1->Items.Add(sibling, nodeText);
    }
    TreeView1->Items.EndUpdate();
    if (stoppedAt == 0)
        return true;
    PartialTreeFile = bytes;
    PartialTreeCopy = freeCopyName(path);
    const QString name = QFileInfo(path).fileName();
    const QString copy = QFileInfo(PartialTreeCopy).fileName();
    Say(QStringLiteral("Line %1 of %2 is more than one level below the line before it: the equipment tree was read "
                       "only up to there. Before the tree is next saved, the file is kept whole as %3.")
            .arg(stoppedAt)
            .arg(name, copy),
        QStringLiteral("%2 的第 %1 行比上一行深了不止一级，设备树只读到此处。下次保存设备树之前，原文件将完整保留为 %3。")
            .arg(stoppedAt)
            .arg(name, copy));
    return false;
}

QString TFrmMain::SavedNodeText(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    qsizetype lead = 0;
    while (lead < out.size() && isDepthChar(out[lead]))
        ++lead;
    out.remove(0, lead);
    // A blank line reads back as no node at all, and its children would
    // land under another node.
    return out.isEmpty() ? QStringLiteral("?") : out;
}

bool TFrmMain::SaveEquipmentTree() {
    const QString path = EquipmentTreePath();
    if (!PartialTreeFile.isEmpty()) {
        if (QFileInfo::exists(PartialTreeCopy))
            PartialTreeCopy = freeCopyName(path);
        if (!plat::writeWholeFile(PartialTreeCopy, PartialTreeFile)) {
            qWarning().noquote() << "cannot keep" << path << "as" << PartialTreeCopy << "; the tree is not saved";
            return false;
        }
        PartialTreeFile.clear();
    }
    QByteArray out;
    for (plat::TTreeNode* n : TreeView1->Items) {
        // The tree shows what the file holds.
        const QString text = SavedNodeText(n->Text());
        if (text != n->Text())
            n->SetText(text);
        out += plat::toCp936(QString(n->Level(), QLatin1Char('\t')) + text) + "\r\n";
    }
    if (!plat::writeWholeFile(path, out)) {
        qWarning().noquote() << "cannot write" << path;
        return false;
    }
    return true;
}

void TFrmMain::MapDeviceTypeCode(plat::TTreeNode* node) {
    DeviceTypeCode = DeviceKind::None;
    if (!node)
        return;
    DeviceTypeCode = devkind::TypeCode(devkind::Of(node));
}

void TFrmMain::UpdateDeviceNodeState(int index) {
    TMyIniFile& ini = OpenSettings();
    plat::TTreeNode* node = TreeView1->Items.Item(index);
    if (!node || node->Level() != 2)
        return;
    const QString flag = ini.ReadString(node->Text(), QStringLiteral("Flag"), QStringLiteral("10"));
    if (flag == QLatin1String("0"))
        node->SetStateIndex(1);
    else if (flag == QLatin1String("1"))
        node->SetStateIndex(2);
}

int TFrmMain::FindDeviceNode(const QString& name) const {
    for (plat::TTreeNode* n : TreeView1->Items)
        if (n->Level() == 2 && n->Text() == name)
            return n->AbsoluteIndex();
    return 0;
}

QString TFrmMain::DeviceKindText(const QString& name) const {
    for (plat::TTreeNode* n : TreeView1->Items)
        if (n->Level() == 2 && n->Text() == name)
            return n->Parent()->Text();
    return QString();
}

void TFrmMain::Undo1Click() {
    const std::optional<QString> answer =
        Chinese() ? plat::inputBox(QStringLiteral("增加频点"), QStringLiteral("请输入频点名称"), QString(),
                                   plat::EchoMode::Normal, this)
                  : plat::inputBox(QStringLiteral("Add Freq point"), QStringLiteral("Please input frequency point name"),
                                   QString(), plat::EchoMode::Normal, this);
    // Blanks around the name would read back as tree depth.
    const QString name = answer.value_or(QString()).trimmed();
    if (name.isEmpty()) {
        Say(QStringLiteral("Please input frequency point name!"), QStringLiteral("请输入频点名称！"));
        return;
    }
    plat::TTreeNode* node = TreeView1->Items.Add(nullptr, name);
    SaveEquipmentTree();
    TreeView1->SetSelected(node);
}

void TFrmMain::N3Click() {
    if (TreeView1->Items.Count() == 0)
        return;
    plat::TTreeNode* node = TreeView1->Selected();
    if (!node)
        return;
    if (node->Level() == 0) {
        ShowAddTypeDialog();
    } else if (node->Level() == 1) {
        EquipmentDialogMode = 0;
        ShowEquipmentDialog(Chinese() ? QStringLiteral("增加设备") : QStringLiteral("Add Equipment"));
    }
}

void TFrmMain::N7Click() {
    plat::TTreeNode* node = TreeView1->Selected();
    if (TreeView1->Items.Count() == 0 || !node || node->Level() != 2)
        return;
    EquipmentDialogMode = 1;
    ShowEquipmentDialog(Chinese() ? QStringLiteral("修改设备") : QStringLiteral("Edit equipment"));
}

namespace {
// A node's texts from its root down: what finds it again after the tree
// changed around it.
QStringList NodeTextPath(const plat::TTreeNode* node) {
    QStringList path;
    for (; node; node = node->Parent())
        path.prepend(node->Text());
    return path;
}

plat::TTreeNode* NodeAtTextPath(plat::TTreeView& tree, const QStringList& path) {
    for (plat::TTreeNode* n : tree.Items)
        if (NodeTextPath(n) == path)
            return n;
    return nullptr;
}
} // namespace

void TFrmMain::N4Click() {
    plat::TTreeNode* node = TreeView1->Selected();
    if (TreeView1->Items.Count() == 0 || !node || node->HasChildren())
        return;
    // A node goes once no exchange runs: what a running read stores would
    // otherwise be written back into the section erased here (or, the
    // selection having moved on, into another device's), and the page is
    // let go of only once nothing fills it any more.
    const BusyHold link(DeviceBusy);
    if (!link.held()) {
        // The node asked for goes once the link is free, wherever the
        // exchange (the start-up pass) has moved the selection meanwhile.
        WaitNodeTurn(
            [this, path = NodeTextPath(node)] {
                if (plat::TTreeNode* asked = NodeAtTextPath(*TreeView1, path)) {
                    TreeView1->SetSelected(asked);
                    N4Click();
                }
            },
            QStringLiteral("N4Click"));
        return;
    }
    const QString name = node->Text();
    const bool isDevice = node->Level() == 2;
    SaveEquipmentTree();
    if (isDevice) {
        try {
            OpenSettings().EraseSection(name);
        } catch (const EIniFileException&) {
            // The node goes all the same.
        }
    }
    node->Delete();
    SaveEquipmentTree();
    if (isDevice) {
        // Nothing more goes to the device: the time-table sender finds it
        // off its list from now on, and no command waits for it.
        twoMux().BuildTdtTargetList();
        DropTurnsOf(name);
    }
    // The tree moved the selection to a neighbour whose page was never set
    // up: the window shows no device until the next click.
    LetGoOfShownPage(isDevice ? name : QString());
}

void TFrmMain::ToolButton1Click() {
    if (TreeView1->Items.Count() == 0)
        return;
    plat::TTreeNode* node = TreeView1->Selected();
    if (!node || node->Level() != 2) {
        sayEnglish(this, QStringLiteral("Please Choose Equipment!"));
        return;
    }
    const BusyHold link(DeviceBusy, [this] { ToolButton1Click(); }, QStringLiteral("ToolButton1Click"));
    if (!link.held())
        return;
    const QString name = node->Text();
    const QString ip = OpenSettings().ReadString(name, QStringLiteral("IP Address"), QString());
    if (ip.isEmpty())
        return;
    // The message boxes serve events, and a handler among them may replace
    // SettingsObject: each write takes the current one.
    try {
        IdTCPClient.disconnect();
        IdTCPClient.setHost(ip);
        IdTCPClient.setPort(8192);
        // No time-out of its own: the socket's default on the system this
        // program came from (about 21 s), not Linux's two minutes.
        IdTCPClient.connect(21000);
        Say(QStringLiteral("Connecting Succeed!"), QStringLiteral("连接成功！"));
        OpenSettings().WriteString(name, QStringLiteral("Flag"), QStringLiteral("0"));
        IdTCPClient.read(4);
    } catch (const std::exception&) {
        Say(QStringLiteral("Equipment Connecting Failed!"), QStringLiteral("设备连接失败！"));
        OpenSettings().WriteString(name, QStringLiteral("Flag"), QStringLiteral("1"));
    }
    UpdateDeviceNodeState(FindDeviceNode(name));
}

void TFrmMain::ToolButton2Click() {
    // Never pulls the link away from a running exchange.
    const BusyHold link(DeviceBusy, [this] { ToolButton2Click(); }, QStringLiteral("ToolButton2Click"));
    if (!link.held())
        return;
    IdTCPClient.disconnect();
    plat::TTreeNode* node = TreeView1->Selected();
    if (node && node->Level() == 2) {
        node->SetStateIndex(2);
        OpenSettings().WriteString(node->Text(), QStringLiteral("flag"), QStringLiteral("1"));
    }
    ShownDeviceName.clear();
}

void TFrmMain::N10Click() {
    // The action toggles itself on a click; what counts is the state kept here.
    const bool on = !AutoRegisterChecked;
    if (!on && OpenSettings().ReadString(kSystem, QStringLiteral("pass"), QString()).isEmpty()) {
        // A sign-in with no password stored would let nobody in at the next
        // start: the password comes first, or the sign-in stays off.
        const std::optional<QString> digest = passwords::AskNewPassword(this);
        if (!digest) {
            N10->setChecked(AutoRegisterChecked);
            return;
        }
        OpenSettings().WriteString(kSystem, QStringLiteral("pass"), *digest);
    }
    TMyIniFile& ini = SettingsObject ? *SettingsObject : OpenSettings();
    AutoRegisterChecked = on;
    N10->setChecked(on);
    ini.WriteString(kSystem, QStringLiteral("auto"), on ? QStringLiteral("0") : QStringLiteral("1"));
}

bool TFrmMain::AskMaintenancePassword(const QString& prompt) {
    const QString expected =
        OpenSettings().ReadString(kSystem, kMaintenanceKey, passwords::Digest(kMaintenanceDefault)).toLower();
    const std::optional<QString> typed =
        plat::inputBox(QStringLiteral("System Setting"), prompt, QString(), plat::EchoMode::Password, this);
    if (!typed)
        return false;
    if (passwords::Digest(*typed) != expected) {
        sayEnglish(this, QStringLiteral("Password error!"));
        return false;
    }
    return true;
}

void TFrmMain::TreeView1KeyDown(int& key, Qt::KeyboardModifiers) {
    if (TreeView1->Items.Count() == 0)
        return;
    plat::TTreeNode* node = TreeView1->Selected();
    const bool isDevice = node && node->Level() == 2;
    using K = DeviceKind;
    const DeviceKind c = DeviceTypeCode;
    if (devkind::IsOneOf(c, {K::Mpeg2Encoder4, K::Mpeg2Encoder, K::H264Encoder}) || devkind::IsQpskModulator(c)) {
        if (!isDevice) {
            sayEnglish(this, QStringLiteral("Please Choose equipment!"));
            return;
        }
        if (key == Qt::Key_F1 && AskMaintenancePassword())
            ShowMacSettingDialog();
    }
    if (key == Qt::Key_F2)
        ++TdtSkipCounter;
    if (key == Qt::Key_F3) {
        if (!isDevice) {
            sayEnglish(this, QStringLiteral("Please Choose equipment!"));
        } else if (devkind::IsOneOf(c, {K::H264Encoder, K::LowRateEncoderMux, K::ScramblerMux}) &&
                   AskMaintenancePassword()) {
            setEnabled(false);
            ShowSystemSettingDialog();
        }
    }
}

void TFrmMain::Open1Click() {}

void TFrmMain::TreeView1MouseDown() {
    plat::SetPopupMenu(TreeView1, PopupMenu1);
}

void TFrmMain::TreeView1Changing(plat::TTreeNode* node, bool& allowChange) {
    // Nothing selected (a node deleted, the page let go of) is no move to
    // another device.
    if (!node || DeviceBusy.load() == 0 || DeviceBusy.OwnedHere())
        return;
    // Nothing of a refused move is kept to be replayed later.
    const ExchangeDevice& held = HeldDevice();
    allowChange = held.valid() && node && node->Level() == 2 && node->Text() == held.name;
}

void TFrmMain::TreeView1Change(plat::TTreeNode* node) {
    if (DeviceBusy.OwnedHere())
        FollowOwnSelection();
    if (node && node->Level() == 2) {
        TreeView1->SetHint(OpenSettings().ReadString(node->Text(), QStringLiteral("IP Address"), QString()));
        TreeView1->SetHotTrack(true);
    } else {
        TreeView1->SetHint(QString());
        TreeView1->SetHotTrack(false);
    }
}
