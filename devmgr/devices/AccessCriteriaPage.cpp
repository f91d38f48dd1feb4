/*
 * Keeps a numbered list of AC data and ECM private data in step between a list view, the channel
 * editor and the device. A row's position is its AC index, so deleting one renumbers those after
 * it. User changes rebuild the editor's list from the view, while device entries are added to both
 * as they come. RowsRead, DeviceItems and DeviceRows record what was received, and saving uses
 * them to send untouched bytes back as they came. Create must run before the controls are used.
 */
#include "devmgr/devices/AccessCriteriaPage.h"

#include "common/HexText.h"
#include "devmgr/core/ComposedWrite.h"
#include "devmgr/core/Glob.h"
#include "devmgr/devices/RegisterFrame.h"
#include "devmgr/psi/DescriptorPages.h"
#include "devmgr/tseditors/ChannelTsForm.h"
#include "platform/Controls.h"
#include "platform/TreeView.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Limit for the AC and ECM bytes of a typed entry together; it also keeps each within the 256-byte
// area SaveCommands gives it.
constexpr int kMaxEntryBytes = 251;

// Pads on the right with zero bytes: 0A0B with bytes = 4 gives 0A0B0000. The text must not be
// longer than the area.
QString zeroFilled(const QString& hex, int bytes) {
    return hex + QString(2 * bytes - hex.size(), QLatin1Char('0'));
}

} // namespace

void TAccessCriteriaPage::Create(TRegisterFrame& window, QWidget* parent, TAcPageRules rules) {
    w = &window;
    r = std::move(rules);
    RowsRead.Belongs(window, QStringLiteral("0x1032 access criteria"), r.wideEntries ? 2 : 1);
    // The defaults call this page by pointer, so it must stay where it is while its controls live.
    // They are set before the controls are built, which receive the handlers then.
    if (!r.addClick)
        r.addClick = [this] { Button12Click(); };
    if (!r.deleteClick)
        r.deleteClick = [this] { Button13Click(); };
    if (!r.selectItem)
        r.selectItem = [this](plat::TListItem* item, bool selected) { ListView3SelectItem(item, selected); };
    if (!r.readClick)
        r.readClick = [this] { Button36Click(); };
    if (!r.saveClick)
        r.saveClick = [this] { Button37Click(); };
    w->WindowTexts.add({
        {"AcIndexColumn", QString::fromUtf8("AC索引"), "AC Index"},
        {"AcDataColumn", "AC Data", "AC Data"},
        {"EcmPrivateColumn", QString::fromUtf8("ECM私有描述"), "ECM Private Description"},
        {"AcGroup", "PID", "PID"},
        {"AcDataLabel", "AC Data(HEX)", "AC Data(HEX)"},
        {"EcmPrivateLabel", "ECM Private Description(HEX)", "ECM Private Description(HEX)"},
        {"AcAdd", QString::fromUtf8("添加"), "Add"},
        {"AcDelete", QString::fromUtf8("删除"), "Delte"},
        {"AcDeleteFull", QString::fromUtf8("删除"), "Delete"},
        {"AcRead", QString::fromUtf8("读取"), "Read"},
        {"AcSave", QString::fromUtf8("保存"), "Save"},
        {"PIDOver", QString::fromUtf8("已超过系统最大值！"), "More than the system maximum!"},
        {"isinteger", QString::fromUtf8("请输入正确的Pid！"), "Please enter the correct Pid!"},
        {"CA_Pdes", QString::fromUtf8("AC数据和ECM私有描述总长度不能大于251个字节。"),
         "AC data and ECM private description together may not be longer than 251 bytes."},
    });
    auto* page = new QVBoxLayout(parent);
    ListView3 = new plat::TListView(parent);
    ListView3->setObjectName("ListView3");
    ListView3->setRootIsDecorated(false);
    // Sorting would break the rule that a row stands at its AC index.
    ListView3->setSortingEnabled(false);
    ListView3->Columns.Add(QString(), 80);
    ListView3->Columns.Add(QString(), 240);
    ListView3->Columns.Add(QString(), 240);
    w->WindowTexts.bindColumn(ListView3, 0, "AcIndexColumn");
    w->WindowTexts.bindColumn(ListView3, 1, "AcDataColumn");
    w->WindowTexts.bindColumn(ListView3, 2, "EcmPrivateColumn");
    ListView3->OnSelectItem = r.selectItem;
    page->addWidget(ListView3, 1);

    auto* box = new QGroupBox(parent);
    box->setObjectName("GroupBox_AC");
    w->WindowTexts.bind(box, "AcGroup");
    Edit45 = w->NewEdit(box, "Edit45", QString(), 502);
    Edit51 = w->NewEdit(box, "Edit51", QString(), 502);
    Button12 = w->NewButton(box, "Button12", "AcAdd", r.addClick);
    Button13 = w->NewButton(box, "Button13", r.deleteKey, r.deleteClick);
    Button36 = w->NewButton(box, "Button36", "AcRead", r.readClick);
    Button37 = w->NewButton(box, "Button37", "AcSave", r.saveClick);
    Button36->setVisible(r.buttonsVisible);
    Button37->setVisible(r.buttonsVisible);
    auto* grid = new QGridLayout(box);
    grid->addWidget(w->NewLabel(box, "Label_Edit45", "AcDataLabel"), 0, 0);
    grid->addWidget(Edit45, 0, 1);
    grid->addWidget(w->NewLabel(box, "Label_Edit51", "EcmPrivateLabel"), 1, 0);
    grid->addWidget(Edit51, 1, 1);
    auto* buttons = new QHBoxLayout;
    for (plat::TButton* b : {Button12, Button13, Button36, Button37})
        buttons->addWidget(b);
    buttons->addStretch(1);
    grid->addLayout(buttons, 2, 1);
    page->addWidget(box);
}

