// The multiplexer-scrambler's "PID 透传" page (each input channel's
// pass-through PIDs, read and written by the page's own buttons) and its
// "AC信息" page (the access criteria the association page offers, read
// with the window's read and written with its write).
#include "devmgr/devices/From_JRJ_unit.h"

#include "common/HexText.h"
#include "devmgr/core/Glob.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace scrambler;

namespace {

// The table is built on the first call and kept for the life of the program. Each row is a key,
// the Chinese text and the English text, and the AC page's columns and labels are in it too.
const std::vector<plat::TranslatedText>& JrjPassThroughTexts() {
    static const std::vector<plat::TranslatedText> texts = {
        {"PassThroughTitle1", "通道1: PID 透传", "Channel 1 : PID Map"},
        {"PassThroughTitle2", "通道2:  PID 透传", "Channel 2 : PID Map"},
        {"OldPidLabel", "旧PID (Hex(0001-1FFE))", "OLD PID (Hex(0001-1FFE))"},
        {"NewPidLabel", "新PID (Hex(0001-1FFE))", "New PID (Hex(0001-1FFE))"},
        {"OldPidColumn", "旧PID", "Old PID"},
        {"NewPidColumn", "新PID", "New PID"},
        {"AddRow", "添加", "Add"},
        {"DeleteRow", "删除", "Delete"},
        {"Button29", "读取", "Read"},
        {"Button30", "保存", "Save"},
        {"AcIndexColumn", "AC索引", "AC Index"},
        {"AcDataColumn", "AC Data", "AC Data"},
        {"EcmDescriptionColumn", "ECM 私有描述", "ECM Private Description"},
        {"AcIndexLabel", "AC索引", "AC Index"},
        {"AcDataLabel", "AC Data(HEX)", "AC Data(HEX)"},
        {"EcmDescriptionLabel", "ECM 私有描述(HEX)", "ECM Private Description (HEX)"},
        {"PIDOver", "已超过系统最大值！", "More than the system maximum!"},
        {"AChave", "您输入的AC已经重复！", "AC Index entered has been repeated!"},
    };
    return texts;
}

// Cells cannot be edited in place: an operator's change has to go through the page's buttons,
// whose handlers check the values and mark what was typed. The parent widget owns the list.
plat::TListView* JrjNewList(QWidget* parent, const QString& name) {
    auto* list = new plat::TListView(parent);
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return list;
}

// Trimmed, "0" put in front up to four digits, upper case.
QString JrjPidText(const QString& text) {
    // Longer text is not cut. "1a" becomes "001A", and an empty text becomes "0000", which
    // AddPassThrough then refuses as out of range.
    return text.trimmed().rightJustified(4, QLatin1Char('0')).toUpper();
}

} // namespace

