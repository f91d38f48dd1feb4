// Equipment.xml and the console's add, modify and delete of scramblers.
#include "hubdesk/scrconsole/EquipmentList.h"
#include "common/IPEdit.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/scrconsole/ScramblerConsoleWindow.h"
#include "platform/Codepage.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Modal.h"
#include "platform/Timer.h"
#include "platform/TreeView.h"
#include "platform/WholeFile.h"

#include <QBoxLayout>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// Shared by the dialog and by DeleteequExecute, which refuse to change a list they could not read.
QString brokenFileText(bool cn) {
    return cn ? QStringLiteral("Equipment.xml 无法读取，未做任何修改。")
              : QStringLiteral("Equipment.xml cannot be read; nothing was changed.");
}

// A list that cannot be saved is said once: the operator's change is lost.
bool writeOrSay(const EquipmentFile& file, bool cn, QWidget* owner) {
    if (WriteEquipmentFile(file))
        return true;
    plat::messageBox(cn ? QStringLiteral("Equipment.xml 无法写入，未做任何修改。")
                        : QStringLiteral("Equipment.xml cannot be written; nothing was changed."),
                     owner->windowTitle(), plat::MsgIcon::Warning);
    return false;
}

} // namespace

// The path is worked out at each call, also when it serves as a default argument, so it follows a
// change of the current directory.
QString EquipmentFileName() { return QDir::current().filePath(QStringLiteral("Equipment.xml")); }