void TAccessCriteriaPage::AppendRow(int index, const QString& ac, const QString& ecm) {
    plat::TListItem* row = ListView3->Items.Add();
    row->SetCaption(QString::number(index));
    row->SubItems.Assign({ac, ecm});
    RowsRead.Holds(ListView3->Items.Count());
}

// Does nothing without an editor. The index lists are refilled from the new entries first, the
// associations are then checked on request, and last the selected node is shown again with the
// result.
void TAccessCriteriaPage::EditorFollows(bool checkIndexes) {
    TChannelTsForm* e = editor ? editor() : nullptr;
    if (!e)
        return;
    e->FillAcIndexLists();
    if (checkIndexes)
        e->CheckAcIndexes();
    e->TSTreeViewChange(e->TSTreeView->Selected());
}

void TAccessCriteriaPage::RebuildEditor(bool checkIndexes) {
    TChannelTsForm* e = editor ? editor() : nullptr;
    if (!e)
        return;
    e->AccessCriteriaList.clear();
    for (int i = 0; i < ListView3->Items.Count(); ++i) {
        plat::TListItem* row = ListView3->Items[i];
        e->AddAccessCriteria(row->SubItems[0].trimmed(), row->SubItems[1].trimmed());
    }
    EditorFollows(checkIndexes);
}

// Forgets the device's items along with the rows, so that bytes from an earlier read do not go
// into a later save. Refreshing the editor's index lists is left to the caller, as
// ShowAccessCriteria does when the device's list proves empty.
void TAccessCriteriaPage::Empty() {
    if (TChannelTsForm* e = editor ? editor() : nullptr)
        e->AccessCriteriaList.clear();
    if (ListView3)
        ListView3->Items.Clear();
    RowsRead.Emptied();
    RowsRead.Holds(0);
    DeviceItems.clear();
    DeviceRows = -1;
    EntryCut = false;
}

void TAccessCriteriaPage::Button12Click() {
    if (ListView3->Items.Count() >= r.maxEntries) {
        w->Tell(QStringLiteral("PIDOver"), plat::MsgIcon::Information);
        return;
    }
    QString ac = Edit45->Text().trimmed().toUpper();
    QString ecm = Edit51->Text().trimmed().toUpper();
    if (ac.isEmpty())
        return;
    const auto refuse = [this](plat::TEdit* edit) {
        w->Tell(QStringLiteral("isinteger"), plat::MsgIcon::Error);
        if (edit->isVisible())
            edit->SetFocus();
        edit->SetText(QString());
    };
    if (!TGlobClass::IsHex(ac)) {
        refuse(Edit45);
        return;
    }
    // An odd count of digits gets a leading zero, so ABC becomes the two bytes 0A BC.
    if (ac.size() % 2)
        ac.prepend(QLatin1Char('0'));
    if (!TGlobClass::IsHex(ecm)) {
        refuse(Edit51);
        return;
    }
    if (ecm.size() % 2)
        ecm.prepend(QLatin1Char('0'));
    // Both texts have an even length by now, so half the sum is a true byte count: 400 and 104
    // digits are 252 bytes and are refused.
    if ((ac.size() + ecm.size()) / 2 > kMaxEntryBytes) {
        w->Tell(QStringLiteral("CA_Pdes"), plat::MsgIcon::Error);
        return;
    }
    Edit45->SetText(ac);
    Edit51->SetText(ecm);
    // Marked before the row exists: the present count is the index it is about to take. Without
    // the mark SaveCommands would treat it as an untouched row.
    RowsRead.MarkTyped(ListView3->Items.Count());
    AppendRow(ListView3->Items.Count(), ac, ecm);
    RebuildEditor(false);
}