// One loop builds both halves, half 0 for Input1 and half 1 for Input2. What differs between them
// comes from the names table or from a choice on half, so the later methods need only the half
// number. The handlers capture half by value because they run after the loop has ended.
void TForm_JRJ::CreatePassThroughPage(QWidget* page) {
    WindowTexts.add(JrjPassThroughTexts());
    auto* layout = new QHBoxLayout(page);
    const char* names[2][6] = {{"ListView1", "Edit30", "Edit22", "Button1", "Button2", "PassThroughTitle1"},
                               {"ListView2", "Edit10", "Edit6", "Button3", "Button4", "PassThroughTitle2"}};
    for (int half = 0; half < 2; ++half) {
        TPassThroughHalf& h = PassThroughHalves[half];
        h.channel = half == 0 ? Input1 : Input2;
        auto* column = new QGridLayout;
        column->addWidget(NewLabel(page, QStringLiteral("PassThroughTitle%1").arg(half + 1), names[half][5]), 0, 0, 1, 2);
        h.list = JrjNewList(page, names[half][0]);
        h.list->Columns.Add(WindowTexts.text("OldPidColumn"), 150);
        h.list->Columns.Add(WindowTexts.text("NewPidColumn"), 150);
        h.list->OnSelectItem = [this, half](plat::TListItem* item, bool selected) {
            if (half == 0)
                ListView1SelectItem(item, selected);
            else
                ListView2SelectItem(item, selected);
        };
        column->addWidget(h.list, 1, 0, 1, 2);
        h.oldPid = NewEdit(page, names[half][1], QString(), 4);
        h.newPid = NewEdit(page, names[half][2], QString(), 4);
        column->addWidget(NewLabel(page, QString(), "OldPidLabel"), 2, 0);
        column->addWidget(h.oldPid, 2, 1);
        column->addWidget(NewLabel(page, QString(), "NewPidLabel"), 3, 0);
        column->addWidget(h.newPid, 3, 1);
        void (TForm_JRJ::*const onAdd)() = half == 0 ? &TForm_JRJ::Button1Click : &TForm_JRJ::Button3Click;
        void (TForm_JRJ::*const onDelete)() = half == 0 ? &TForm_JRJ::Button2Click : &TForm_JRJ::Button4Click;
        auto* add = NewButton(page, names[half][3], "AddRow", [this, onAdd] { (this->*onAdd)(); });
        auto* remove = NewButton(page, names[half][4], "DeleteRow", [this, onDelete] { (this->*onDelete)(); });
        column->addWidget(add, 4, 0);
        column->addWidget(remove, 4, 1);
        layout->addLayout(column, 1);
        (half == 0 ? Button1 : Button3) = add;
        (half == 0 ? Button2 : Button4) = remove;
    }
    ListView1 = PassThroughHalves[0].list, ListView2 = PassThroughHalves[1].list;
    Edit30 = PassThroughHalves[0].oldPid, Edit22 = PassThroughHalves[0].newPid;
    Edit10 = PassThroughHalves[1].oldPid, Edit6 = PassThroughHalves[1].newPid;
    auto* buttons = new QVBoxLayout;
    Button29 = NewButton(page, "Button29", "Button29", [this] { Button29Click(); });
    Button30 = NewButton(page, "Button30", "Button30", [this] { Button30Click(); });
    buttons->addWidget(Button29);
    buttons->addWidget(Button30);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

void TForm_JRJ::CreateAcInfoPage(QWidget* page) {
    auto* layout = new QGridLayout(page);
    ListView3 = JrjNewList(page, "ListView3");
    for (const char* key : {"AcIndexColumn", "AcDataColumn", "EcmDescriptionColumn"})
        ListView3->Columns.Add(WindowTexts.text(key), 180);
    ListView3->OnSelectItem = [this](plat::TListItem*, bool) { ListView3SelectItem(); };
    layout->addWidget(ListView3, 0, 0, 1, 2);
    // The last argument is the longest text: four characters for the index, 500 hex digits (250
    // bytes) for the data and 32 (16 bytes) for the description.
    Edit39 = NewEdit(page, "Edit39", QString(), 4);
    Edit38 = NewEdit(page, "Edit38", QString(), 500);
    Edit40 = NewEdit(page, "Edit40", QString(), 32);
    int row = 1;
    for (const auto& [key, edit] : {std::pair{"AcIndexLabel", Edit39}, std::pair{"AcDataLabel", Edit38},
                                    std::pair{"EcmDescriptionLabel", Edit40}}) {
        layout->addWidget(NewLabel(page, QString(), key), row, 0);
        layout->addWidget(edit, row++, 1);
    }
    Button5 = NewButton(page, "Button5", "AddRow", [this] { Button5Click(); });
    Button6 = NewButton(page, "Button6", "DeleteRow", [this] { Button6Click(); });
    layout->addWidget(Button5, row, 0);
    layout->addWidget(Button6, row, 1);
    layout->setColumnStretch(1, 1);
}

// ---- PID pass-through ----

void TForm_JRJ::AddPassThrough(int half) {
    // Adds one checked row to a half's list. The checks run in the order capacity, hex, range, use
    // of the new PID, and the list and the typed marks are touched only after all four have
    // passed.
    const TPassThroughHalf& h = PassThroughHalves[half];
    if (h.list->Items.Count() >= PassThroughEntries) {
        Tell(QStringLiteral("PIDOver"), plat::MsgIcon::Information);
        return;
    }
    const QString oldText = JrjPidText(h.oldPid->Text());
    const QString newText = JrjPidText(h.newPid->Text());
    h.oldPid->SetText(oldText);
    h.newPid->SetText(newText);
    // The rejected text is cleared while the other edit keeps its value, so only one PID has to be
    // typed again. Focus goes only to an edit that is visible.
    const auto refuse = [this](plat::TEdit* edit) {
        Tell(QStringLiteral("isinteger"), plat::MsgIcon::Error);
        if (edit->isVisible())
            edit->SetFocus();
        edit->SetText(QString());
    };
    const auto oldPid = hd::ParseHex(oldText, 4);
    const auto newPid = hd::ParseHex(newText, 4);
    // Both texts are read as hex first, then both ranges are checked.
    const std::pair<plat::TEdit*, std::optional<quint64>> pids[] = {{h.oldPid, oldPid}, {h.newPid, newPid}};
    for (const auto& [edit, pid] : pids)
        if (!pid) {
            refuse(edit);
            return;
        }
    // An empty edit has become "0000", which parses as hex and is stopped only here. 1FFF is
    // refused too; it is the null packet PID of MPEG transport streams.
    for (const auto& [edit, pid] : pids)
        if (*pid < 0x0001 || *pid > 0x1FFE) {
            refuse(edit);
            return;
        }
    if (IsPidInUse(NoInput, KindPassThrough, nullptr, int(*newPid))) {
        h.newPid->SetText(QString());
        Tell(QStringLiteral("ishave"), plat::MsgIcon::Error);
        if (h.newPid->isVisible())
            h.newPid->SetFocus();
        h.newPid->SelectAll();
        return;
    }
    // Called before Items.Add, while the count is still the new row's index. With two rows present
    // it marks entry 2; after the Add it would mark entry 3.
    PassThroughEntryTyped(h.channel, h.list->Items.Count());
    plat::TListItem* item = h.list->Items.Add();
    item->SetCaption(oldText);
    item->SubItems.Add(newText);
}

// Deletes the selected row, or does nothing without one. The marks are set while the row is still
// in the list: with three rows and row 1 selected, entries 1 and 2 are marked, entry 2 because it
// becomes empty.
void TForm_JRJ::DeletePassThrough(int half) {
    plat::TListView* list = PassThroughHalves[half].list;
    plat::TListItem* item = list->Selected();
    if (!item)
        return;
    // The entries from it on move up, and the last goes.
    for (int entry = list->Items.IndexOf(item); entry < list->Items.Count(); ++entry)
        PassThroughEntryTyped(PassThroughHalves[half].channel, entry);
    item->Delete();
    if (list->Items.Count() > 0) {
        list->SetSelected(list->Items.Item(0));
        list->setCurrentItem(list->Items.Item(0));
    }
}

void TForm_JRJ::PassThroughSelectItem(int half) {
    const TPassThroughHalf& h = PassThroughHalves[half];
    const plat::TListItem* item = h.list->Selected();
    h.oldPid->SetText(item ? item->Caption() : QString());
    h.newPid->SetText(item && item->SubItems.Count() ? item->SubItems[0] : QString());
}

// Each channel's list is a read of its own, hence the count of 2. ShowPassThrough fills the half a
// reply names, so the order of the replies does not matter.
void TForm_JRJ::Button29Click() {
    if (RefuseWhileBusy(OutstandingCount))
        return;
    OutstandingCount = 2;
    CommandQueue.Add(GetPassThroughCommand(Input1));
    CommandQueue.Add(GetPassThroughCommand(Input2));
}

void TForm_JRJ::Button30Click() {
    if (RefuseWhileBusy(OutstandingCount))
        return;
    // A list that did not come whole would take the rows it lacks off the device.
    const std::vector<int> send =
        SendableSettings({SettingKey(SubPassThrough, Input1), SettingKey(SubPassThrough, Input2)});
    // None, one or both channels may go, and the count has to match the commands really queued.
    // The low byte of each key is its channel.
    OutstandingCount = int(send.size());
    for (const int key : send)
        CommandQueue.Add(BuildPassThroughCommand(key & 0xFF));
}

// Builds the write for one channel from the rows its list shows, no more than PassThroughEntries
// of them. A half whose list has not been created adds no rows.
QString TForm_JRJ::BuildPassThroughCommand(int channel) const {
    std::vector<TPassThroughRow> rows;
    for (const TPassThroughHalf& h : PassThroughHalves) {
        if (h.channel != channel || !h.list)
            continue;
        for (int k = 0; k < h.list->Items.Count() && k < PassThroughEntries; ++k) {
            const plat::TListItem* item = h.list->Items.Item(k);
            // A missing or unreadable cell is sent as FFFF, which lies outside the PIDs
            // AddPassThrough accepts.
            rows.push_back({int(hd::ParseHex(item->Caption(), 4).value_or(0xFFFF)),
                            int(hd::ParseHex(item->SubItems.Count() ? item->SubItems[0] : QString(), 4).value_or(0xFFFF))});
        }
    }
    return PassThroughCommand(channel, rows);
}

// Replaces the rows of the list whose channel the last block names in byte 6, right after the item
// head and the sub-parameter.
void TForm_JRJ::ShowPassThrough() {
    // A block of another channel names no list.
    const int channel = PassThroughBlock.U8(6);
    if (channel != Input1 && channel != Input2)
        return;
    plat::TListView* list = PassThroughHalves[channel == Input1 ? 0 : 1].list;
    list->Items.Clear();
    for (const TPassThroughRow& row : PassThroughRowsOf(PassThroughBlock)) {
        plat::TListItem* item = list->Items.Add();
        item->SetCaption(hd::ToHex(quint64(row.oldPid), 4));
        item->SubItems.Add(hd::ToHex(quint64(row.newPid), 4));
    }
}

// ---- access criteria ----

void TForm_JRJ::RequestAcInfos() {
    // Drops the old rows and asks for each criterion separately; ShowAcInfo appends the answers.
    // The loop runs backwards because every insert goes to the front: for indexes 3, 7 and 9 it
    // inserts 9, 7, 3, and the queue then starts 3, 7, 9.
    ListView3->Items.Clear();
    const std::vector<int> indexes = AcIndexesOf(AcIndexBlock);
    // In front of what waits, in the list's order.
    for (int j = int(indexes.size()) - 1; j >= 0; --j) {
        // The number of criteria is known only now, so each get adds itself to the count of the
        // operation.
        OutstandingCount += 1;
        CommandQueue.Insert(0, GetAcInfoCommand(indexes[size_t(j)]));
    }
}

// Only appends, as RequestAcInfos has emptied the list before these answers come. The association
// boxes are refilled after each row, so they offer what the list shows.
void TForm_JRJ::ShowAcInfo() {
    const TAcInfo info = AcInfoOf(AcInfoBlock);
    plat::TListItem* item = ListView3->Items.Add();
    item->SetCaption(QString::number(info.index));
    item->SubItems.Add(info.dataHex);
    item->SubItems.Add(info.descriptionHex);
    FillAcLists();
}

// Captions are compared as numbers, not as text, so "$0A" and "10" are the same index. A caption
// that is no integer gives -1, which lies outside the indexes 0 to 255 that Button5Click accepts.
int TForm_JRJ::AcIndexOf(const QString& caption) {
    return int(TGlobClass::IntegerValue(caption.trimmed()).value_or(-1));
}

// Gives the position of the first item with that index, or -1. AssociationsValid takes -1 to mean
// that the association names a criterion the list does not offer.
int TForm_JRJ::AcItemOf(const plat::TComboBox* list, int index) {
    for (int i = 0; i < list->Items.Count(); ++i)
        if (AcIndexOf(list->Items[i]) == index)
            return i;
    return -1;
}

// Puts the captions of the AC list into every association box. Clearing a box drops its choice, so
// the tree's change handler is run again for the selected node; the tree must exist by then.
void TForm_JRJ::FillAcLists() {
    QStringList captions;
    for (int i = 0; i < ListView3->Items.Count(); ++i)
        captions << ListView3->Items.Item(i)->Caption();
    for (plat::TComboBox* list : AcLists) {
        list->Items.Clear();
        list->Items.AddStrings(captions);
    }
    RzCheckTree1Change(RzCheckTree1->Selected());
}

// Everything is checked before the list or m_acInfosTyped changes. The index is required, while
// the data and the description may be empty.
void TForm_JRJ::Button5Click() {
    if (ListView3->Items.Count() >= AcRows) {
        Tell(QStringLiteral("PIDOver"), plat::MsgIcon::Information);
        return;
    }
    const QString indexText = Edit39->Text().trimmed();
    QString data = Edit38->Text().trimmed();
    QString description = Edit40->Text().trimmed();
    const auto refuse = [this](plat::TEdit* edit, const char* key) {
        Tell(QString::fromLatin1(key), plat::MsgIcon::Error);
        if (edit->isVisible())
            edit->SetFocus();
        edit->SetText(QString());
    };
    // The index goes out as one byte.
    const std::optional<qint64> index = TGlobClass::IntegerValue(indexText);
    if (!index || *index < 0 || *index > 255)
        return refuse(Edit39, "isint");
    for (const auto& [edit, text] : {std::pair{Edit38, data}, std::pair{Edit40, description}})
        if (!text.isEmpty() && !TGlobClass::IsHex(text))
            return refuse(edit, "isinteger");
    // The index has to be unique because associations refer to a criterion by it and AcItemOf
    // stops at the first match.
    for (int i = 0; i < ListView3->Items.Count(); ++i)
        if (AcIndexOf(ListView3->Items.Item(i)->Caption()) == *index)
            return refuse(Edit39, "AChave");
    // A byte takes two digits, so an odd number of them gets a zero in front: "ABC" becomes
    // "0ABC".
    for (QString* text : {&data, &description})
        if (text->size() % 2)
            *text = (QLatin1Char('0') + *text).toUpper();
    Edit38->SetText(data);
    Edit40->SetText(description);
    plat::TListItem* item = ListView3->Items.Add();
    item->SetCaption(indexText);
    item->SubItems.Add(data);
    item->SubItems.Add(description);
    // Records the index as set by the operator, which AcInfosCovered weighs against the criteria
    // still to come from the device.
    m_acInfosTyped.insert(int(*index));
    FillAcLists();
}

void TForm_JRJ::Button6Click() {
    plat::TListItem* item = ListView3->Selected();
    if (!item)
        return;
    // The caption is read before Delete takes the item away. A deleted criterion counts as decided
    // too: if the device's answer for it never came whole, its absence is now the operator's
    // choice.
    m_acInfosTyped.insert(AcIndexOf(item->Caption()));
    item->Delete();
    FillAcLists();
    if (ListView3->Items.Count() > 0) {
        ListView3->SetSelected(ListView3->Items.Item(0));
        ListView3->setCurrentItem(ListView3->Items.Item(0));
    }
}

void TForm_JRJ::ListView3SelectItem() {
    const plat::TListItem* item = ListView3->Selected();
    Edit39->SetText(item ? item->Caption() : QString());
    Edit38->SetText(item && item->SubItems.Count() > 0 ? item->SubItems[0] : QString());
    Edit40->SetText(item && item->SubItems.Count() > 1 ? item->SubItems[1] : QString());
}

// The clear goes first so that the rows after it make up the device's whole list. Three rows give
// four commands.
QStringList TForm_JRJ::AcInfoCommands() const {
    QStringList commands{ClearAcListCommand()};
    for (int i = 0; i < ListView3->Items.Count(); ++i) {
        const plat::TListItem* item = ListView3->Items.Item(i);
        commands << AcInfoCommand(AcIndexOf(item->Caption()), item->SubItems[0], item->SubItems[1]);
    }
    return commands;
}

void TForm_JRJ::QueueAcInfoWrite() {
    const QStringList commands = AcInfoCommands();
    OutstandingCount += int(commands.size());
    CommandQueue.AddStrings(commands);
}