// With several entries of the same address the first one is found.
int EquipmentFile::find(const QString& ip) const {
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].Ip.compare(ip, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Tells three outcomes apart: no file gives Missing, a file that cannot be opened or parsed gives
// Broken, and all else gives Read. Callers need the difference, because writing back after a
// Broken read would replace the operator's list with an empty one.
EquipmentFile ReadEquipmentFile(const QString& fileName) {
    EquipmentFile file;
    QFile f(fileName);
    if (!f.exists())
        return file;
    if (!f.open(QIODevice::ReadOnly)) {
        file.state = EquipmentFile::State::Broken;
        return file;
    }
    const QByteArray bytes = f.readAll();
    static const QRegularExpression declared(QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']+)[\"']"));
    // Latin-1 maps each byte to one character, so the declaration can be looked for before the
    // encoding is known. Only the first 200 bytes are searched.
    const QRegularExpressionMatch m = declared.match(QString::fromLatin1(bytes.left(200)));
    std::unique_ptr<QXmlStreamReader> reader;
    QString decoded;
    if (m.hasMatch() && m.captured(1).compare(QLatin1String("utf-8"), Qt::CaseInsensitive) != 0) {
        // Files of the old console declare a Windows code page but hold
        // Chinese names in code page 936.
        decoded = plat::fromCp936(bytes);
        // The text is decoded by now, so the declaration, which names an encoding that no longer
        // applies, is taken out before parsing.
        decoded.remove(QRegularExpression(QStringLiteral("^\\s*<\\?xml[^>]*\\?>")));
        reader = std::make_unique<QXmlStreamReader>(decoded);
    } else {
        reader = std::make_unique<QXmlStreamReader>(bytes);
    }
    // Depth 1 is the root and depth 2 its children, the scramblers. The element names are not
    // checked: each child of the root becomes an entry, and the root's own name is kept for
    // writing.
    int depth = 0;
    EquipmentEntry current;
    bool inChild = false;
    bool sawElement = false;
    // The loop also ends at the first parse error, which is looked at after it.
    while (!reader->atEnd()) {
        switch (reader->readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            sawElement = true;
            if (depth == 1) {
                file.hasRoot = true;
                file.rootName = reader->name().toString();
            } else if (depth == 2) {
                // A child without the IP attribute still makes an entry, with an empty address.
                current = EquipmentEntry{QString(), reader->attributes().value(QStringLiteral("IP")).toString()};
                inChild = true;
            }
            break;
        case QXmlStreamReader::Characters:
            // The text can arrive in several pieces, so it is added up. Text inside deeper
            // elements does not belong to the name.
            if (inChild && depth == 2)
                current.Name += reader->text().toString();
            break;
        case QXmlStreamReader::EndElement:
            if (depth == 2 && inChild) {
                file.entries << current;
                inChild = false;
            }
            --depth;
            break;
        default:
            break;
        }
    }
    const bool blank = bytes.trimmed().isEmpty();
    // An empty file, or one that ends before its first element, counts as an empty list so that
    // scramblers can be added to it. With any other error the entries read so far are dropped, so
    // no caller takes part of a list for the whole.
    if (reader->hasError() && !(blank || (!sawElement && reader->error() == QXmlStreamReader::PrematureEndOfDocumentError))) {
        file.state = EquipmentFile::State::Broken;
        file.entries.clear();
        return file;
    }
    file.state = EquipmentFile::State::Read;
    return file;
}

// The document is put together in memory and handed over in one piece. Only the root name and each
// entry's name and address are written; anything else the old file held is not carried over. The
// writer escapes characters such as "&" and "<" in names.
bool WriteEquipmentFile(const EquipmentFile& file, const QString& fileName) {
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.writeStartDocument(QStringLiteral("1.0"));
    w.writeStartElement(file.rootName);
    for (const EquipmentEntry& e : file.entries) {
        w.writeStartElement(QStringLiteral("Name"));
        w.writeAttribute(QStringLiteral("IP"), e.Ip);
        w.writeCharacters(e.Name);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return plat::writeWholeFile(fileName, bytes);
}

// ---- the dialog ----

TFrmEqu::TFrmEqu(TJrjFormMain& owner, const QString& caption) : QDialog(&owner), console(owner) {
    setObjectName(QStringLiteral("FrmEqu"));
    setWindowTitle(caption);
    auto* form = new QFormLayout(this);
    EdtName = new plat::TEdit(this);
    EdtName->setObjectName(QStringLiteral("EdtName"));
    EdtIP = new TIPEdit(this);
    EdtIP->setObjectName(QStringLiteral("EdtIP"));
    // Shown for a new scrambler; modifyequExecute puts the selected scrambler's address in its
    // place.
    EdtIP->SetIPString(QStringLiteral("0.0.0.0"));
    const bool cn = console.Texts.isChinese();
    auto* label1 = new QLabel(cn ? QStringLiteral("设备名称:") : QStringLiteral("Equipment Name:"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    auto* label2 = new QLabel(cn ? QStringLiteral("IP地址:") : QStringLiteral("IP Address:"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    form->addRow(label1, EdtName);
    form->addRow(label2, EdtIP);
    AdvGlowButton2 = new plat::TButton(cn ? QStringLiteral("应用") : QStringLiteral("Confirm"), this);
    AdvGlowButton2->setObjectName(QStringLiteral("AdvGlowButton2"));
    AdvGlowButton1 = new plat::TButton(cn ? QStringLiteral("退出") : QStringLiteral("Exit"), this);
    AdvGlowButton1->setObjectName(QStringLiteral("AdvGlowButton1"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AdvGlowButton2);
    buttons->addWidget(AdvGlowButton1);
    form->addRow(buttons);
    AdvGlowButton2->OnClick = [this] { AdvGlowButton2Click(); };
    AdvGlowButton1->OnClick = [this] { AdvGlowButton1Click(); };
}

QString TFrmEqu::text(const char* key) const {
    const bool cn = console.Texts.isChinese();
    const QString k = QString::fromLatin1(key);
    if (k == QLatin1String("ok"))
        return cn ? QStringLiteral("当前设备信息保存成功!") : QStringLiteral("Current equipment info saved!");
    if (k == QLatin1String("ip"))
        return cn ? QStringLiteral("已经存在该IP地址的设备!")
                  : QStringLiteral("An equipment with this IP address exists already!");
    // Every key other than "ok" and "ip" ends here, which is how "broken" gets its text.
    return brokenFileText(cn);
}

// A missing file passes as readable, with no entries, so that adding the first scrambler creates
// it.
bool TFrmEqu::readable(EquipmentFile& file) {
    file = ReadEquipmentFile();
    if (file.state != EquipmentFile::State::Broken)
        return true;
    plat::messageBox(text("broken"), windowTitle(), plat::MsgIcon::Warning);
    return false;
}

void TFrmEqu::AdvGlowButton2Click() {
    // Anything but "add", in either case, means modify. The dialog stays open after a save and is
    // left with the other button.
    if (EditMode.toUpper() == QLatin1String("ADD"))
        AddEquipment();
    else
        ModifyEquipment();
}

void TFrmEqu::AdvGlowButton1Click() {
    // The commands that open this dialog stop Timer2 first; leaving by this button starts it
    // again.
    console.Timer2->SetEnabled(true);
    reject();
}

void TFrmEqu::AddEquipment() {
    const QString name = EdtName->Text().trimmed();
    const QString ip = EdtIP->GetIPString().trimmed();
    // A name of blanks only is refused without a message: the field is emptied and gets the focus.
    if (name.isEmpty()) {
        EdtName->SetText(QString());
        EdtName->SetFocus();
        return;
    }
    // The file is read again at each save, so the entry is added to what is on disk now and not to
    // what the tree shows.
    EquipmentFile file;
    if (!readable(file))
        return;
    if (file.find(ip) >= 0) {
        plat::messageBox(text("ip"), windowTitle(), plat::MsgIcon::Warning);
        return;
    }
    file.entries << EquipmentEntry{name, ip};
    if (writeOrSay(file, console.Texts.isChinese(), this))
        plat::messageBox(text("ok"), windowTitle(), plat::MsgIcon::Information);
}

void TFrmEqu::ModifyEquipment() {
    // The name and IP are written as typed: a blank name, or an IP another
    // scrambler has, too.
    const QString name = EdtName->Text().trimmed();
    const QString ip = EdtIP->GetIPString().trimmed();
    EquipmentFile file;
    if (!readable(file))
        return;
    // The entry is looked up by the address it had when the dialog was opened, since the typed one
    // may be new. It is replaced in place, which keeps the order of the list. If it is no longer
    // in the file, nothing is written.
    const int at = file.find(OldIp);
    if (at < 0)
        return;
    file.entries[at] = EquipmentEntry{name, ip};
    if (writeOrSay(file, console.Texts.isChinese(), this))
        plat::messageBox(text("ok"), windowTitle(), plat::MsgIcon::Information);
}

// ---- the console's side ----

void TJrjFormMain::LoadEquipmentTree() {
    // The state indexes of the nodes are noted by position, as in "3;2;", so that they survive the
    // rebuilding of the tree.
    QString noted;
    for (plat::TTreeNode* n : RzTreeView1->Items)
        noted += QString::number(n->StateIndex()) + QLatin1Char(';');
    // The node data is allocated here with new and belongs to this class, so it is freed before
    // the nodes that point to it are cleared.
    for (plat::TTreeNode* n : RzTreeView1->Items)
        delete static_cast<TNodeData*>(n->Data());
    RzTreeView1->Items.Clear();
    const EquipmentFile file = ReadEquipmentFile();
    for (int i = 0; i < file.entries.size(); ++i) {
        plat::TTreeNode* n =
            RzTreeView1->Items.AddObject(nullptr, file.entries[i].Name, new TNodeData{file.entries[i].Ip});
        // State 2 is the starting state. The entry with the address in ModifiedIp keeps it, as
        // what was noted belongs to the scrambler before the change.
        n->SetStateIndex(2);
        if (file.entries[i].Ip == ModifiedIp)
            continue;
        bool ok = false;
        // The old state is taken over by position. With "3;2;" noted and a third scrambler added,
        // the first two get 3 and 2 back; the third finds no number and stays at 2.
        const int state = SettingsStore::GetField(noted, QLatin1Char(';'), i + 1).toInt(&ok);
        if (ok && state != 0)
            n->SetStateIndex(state);
    }
}

void TJrjFormMain::AddEquExecute() {
    // Timer2 stands still while the dialog is open. The tree is rebuilt afterwards however the
    // dialog was left, as several saves may have been made in it.
    Timer2->SetEnabled(false);
    TFrmEqu dialog(*this, AddEqu->text());
    dialog.EditMode = QStringLiteral("add");
    plat::execModal(dialog);
    LoadEquipmentTree();
}

void TJrjFormMain::modifyequExecute() {
    plat::TTreeNode* n = RzTreeView1->Selected();
    if (!n)
        return;
    Timer2->SetEnabled(false);
    // The address is copied, because LoadEquipmentTree frees the node data it comes from.
    const QString ip = static_cast<TNodeData*>(n->Data())->Ip;
    TFrmEqu dialog(*this, modifyequ->text());
    dialog.EditMode = QStringLiteral("edit");
    dialog.OldIp = ip;
    dialog.EdtName->SetText(n->Text());
    dialog.EdtIP->SetIPString(ip);
    // Has to be set before the tree is rebuilt, which reads it to decide whose noted state to
    // drop.
    ModifiedIp = ip;
    plat::execModal(dialog);
    LoadEquipmentTree();
}

// Deletes in the file first and in the tree after that, so a failed save leaves the node and the
// console as they were. Only the one node is removed; the tree is not rebuilt and the other nodes
// keep their states.
void TJrjFormMain::DeleteequExecute() {
    plat::TTreeNode* n = RzTreeView1->Selected();
    if (!n)
        return;
    Timer2->SetEnabled(false);
    EquipmentFile file = ReadEquipmentFile();
    if (file.state == EquipmentFile::State::Broken) {
        plat::messageBox(brokenFileText(Texts.isChinese()), windowTitle(), plat::MsgIcon::Warning);
        return;
    }
    // Copied because it is still needed below, after the node and its data are gone.
    const QString ip = static_cast<TNodeData*>(n->Data())->Ip;
    const int at = file.find(ip);
    // The boxes serve the window: the node is found again after them.
    const plat::TKeptNode kept(n);
    // A scrambler that is in the tree but no longer in the file needs no write; its node is still
    // removed.
    if (at >= 0) {
        file.entries.removeAt(at);
        if (!writeOrSay(file, Texts.isChinese(), this))
            return;
    }
    plat::messageBox(Texts.text(QStringLiteral("del")), windowTitle(), plat::MsgIcon::Information);
    // No node comes back if it went away while a box was open. The data is freed before the node,
    // as the pointer to it is reached through the node.
    if (plat::TTreeNode* again = kept.Node()) {
        delete static_cast<TNodeData*>(again->Data());
        again->Delete();
    }
    // Nothing of a deleted scrambler stays to show or send, and no other
    // node looks selected while the console shows none.
    if (scr::ScramblerAddress(ip) == scr::ScramblerAddress(edtIP_Text())) {
        ResetForNewDevice();
        edtIP->SetText(QString());
    }
    RzTreeView1->SetSelected(nullptr);
}
