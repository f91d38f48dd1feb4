// The IP-output multiplexer's "PID透传" page: PIDs of an input passed by
// hand to the outputs under a new PID, checked before a write; and the
// device's PID remap blocks (0x12A0) written from the IP outputs' PID maps
// and these rows, and read back.
#include "devmgr/devices/FromIpm128.h"

#include "common/HexText.h"
#include "devmgr/core/Glob.h"
#include "devmgr/psi/DescriptorPages.h"
#include "devmgr/psi/PsiUpload.h"
#include "platform/Controls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

#include <set>

namespace {

// Keeps hand-entered PID mappings as text rows in ListView1 and turns them, together with the
// outputs' own PID maps, into the device's remap commands. A row holds input, output, old PID and
// new PID in that order, with channels counted from 1, and the code that reads rows relies on
// this. Adding a row checks only the form and range of its two PIDs; CheckPassThroughRows finds
// clashes between rows and with the outputs. On the read side RemapBlocks collects the blocks and
// PidMapReadBack their entries, which the routing read needs to trace an output PID back to its
// input.
constexpr int kMaxRemapEntries = 256;
// Flags 101 above the PID: an entry entered by hand.
constexpr int kHandEntered = 0xA000;

} // namespace

void TForm_Ipm128::CreatePassThroughPage() {
    WindowTexts.add({
        {"PassInput", QString::fromUtf8("输入通道"), "Input Channel"},
        {"PassOutput", QString::fromUtf8("输出通道"), "Output Channel"},
        {"PassOld", QString::fromUtf8("旧PID"), "Old PID"},
        {"PassNew", QString::fromUtf8("新PID"), "New PID"},
        {"PIDADD", QString::fromUtf8("添加"), "Add"},
        {"PIDDELL", QString::fromUtf8("删除"), "Del"},
        {"PassNote", QString::fromUtf8("注意:PID映射会在发送复用信息时一起发送 ."),
         "Note: PID mapping Send reuse information ."},
    });
    ListView1 = new plat::TListView(TabSheet6);
    ListView1->setObjectName("ListView1");
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSortingEnabled(false);
    int column = 0;
    // The columns follow the order in which PIDADDClick fills a row: the caption is the input,
    // sub-items 0 to 2 are output, old PID and new PID.
    for (const char* key : {"PassInput", "PassOutput", "PassOld", "PassNew"}) {
        ListView1->Columns.Add(QString(), 80);
        WindowTexts.bindColumn(ListView1, column++, QString::fromLatin1(key));
    }
    ListView1->OnChange = [this](plat::TListItem*) { ListView1Change(); };

    ComboBox39 = NewComboBox(TabSheet6, "ComboBox39", {}, {}, -1);
    ComboBox40 = NewComboBox(TabSheet6, "ComboBox40", {}, {}, -1);
    Edit6 = NewEdit(TabSheet6, "Edit6", QString(), 4, "0001-1FFE");
    Edit27 = NewEdit(TabSheet6, "Edit27", QString(), 4, "0001-1FFE");
    // The filter limits typed characters only, so PIDADDClick still has to check the range.
    for (plat::TEdit* e : {Edit6, Edit27})
        psi::FilterKeys(e, psi::TKeyFilter::Hex);
    PIDADD = NewButton(TabSheet6, "PIDADD", "PIDADD", [this] { PIDADDClick(); });
    PIDDELL = NewButton(TabSheet6, "PIDDELL", "PIDDELL", [this] { PIDDELLClick(); });

    auto* page = new QHBoxLayout(TabSheet6);
    page->addWidget(ListView1, 1);
    auto* fields = new QGridLayout;
    const std::pair<const char*, QWidget*> rows[] = {
        {"PassInput", ComboBox39}, {"PassOutput", ComboBox40}, {"PassOld", Edit6}, {"PassNew", Edit27}};
    int r = 0;
    for (const auto& [key, field] : rows) {
        fields->addWidget(NewLabel(TabSheet6, QStringLiteral("Label_") + field->objectName(), QString::fromLatin1(key)),
                          r, 0);
        fields->addWidget(field, r++, 1);
    }
    fields->addWidget(PIDADD, r, 0);
    fields->addWidget(PIDDELL, r++, 1);
    QLabel* note = NewLabel(TabSheet6, "Label_PassNote", "PassNote");
    note->setWordWrap(true);
    fields->addWidget(note, r++, 0, 1, 2);
    fields->setRowStretch(r, 1);
    page->addLayout(fields);
}