void TAccessCriteriaPage::Button13Click() {
    plat::TListItem* selected = ListView3->Selected();
    if (!selected)
        return;
    // The marks below are set while the old row count still stands, so that the index that
    // disappears is marked too.
    const int at = ListView3->Items.IndexOf(selected);
    // Every row from it on takes a new index, and the last index goes.
    for (int row = at; row < ListView3->Items.Count(); ++row)
        RowsRead.MarkTyped(row);
    ListView3->Items.Delete(at);
    RowsRead.Holds(ListView3->Items.Count());
    for (int i = 0; i < ListView3->Items.Count(); ++i)
        ListView3->Items[i]->SetCaption(QString::number(i));
    // The row that moved up is selected, or else the new last one: deleting index 4 of five rows
    // selects index 3.
    const int count = ListView3->Items.Count();
    if (count > 0)
        ListView3->SetSelected(ListView3->Items[std::min(at, count - 1)]);
    RebuildEditor(true);
}

void TAccessCriteriaPage::ListView3SelectItem(plat::TListItem* item, bool selected) {
    if (!selected)
        return;
    Edit45->SetText(item ? item->SubItems[0] : QString());
    if (r.selectionFillsEcm)
        Edit51->SetText(item ? item->SubItems[1] : QString());
}

void TAccessCriteriaPage::Button36Click() {
    if (w->Busy())
        return;
    // Emptied before the request goes out, because ShowAccessCriteria takes a row only when its
    // index equals the present row count.
    Empty();
    w->QueueCounted({QStringLiteral("0102000410320000")});
}

// Builds one command per item: with two entries an item, three rows give two commands, the second
// with a zeroed second entry. Each item is first composed from the view and then laid over the
// device's bytes where marked.
QStringList TAccessCriteriaPage::SaveCommands() const {
    const int n = ListView3->Items.Count();
    const int width = r.wideEntries ? 2 : 1;
    const int perItem = r.wideEntries ? 2 : 1;
    // 518 is 2 + 2 + 1 + 1 + 256 + 256 and 516 is 1 + 1 + 1 + 1 + 256 + 256, as composed in entry
    // below.
    const int entrySize = r.wideEntries ? 518 : 516;
    // One entry: number, index, the two lengths and both byte strings.
    const auto entry = [&](int k) {
        if (k >= n)
            return QString(2 * entrySize, QLatin1Char('0'));
        plat::TListItem* row = ListView3->Items[k];
        const QString ac = row->SubItems[0].trimmed();
        const QString ecm = row->SubItems[1].trimmed();
        return hd::ToHex(n, 2 * width) + hd::ToHex(k, 2 * width) + hd::ToHex(ac.size() / 2, 2) +
               hd::ToHex(ecm.size() / 2, 2) + zeroFilled(ac, 256) + zeroFilled(ecm, 256);
    };
    // The head ends in the data's length: 040C is 1036, two entries of 518, and 0204 is 516, one
    // entry. It must change with the entry size.
    const QString head = r.wideEntries ? QStringLiteral("010104101032040C") : QStringLiteral("0101020810320204");
    QStringList commands;
    for (int j = 0; j == 0 || j * perItem < n; ++j) {
        QString rows;
        for (int e = 0; e < perItem; ++e)
            rows += entry(j * perItem + e);
        // An item the device sent whole goes as it sent it (the empty
        // second entry of an odd list too), with the rows the user set and,
        // when the list's length changed, the new count laid on it.
        TTypedFields typed(perItem * entrySize);
        for (int e = 0; e < perItem; ++e) {
            const int row = j * perItem + e;
            // A typed row replaces its whole entry. When only the list's length differs, just the
            // leading count bytes are marked: with five device rows and four now, an untouched row
            // 0 gets count 4 and keeps the rest.
            if (RowsRead.RowsTyped(row, 1))
                typed.Mark(e * entrySize, entrySize);
            else if (row < n && n != DeviceRows)
                typed.Mark(e * entrySize, width);
        }
        const auto device = DeviceItems.find(j);
        const QByteArray data = LaidOn(device != DeviceItems.end() ? device->second : QByteArray(), typed,
                                       QByteArray::fromHex(rows.toLatin1()));
        commands << head + hd::BytesToHex(data);
    }
    return commands;
}

