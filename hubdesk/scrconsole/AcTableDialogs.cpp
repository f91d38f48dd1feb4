/*
 * Lets the user edit a list of AC entries in a modal dialog, keep it in a binary file and send it
 * to the scrambler. The console fills the list dialog from its AcList; from then on the rows live
 * in the list view, and the row dialog changes them through the list dialog that owns it. Loading
 * replaces the rows only after the whole file has been decoded. Confirming turns the rows into a
 * datagram and sends it, while leaving by Exit sends nothing from here.
 */
#include "hubdesk/scrconsole/AcTableDialogs.h"
#include "hubdesk/scrconsole/ScramblerConsoleWindow.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/FileDialogs.h"
#include "platform/Modal.h"
#include "platform/WholeFile.h"

#include <QBoxLayout>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QtEndian>

namespace {

QString pick(bool cn, const char* chinese, const char* english) {
    return cn ? QString::fromUtf8(chinese) : QString::fromUtf8(english);
}

// The length is a 32-bit little-endian count of UTF-8 bytes, not characters: AB is stored as 02 00
// 00 00 41 42, and a Chinese character usually counts as three.
void putText(QByteArray& out, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    char size[4];
    qToLittleEndian(quint32(bytes.size()), size);
    out.append(size, 4);
    out += bytes;
}

// Reads what putText wrote and moves at past it. After a failure at may already stand behind the
// length, so the caller has to give up and not try again from there.
std::optional<QString> takeText(const QByteArray& in, qsizetype& at) {
    if (in.size() - at < 4)
        return std::nullopt;
    const quint32 size = qFromLittleEndian<quint32>(in.constData() + at);
    at += 4;
    // Comparing with the bytes left, and not adding size to at, keeps a huge stored length from
    // overflowing the sum.
    if (quint64(in.size() - at) < size)
        return std::nullopt;
    const QString text = QString::fromUtf8(in.mid(at, size));
    at += size;
    return text;
}

} // namespace

// Writes the row count in four little-endian bytes, then number, index and value of each row as
// length-prefixed texts. An empty list is four zero bytes. DecodeTodFile depends on this exact
// order.
QByteArray EncodeTodFile(const QList<scr::AcEntry>& rows) {
    QByteArray out(4, char(0));
    qToLittleEndian(quint32(rows.size()), out.data());
    for (const scr::AcEntry& row : rows) {
        putText(out, row.Number);
        putText(out, row.Index);
        putText(out, row.Value);
    }
    return out;
}

// Accepts only a file that matches its count exactly; any short read gives nullopt and no partial
// list. No space is reserved from the count, so a false large one simply fails at the first text
// that is not there.
std::optional<QList<scr::AcEntry>> DecodeTodFile(const QByteArray& bytes) {
    if (bytes.size() < 4)
        return std::nullopt;
    const quint32 count = qFromLittleEndian<quint32>(bytes.constData());
    qsizetype at = 4;
    QList<scr::AcEntry> rows;
    for (quint32 i = 0; i < count; ++i) {
        const auto number = takeText(bytes, at);
        // Each text is read only if the one before it succeeded, so testing value alone covers all
        // three.
        const auto index = number ? takeText(bytes, at) : std::nullopt;
        const auto value = index ? takeText(bytes, at) : std::nullopt;
        if (!value)
            return std::nullopt;
        rows << scr::AcEntry{*number, *index, *value};
    }
    // Bytes left over after the last row mean that this is not such a list.
    if (at != bytes.size())
        return std::nullopt;
    return rows;
}

// ---- list dialog ----

TFrmACTable::TFrmACTable(TJrjFormMain& owner) : QDialog(&owner), console(owner) {
    setObjectName(QStringLiteral("FrmACTable"));
    const bool cn = Chinese();
    setWindowTitle(pick(cn, "AC 列表", "AC List"));
    auto* layout = new QVBoxLayout(this);
    TodoList1 = new plat::TListView(this);
    TodoList1->setObjectName(QStringLiteral("TodoList1"));
    TodoList1->Columns.Add(pick(cn, "序列号", "Number"), 80);
    TodoList1->Columns.Add(pick(cn, "AC索引", "AC Index"), 160);
    TodoList1->Columns.Add(pick(cn, "AC值(十六进制)", "Acess Criteria Data"), 240);
    TodoList1->OnDblClick = [this] { TodoList1DblClick(); };
    layout->addWidget(TodoList1);
    auto* buttons = new QHBoxLayout;
    // The click handler outlives the constructor, so it copies this and h; the outer lambda can
    // capture by reference because it is called only here. The order of the calls below is the
    // order of the buttons on screen.
    const auto button = [&](const char* name, const char* chinese, const char* english, void (TFrmACTable::*h)()) {
        auto* b = new plat::TButton(pick(cn, chinese, english), this);
        b->setObjectName(QString::fromLatin1(name));
        b->OnClick = [this, h] { (this->*h)(); };
        buttons->addWidget(b);
        return b;
    };
    AdvGlowButton3 = button("AdvGlowButton3", "添加", "Add", &TFrmACTable::AdvGlowButton3Click);
    AdvGlowButton4 = button("AdvGlowButton4", "修改", "Edit", &TFrmACTable::AdvGlowButton4Click);
    AdvGlowButton5 = button("AdvGlowButton5", "删除", "Delete", &TFrmACTable::AdvGlowButton5Click);
    AdvGlowButton6 = button("AdvGlowButton6", "载入", "Load from file", &TFrmACTable::AdvGlowButton6Click);
    AdvGlowButton7 = button("AdvGlowButton7", "保存", "Save to file", &TFrmACTable::AdvGlowButton7Click);
    AdvGlowButton2 = button("AdvGlowButton2", "应用", "Confirm", &TFrmACTable::AdvGlowButton2Click);
    AdvGlowButton1 = button("AdvGlowButton1", "退出", "Exit", &TFrmACTable::AdvGlowButton1Click);
    layout->addLayout(buttons);
}