// ---- the page ----

void TForm_Ipm128::PIDADDClick() {
    // Writes the trimmed, padded, upper-case text back to the field, so that field and row show
    // one form: 1ff becomes 01FF.
    const auto padded = [](plat::TEdit* e) {
        e->SetText(TGlobClass::ZeroPadHex(e->Text().trimmed(), 4, false).toUpper());
        return e->Text();
    };
    const QString oldPid = padded(Edit6);
    const QString newPid = padded(Edit27);
    const auto refuse = [this](plat::TEdit* e) {
        Tell(QStringLiteral("isinteger"), plat::MsgIcon::Error);
        e->SetFocus();
        return;
    };
    const auto oldValue = hd::ParseHex(oldPid, 4);
    const auto newValue = hd::ParseHex(newPid, 4);
    if (!oldValue)
        return refuse(Edit6);
    if (!newValue)
        return refuse(Edit27);
    // 0x0000 is the PAT's PID and 0x1FFF that of null packets, so both ends of the 13-bit range
    // are refused.
    if (*oldValue < 0x0001 || *oldValue > 0x1FFE)
        return refuse(Edit6);
    if (*newValue < 0x0001 || *newValue > 0x1FFE)
        return refuse(Edit27);
    plat::TListItem* row = ListView1->Items.Add();
    row->SetCaption(ComboBox39->Text());
    row->SubItems.Add(ComboBox40->Text());
    row->SubItems.Add(oldPid);
    row->SubItems.Add(newPid);
}

void TForm_Ipm128::PIDDELLClick() {
    if (plat::TListItem* row = ListView1->Selected())
        row->Delete();
}

void TForm_Ipm128::ListView1Change() {
    plat::TListItem* row = ListView1->Selected();
    // The selection may be empty, and a row gets its sub-items one by one after it is added, so an
    // unfinished one is passed over.
    if (!row || row->SubItems.Count() < 3)
        return;
    ComboBox39->SetItemIndex(ComboBox39->Items.IndexOf(row->Caption()));
    ComboBox40->SetItemIndex(ComboBox40->Items.IndexOf(row->SubItems[0]));
    Edit6->SetText(row->SubItems[1]);
    Edit27->SetText(row->SubItems[2]);
}

void TForm_Ipm128::DropStalePassThroughRows() {
    if (!ListView1)
        return;
    QSet<QString> outputs;
    for (int i = 0; i < IpTable.RzListView1->Items.Count(); ++i)
        outputs.insert(IpTable.RzListView1->Items[i]->Caption());
    // Runs from the last row down, so that a deletion does not shift a row still to be looked at.
    for (int i = ListView1->Items.Count() - 1; i >= 0; --i)
        if (!outputs.contains(ListView1->Items[i]->SubItems[0]))
            ListView1->Items.Delete(i);
}

// Returns true when the page has not been built or all rows pass. Otherwise it selects the first
// bad row, tells the operator and returns false.
bool TForm_Ipm128::CheckPassThroughRows() {
    if (!ListView1)
        return true;
    std::set<std::pair<int, int>> earlier;
    for (int i = 0; i < ListView1->Items.Count(); ++i) {
        plat::TListItem* row = ListView1->Items[i];
        // Output 1 in the row is index 0 here. Text that is no number gives 0, so o becomes -1 and
        // the row is refused.
        const int o = row->SubItems[0].toInt() - 1;
        int pid = row->SubItems[2].toInt(nullptr, 16);
        // Two rows on one output with one new PID would send two streams on it.
        const bool taken = o < 0 || o >= TOutputPrograms::Outputs || earlier.count({o, pid}) ||
                           Outputs.IsOutputPidTaken(std::nullopt, pid, o, -1);
        earlier.insert({o, pid});
        if (!taken)
            continue;
        Tell(QStringLiteral("touchuanpid"), plat::MsgIcon::Error);
        ListView1->SetSelected(row);
        ListView1->setFocus();
        return false;
    }
    return true;
}