void TAccessCriteriaPage::Button37Click() {
    if (!w->Busy() && !w->SendableRegisters({Register}, [this](int) { return RowsRead.Sendable(); }).empty())
        w->QueueCounted(SaveCommands());
}

void TAccessCriteriaPage::ShowAccessCriteria(const QByteArray& data) {
    // Bytes past the end read as 0, so the length has to be checked before a 0 is believed.
    const auto byte = [&data](int at) { return at < data.size() ? int(uint8_t(data[at])) : 0; };
    const int width = r.wideEntries ? 2 : 1;
    const int perItem = r.wideEntries ? 2 : 1;
    const auto number = [&](int at) { return width == 2 ? (byte(at) << 8) | byte(at + 1) : byte(at); };
    const bool whole = w->RegisterImage.Whole(Register);
    // An item that does not carry its first count and index says nothing,
    // not even its place: the place it had stays a gap.
    if (data.size() < 2 * width)
        return;
    // In the wide form a count of 0000 or FFFF means no entries; in the narrow form only 00 does.
    const bool emptyList = r.wideEntries ? (byte(0) == 0 && byte(1) == 0) || (byte(0) == 0xFF && byte(1) == 0xFF)
                                         : byte(0) == 0;
    const int entrySize = r.wideEntries ? 518 : 516;
    if (emptyList) {
        Empty();
        if (whole) {
            RowsRead.Counted(0, 0);
            DeviceRows = 0;
            DeviceItems[0] = data.left(perItem * entrySize);
        }
        EditorFollows(RowsRead.Whole());
        return;
    }
    bool last = false;
    bool taken = true;
    int item = -1;
    for (int e = 0; e < perItem; ++e) {
        const int at = e * entrySize;
        // An entry the item cut, or past one it did not carry, is not the device's.
        if (data.size() < at + 2 * width)
            break;
        const int count = number(at);
        const int index = number(at + width);
        if (count == 0 && index == 0)
            continue;
        // With one entry an item, index 0 starts the list anew, so a repeated read does not add to
        // the old rows.
        if (!r.wideEntries && index == 0)
            Empty();
        // The first entry used gives the item's place and the number of items, rounded up: index 4
        // of 5 entries in the wide form is item 2, counted from 0, of 3.
        if (item < 0) {
            item = index / perItem;
            RowsRead.Counted((count + perItem - 1) / perItem, count);
            DeviceRows = count;
        }
        // A row stands at its AC index: none is taken after one cut short
        // or one that never came, whose index it would take.
        if (data.size() < at + entrySize || EntryCut || index != ListView3->Items.Count()) {
            EntryCut = true;
            taken = false;
            break;
        }
        const int a = byte(at + 2 * width);
        const int ecm = byte(at + 2 * width + 1);
        const int body = at + 2 * width + 2;
        const QString acHex = hd::BytesToHex(data.mid(body, a));
        // The ECM bytes start 256 after the AC bytes however short the AC data is, as both areas
        // have a fixed size.
        const QString ecmHex = hd::BytesToHex(data.mid(body + 256, ecm));
        AppendRow(index, acHex, ecmHex);
        if (TChannelTsForm* ed = editor ? editor() : nullptr)
            ed->AddAccessCriteria(acHex, ecmHex);
        if (count == index + 1)
            last = true;
    }
    // An item left out of the list is no more the device's than a cut one.
    RowsRead.Took(item, whole && taken);
    // Kept as received, so that SaveCommands can return bytes the view does not show, such as
    // those past each string's length.
    if (item >= 0 && whole && taken)
        DeviceItems[item] = data.left(perItem * entrySize);
    // The associations' AC indexes are checked against a list read whole
    // only: one with a gap would reset indexes it never reached.
    if (last)
        EditorFollows(RowsRead.Whole());
}