bool TFrmACTable::Chinese() const { return console.Texts.isChinese(); }

// The caption holds the number, sub-item 0 the index and sub-item 1 the value. AddRow and
// ChangeSelectedRow must keep the same layout, as saving and sending both start from here.
QList<scr::AcEntry> TFrmACTable::Rows() const {
    QList<scr::AcEntry> rows;
    for (int i = 0; i < TodoList1->Items.Count(); ++i) {
        plat::TListItem* item = TodoList1->Items.Item(i);
        rows << scr::AcEntry{item->Caption(), item->SubItems.Strings(0), item->SubItems.Strings(1)};
    }
    return rows;
}

void TFrmACTable::AddRow(const scr::AcEntry& row) {
    plat::TListItem* item = TodoList1->Items.Add();
    item->SetCaption(row.Number);
    item->SubItems.Add(row.Index);
    item->SubItems.Add(row.Value);
}

void TFrmACTable::SetRows(const QList<scr::AcEntry>& rows) {
    TodoList1->Items.Clear();
    for (const scr::AcEntry& row : rows)
        AddRow(row);
}

// Acts on the row selected when the row dialog is confirmed, the one AdvGlowButton4Click filled it
// from; without a selection nothing changes.
void TFrmACTable::ChangeSelectedRow(const scr::AcEntry& row) {
    plat::TListItem* item = TodoList1->Selected();
    if (!item)
        return;
    item->SetCaption(row.Number);
    item->SubItems.SetStrings(0, row.Index);
    item->SubItems.SetStrings(1, row.Value);
}

void TFrmACTable::AdvGlowButton3Click() {
    TFrmEditAC edit(*this, true, AdvGlowButton3->text());
    // Numbers start at 0, so the row count is the next one: rows 0 to 2 give 3.
    edit.edtNumber->SetText(QString::number(TodoList1->Items.Count()));
    plat::execModal(edit);
}

void TFrmACTable::AdvGlowButton4Click() {
    plat::TListItem* item = TodoList1->Selected();
    if (!item)
        return;
    TFrmEditAC edit(*this, false, AdvGlowButton4->text());
    edit.edtNumber->SetText(item->Caption().trimmed());
    edit.EditIndex->SetText(item->SubItems.Strings(0).trimmed());
    edit.EdtAC->SetText(item->SubItems.Strings(1).trimmed());
    plat::execModal(edit);
}

// Renumbers what remains from 0, so that the count stays the next free number. Deleting row 1 of
// 0, 1, 2 leaves 0 and 1, and the next added row gets 2.
void TFrmACTable::AdvGlowButton5Click() {
    plat::TListItem* item = TodoList1->Selected();
    if (!item)
        return;
    TodoList1->Items.Delete(item->Index());
    for (int i = 0; i < TodoList1->Items.Count(); ++i)
        TodoList1->Items.Item(i)->SetCaption(QString::number(i));
}

void TFrmACTable::AdvGlowButton6Click() {
    const bool cn = Chinese();
    const QString filter = cn ? QStringLiteral("Todo files (*.tod)|*.tod|All files (*.*)|*.*")
                              : QStringLiteral("Todo files (*.tod)|*.tod");
    const auto name = plat::fileDialogService().fileName({plat::FileDialogKind::Open, windowTitle(), filter, {}, this});
    if (!name)
        return;
    QFile f(*name);
    // A file that cannot be opened and one that does not decode end in the same message, and the
    // present rows stay.
    const auto rows = f.open(QIODevice::ReadOnly) ? DecodeTodFile(f.readAll()) : std::nullopt;
    if (!rows) {
        plat::messageBox(pick(cn, "这不是AC列表文件，列表未改变。", "This is not an AC list file; the list is unchanged."),
                         windowTitle(), plat::MsgIcon::Warning);
        return;
    }
    SetRows(*rows);
}