// ---- the device's remap blocks ----

std::vector<psi::TPidPair> TForm_Ipm128::RemapBlockPairs(int k, int j, const std::vector<TPIDS>& maps) const {
    std::vector<psi::TPidPair> pairs;
    // Block k serves inputs 2k and 2k + 1 alone: k = 1 takes j = 2 and 3. For other inputs the
    // list stays empty.
    if (j / 2 != k)
        return pairs;
    std::set<std::pair<int, int>> placed;
    // The set drops repeats, as when two outputs carry the same stream, while the vector keeps the
    // order of first placement, which decides what survives the 256-pair cut.
    const auto place = [&](int in, int out) {
        if (placed.insert({in, out}).second)
            pairs.push_back({uint16_t(in), uint16_t(out)});
    };
    for (const TPIDS& map : maps)
        for (const TPID& e : map)
            if (e.Kind != PidKindPmt && e.InputChannel == j)
                place(PsiGet16(e.InputPid), PsiGet16(e.OutputPid));
    // Rows come after the maps' pairs, so they are the first to fall past the limit. Old PID 0100
    // is placed as A100.
    for (int i = 0; ListView1 && i < ListView1->Items.Count(); ++i) {
        const plat::TListItem* row = ListView1->Items[i];
        if (row->Caption().toInt() == j + 1)
            place(kHandEntered | row->SubItems[1].toInt(nullptr, 16), kHandEntered | row->SubItems[2].toInt(nullptr, 16));
    }
    return pairs;
}

void TForm_Ipm128::BuildIpmPidMaps(QStringList& commands, const std::set<uint16_t>& leftOut) {
    std::vector<TPIDS> maps;
    for (int o = 0; o < TOutputPrograms::Outputs; ++o)
        maps.push_back(PlannedPidMap(o, leftOut));
    for (int k = 0; k < 4; ++k) {
        QStringList pairsLeftOut;
        for (int j = 0; j < 8; ++j) {
            // A block the device did not send whole stays as it holds it.
            if (InputType(j) == 0 || OutputSwitch(k) == 0 || PiecesLeftOut.remapBlocks.count(k * 8 + j))
                continue;
            std::vector<psi::TPidPair> pairs = RemapBlockPairs(k, j, maps);
            // The block takes the first 256 pairs; the rest are named.
            for (size_t i = size_t(kMaxRemapEntries); i < pairs.size(); ++i)
                pairsLeftOut << PidPairText(j + 1, pairs[i].input & 0x1FFF, pairs[i].output & 0x1FFF);
            // The excess was named before this cut: of 260 pairs, those at 256 to 259 are listed
            // and then dropped.
            if (pairs.size() > size_t(kMaxRemapEntries))
                pairs.resize(size_t(kMaxRemapEntries));
            commands << psi::PidTableCommand(QStringLiteral("12A0"), k, j, pairs);
        }
        if (!pairsLeftOut.isEmpty())
            TellPidMapLeftOut(k + 1, pairsLeftOut);
    }
}

void TForm_Ipm128::ShowPidRemapBlock() {
    const QByteArray data = CarriedBytes(RegisterImage, 0x12A0);
    // Byte 0 is k and byte 1 is j. Their key, 21 for k = 2 and j = 5, is formed as in
    // BuildIpmPidMaps, which skips blocks by it.
    if (data.size() < 2 || uint8_t(data[0]) >= 4 || uint8_t(data[1]) >= 8)
        return;
    // A short block's free places are not the device's: it adds nothing.
    RemapBlocks.Take(uint8_t(data[0]) * 8 + uint8_t(data[1]), 0, 1, data);
}

void TForm_Ipm128::TakePidRemapBlock(int key) {
    // Key 0 starts a new gathering, so it has to come before the other keys; a later key 0 drops
    // what they added.
    if (key == 0)
        PidMapReadBack.clear();
    AppendPidRemapEntries(PidMapReadBack);
}