void TFrmACTable::AdvGlowButton7Click() {
    const bool cn = Chinese();
    const QString filter = cn ? QStringLiteral("Todo files (*.tod)|*.tod|All files (*.*)|*.*")
                              : QStringLiteral("Todo files (*.tod)|*.tod");
    auto name = plat::fileDialogService().fileName({plat::FileDialogKind::Save, windowTitle(), filter, {}, this});
    if (!name)
        return;
    // The extension is added only when the name has none: list becomes list.tod, while list.txt is
    // kept.
    if (QFileInfo(*name).suffix().isEmpty())
        *name += QStringLiteral(".tod");
    if (!plat::writeWholeFile(*name, EncodeTodFile(Rows()))) {
        plat::messageBox(pick(cn, "无法写入文件: ", "The file cannot be written: ") + *name, windowTitle(),
                         plat::MsgIcon::Error);
        return;
    }
    plat::messageBox(pick(cn, "当前AC列表成功保存到文件!", "AC list saved to file!"), windowTitle(),
                     plat::MsgIcon::Information);
}

// On a refusal the dialog stays open with its rows, so they can be corrected; it closes only after
// the datagram has been handed to the console.
void TFrmACTable::AdvGlowButton2Click() {
    const scr::AcTableWrite w = scr::WriteAcTable(Rows());
    if (w.refusal) {
        // A row that is no number (from a file) stops it with nothing shown.
        if (!w.refusal->notNumber)
            console.ShowRefusal(*w.refusal);
        return;
    }
    console.SendToScrambler(console.edtIP_Text(), w.datagram);
    accept();
}

void TFrmACTable::AdvGlowButton1Click() { reject(); }

// ---- row dialog ----

TFrmEditAC::TFrmEditAC(TFrmACTable& owner, bool addMode, const QString& caption)
    : QDialog(&owner), AddMode(addMode), list(owner) {
    setObjectName(QStringLiteral("FrmEditAC"));
    setWindowTitle(caption);
    const bool cn = list.Chinese();
    auto* form = new QFormLayout(this);
    const auto field = [&](const char* name, const char* chinese, const char* english) {
        auto* e = new plat::TEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        form->addRow(new QLabel(pick(cn, chinese, english), this), e);
        return e;
    };
    edtNumber = field("edtNumber", "序列号:", "Number:");
    // The number comes from the list dialog, which sets it before showing this one, and the user
    // cannot change it.
    edtNumber->SetReadOnly(true);
    EditIndex = field("EditIndex", "AC索引:", "AC Index:");
    EdtAC = field("EdtAC", "AC值: 0x", "AC Data:0x");
    EdtAC->OnKeyPress = [](QChar& k) { TJrjFormMain::HexKeyPress(k); };
    auto* buttons = new QHBoxLayout;
    AdvGlowButton2 = new plat::TButton(pick(cn, "应用", "Comfirm"), this);
    AdvGlowButton2->setObjectName(QStringLiteral("AdvGlowButton2"));
    AdvGlowButton1 = new plat::TButton(pick(cn, "退出", "Exit"), this);
    AdvGlowButton1->setObjectName(QStringLiteral("AdvGlowButton1"));
    buttons->addWidget(AdvGlowButton2);
    buttons->addWidget(AdvGlowButton1);
    form->addRow(buttons);
    AdvGlowButton2->OnClick = [this] { AdvGlowButton2Click(); };
    AdvGlowButton1->OnClick = [this] { AdvGlowButton1Click(); };
}

// A field holding only blanks counts as empty: it gets the focus and the dialog stays open. The
// row goes into the list before accept, so the list dialog need not look at how this one ended.
void TFrmEditAC::AdvGlowButton2Click() {
    if (EditIndex->Text().trimmed().isEmpty()) {
        EditIndex->SetFocus();
        return;
    }
    if (EdtAC->Text().trimmed().isEmpty()) {
        EdtAC->SetFocus();
        return;
    }
    const scr::AcEntry row{edtNumber->Text().trimmed(), EditIndex->Text().trimmed(), EdtAC->Text().trimmed()};
    if (AddMode)
        list.AddRow(row);
    else
        list.ChangeSelectedRow(row);
    accept();
}

void TFrmEditAC::AdvGlowButton1Click() { reject(); }

// ---- the console's side ----

void TJrjFormMain::AdvGlowButton4Click() {
    // Without a list read before, there is nothing to edit and the dialog does not open.
    if (!AcListRead)
        return;
    TFrmACTable dialog(*this);
    dialog.SetRows(AcList);
    plat::execModal(dialog);
    // Runs however the dialog was closed, since its result is not looked at. This is the console's
    // own handler, not the Exit button of either dialog.
    AdvGlowButton1Click();
}
