// The single-channel multiplexer's input and output trees shown in the
// grids beside them: the rows of the selected node, read afresh from the
// device's values, and the menu items that fit it.
#include "hubdesk/mux/ProgramRecords.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/DeviceKind.h"
#include "hubdesk/SectionRecords.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <functional>
#include <cstdint>
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/nit/NitValues.h"
#include "hubdesk/singlemux/ProgramTreeNodes.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "platform/PopupMenu.h"

#include <QAction>
#include <QMenu>

namespace pr = programrecords;
using plat::TGridRow;
using plat::TTreeNode;
using plat::TVerticalGrid;

namespace {

// The PID of null packets, the highest 13-bit value. It is compared as text, so it matches only in
// capitals and without a prefix.
const QString kNullPid = QStringLiteral("1FFF");

// The parent is named by its caption, so the category or row above must be added first. No value
// makes a row that shows nothing, and the list editor is set only when there are items to choose
// from.
TGridRow* addRow(TVerticalGrid* grid, const QString& parent, const QString& caption,
                 const std::optional<QString>& value, const QStringList& items = {}) {
    TGridRow* r = grid->AddEditorRow(parent, caption);
    r->SetValue(value);
    if (!items.isEmpty())
        r->SetListEditor(items);
    return r;
}

// The whole text must be a number, apart from blanks around it. Empty text, "12a" or a number too
// large for an int gives no value, which callers can tell apart from 0.
std::optional<int> numberIn(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional(v) : std::nullopt;
}

// A flag as the lists show it: "0" false, any other number true.
std::optional<QString> flagText(const QString& stored, const char* yes, const char* no) {
    const std::optional<int> v = numberIn(stored);
    if (!v)
        return std::nullopt;
    return QString::fromLatin1(*v == 0 ? no : yes);
}

// Item n (from 1) of a list text; none past its end.
std::optional<QString> itemOf1(const QStringList& items, int n) {
    return n >= 1 && n <= items.size() ? std::optional(items[n - 1]) : std::nullopt;
}

// The level-1 node above a node (the node itself at level 1).
const TTreeNode* branchOf(const TTreeNode* n) {
    while (n && n->Level() > 1)
        n = n->Parent();
    // The root has no branch and gives null. The output tree's methods use the result unchecked,
    // so they must deal with level 0 before they ask.
    return n && n->Level() == 1 ? n : nullptr;
}

// The table kinds for which the PIDs menu does not offer AddtoPMT1.
bool isPassedTableKind(const QString& kind) {
    return kind == QLatin1String("NIT") || kind == QLatin1String("EIT") || kind == QLatin1String("TDT/TOT") ||
           kind == QLatin1String("SDT/BAT");
}

} // namespace

// ----- Program rows, both trees ----------------------------------------------------------

const QStringList& SingleMux::ServiceTypeNames() {
    // The order carries the meaning: the stored number counts from 1, so 1 is "Digital-TV" and 12
    // is "data-broadcast". Moving a name would relabel stored values.
    static const QStringList names{"Digital-TV",      "Digital-audio", "teletext",    "NVOD-reference",
                                   "NVOD-timer-shift", "mosaic",        "PAL-encode",  "SECAM-encode",
                                   "D/D2-AC",         "FM-wireless",   "NTSC-encode", "data-broadcast"};
    return names;
}

const QStringList& SingleMux::RunningStatusNames() {
    // Also counted from 1: 1 is "Stop" and 4 is "Running". A stored 0, or 5 to 7, which BuildSdt
    // accepts, has no name here and gives a row without a value.
    static const QStringList names{"Stop", "Run after a moment", "Pause", "Running"};
    return names;
}

// Fills the grid with the PAT, PMT and SDT rows of program p of channel c, both counted from 1. It
// adds to what is there, so the click handlers clear the grid first.
void SingleMux::ShowProgramRows(TVerticalGrid* grid, bool input, int c, int p) {
    // c or p 0: an output program whose place cannot be read, shown empty.
    auto item = [&](const QString& key) { return c < 1 || p < 1 ? QString() : pr::Item(DeviceValue(key), c, p); };
    auto subItems = [&](const QString& key) {
        return c < 1 || p < 1 ? QStringList() : pr::SubItems(DeviceValue(key), c, p);
    };
    // The ids and PIDs are stored twice, the input's under "O_" and the output's under "N_". The
    // SDT flags, the service type and the provider have one key that serves both trees.
    const QString prefix = input ? QStringLiteral("O_") : QStringLiteral("N_");
    grid->AddCategory(QStringLiteral("1.PAT"));
    addRow(grid, "1.PAT", "1." + frm.text.ProgramNumberCaption, item(prefix + "Service_Id"));
    addRow(grid, "1.PAT", "2.PMT_PID", item(prefix + "pmt_pid"));

    grid->AddCategory(QStringLiteral("2.PMT"));
    addRow(grid, "2.PMT", "1.PCR_PID", item(prefix + "pcr_pid"));
    // A list row shows nothing itself; one row below it per PID.
    auto listRows = [&](const QString& caption, const QString& key, bool hideNoPid) {
        // This row's caption is the parent of the PID rows below, so it has to be added before
        // them.
        addRow(grid, "2.PMT", caption, std::nullopt);
        const QStringList pids = subItems(key);
        for (int k = 0; k < pids.size(); ++k)
            addRow(grid, caption, QStringLiteral("[%1]").arg(k),
                   hideNoPid && pids[k] == kNullPid ? std::nullopt : std::optional(pids[k]));
    };
    // ECM PIDs are shown as stored in both trees; for video, audio and private PIDs the output
    // tree leaves a "1FFF" row empty.
    listRows(QStringLiteral("2.ECM_PID"), prefix + "ECM_PID", false);
    const QString video = item(prefix + "video_pid");
    addRow(grid, "2.PMT", "3." + frm.text.VideoPidCaption,
           !input && video == kNullPid ? std::nullopt : std::optional(video));
    listRows("4." + frm.text.AudioPidCaption, prefix + "audio_pid", !input);
    listRows("5." + frm.text.PrivatePidCaption, prefix + "Pri_PID", !input);

    grid->AddCategory(QStringLiteral("3.SDT"));
    // A stored flag or running status that is no number: the input grid
    // leaves its row empty, the output grid ends its rows there (endsOutput).
    const struct {
        const char* caption;
        const char* key;
        // Turns the stored text into the text shown, or into no value when nothing fits.
        std::function<std::optional<QString>(const QString&)> shown;
        QStringList items;
        // Service_Type is the one entry with false here: a text that is no number reads as 0, has
        // no name and leaves the row empty.
        bool endsOutput;
    } lists[] = {
        {"1.EIT_schedule_flag", "EIT_schedule_flag", [](const QString& v) { return flagText(v, "YES", "NO"); },
         {"YES", "NO"}, true},
        {"2.EIT_present_following_flag", "EIT_present_following_flag",
         [](const QString& v) { return flagText(v, "YES", "NO"); }, {"YES", "NO"}, true},
        {"3.running_status", "running_status",
         [](const QString& v) { return itemOf1(SingleMux::RunningStatusNames(), numberIn(v).value_or(0)); }, SingleMux::RunningStatusNames(), true},
        {"4.free_CA_mode", "free_CA_mode", [](const QString& v) { return flagText(v, "Scramble", "Free"); },
         {"Scramble", "Free"}, true},
        {"5.Service_Type", "Service_Type",
         [](const QString& v) { return itemOf1(SingleMux::ServiceTypeNames(), numberIn(v).value_or(0)); }, SingleMux::ServiceTypeNames(), false},
    };
    for (const auto& l : lists) {
        const QString stored = item(QLatin1String(l.key));
        if (stored.isEmpty())
            continue;
        // This leaves the whole method, so the name and provider rows are missing too. With "x"
        // stored for running_status, the output grid ends after the two EIT flags, if those are
        // stored and readable.
        if (!input && l.endsOutput && !numberIn(stored))
            return;
        addRow(grid, "3.SDT", QLatin1String(l.caption), l.shown(stored), l.items);
    }
    // The first name and provider of CH1 stand behind a guard character.
    auto named = [&](const QString& key) {
        // For program 1 of channel 1 the first character is dropped, so "#News" shows as "News";
        // other programs show their text whole. Empty text stays empty.
        const QString v = item(key);
        return c == 1 && p == 1 ? v.mid(1) : v;
    };
    const QString name = named(input ? QStringLiteral("O_Pro_Name") : QStringLiteral("Pro_Name"));
    const QString provider = named(QStringLiteral("Provider"));
    // The input grid leaves out a missing name or provider, while the output grid keeps its row,
    // empty.
    if (!input || !name.isEmpty())
        addRow(grid, "3.SDT", "6." + frm.text.ProgramNameCaption, name);
    if (!input || !provider.isEmpty())
        addRow(grid, "3.SDT", "7." + frm.text.ProviderCaption, provider);
}

// ----- Input tree ----------------------------------------------------------------------------

void SingleMux::SetInputMenu(TTreeNode* node) {
    // Without a selection the items stay as they are.
    if (!node)
        return;
    // All four items are hidden first, so each branch below has to name only those it shows.
    for (QAction* a : {Search1, Read1, Send1, Savetooutput1})
        a->setVisible(false);
    const int level = node->Level();
    const QString text = node->Text();
    // A shown item is usable unless a command of the page runs (which
    // gives the items back as they were when it ends).
    auto offer = [this](QAction* item, bool on, bool enabled = true) {
        // The enabled state is set only for an item being shown; a hidden one keeps the state it
        // had.
        item->setVisible(on);
        if (on)
            item->setEnabled(enabled && !PageCommandRunning);
    };
    // The root and the channel nodes offer reading and searching, and only when the selected
    // device is itself a single-channel multiplexer.
    if (level <= 1) {
        const bool own = frm.tree.DeviceTypeCode == DeviceKind::SingleMux;
        offer(Read1, own);
        offer(Search1, own);
        return;
    }
    const TTreeNode* table = node;
    while (table->Level() > 2)
        table = table->Parent();
    const QString tableText = table->Text();
    if (level == 2) {
        // A NIT can be saved to the output only once something stands below it.
        offer(Savetooutput1, text == QLatin1String("NIT") && node->HasChildren());
        return;
    }
    if (level != 3)
        return;
    // A node whose text ends in "*" still shows Send1, but greyed out.
    const bool marked = text.endsWith(QLatin1Char('*'));
    if (tableText == QLatin1String("PIDs")) {
        bool enabled = !marked;
        // A table PID another channel passes through already is not sent twice.
        const int passed = PassedSiPidMask(table->Parent()->Index() + 1);
        // In the mask 4 stands for NIT, 2 for SDT/BAT and 1 for EIT and TDT/TOT together. A mask
        // of 5 therefore blocks NIT, EIT and TDT/TOT and leaves SDT/BAT free.
        if (text.startsWith(QLatin1String("NIT:")))
            enabled = enabled && !(passed & 4);
        else if (text.startsWith(QLatin1String("SDT/BAT:")))
            enabled = enabled && !(passed & 2);
        else if (text.startsWith(QLatin1String("EIT:")) || text.startsWith(QLatin1String("TDT/TOT:")))
            enabled = enabled && !(passed & 1);
        offer(Send1, true, enabled);
    } else if (tableText == QLatin1String("CAT") || tableText == QLatin1String("PMT") ||
               tableText == QLatin1String("SDT")) {
        // A full output hides the item altogether, while a marked node only disables it.
        offer(Send1, !IsOutputFull(), !marked);
    }
}

void SingleMux::TreeView5Click() {
    TTreeNode* node = TreeView5->Selected();
    SetInputMenu(node);
    // Cleared before the level test, so selecting a channel or table node empties the grid instead
    // of leaving the rows of the node before.
    cxVerticalGrid1->ClearRows();
    if (!node || node->Level() < 3)
        return;
    // The node is at level 3 or deeper here, so this climb and the next one both end on a real
    // node: the channel at level 1 and its table at level 2.
    const TTreeNode* channel = node;
    while (channel->Level() > 1)
        channel = channel->Parent();
    const TTreeNode* table = node;
    while (table->Level() > 2)
        table = table->Parent();
    const int c = channel->Index() + 1;
    // The node's place under its table is the place in the stored lists, so the tree must keep
    // their order: the third CAT node reads the third EMM PID of its channel.
    const int i = node->Index() + 1;
    if (node->Level() == 3 && table->Text() == QLatin1String("CAT")) {
        QString id = node->Text();
        // The mark is part of the node's text, not of the id, and must not reach the row.
        if (id.endsWith(QLatin1Char('*')))
            id.chop(1);
        cxVerticalGrid1->AddCategory(QStringLiteral("CAT"));
        addRow(cxVerticalGrid1, "CAT", "CA_system_id", id);
        addRow(cxVerticalGrid1, "CAT", "EMM_PID", pr::Item(DeviceValue(QStringLiteral("O_EMM_PID")), c, i));
    } else if (node->Level() == 3 && table->Text() == QLatin1String("PMT")) {
        ShowProgramRows(cxVerticalGrid1, true, c, i);
    } else if (table->Text() == QLatin1String("NIT")) {
        // The NIT has no level test of its own, so nodes deeper than level 3 show their rows as
        // well.
        frm.parts.nit().editor(NitPage::SingleMux).ShowNodeRows(node, c, true);
    }
    // Done last because it reaches only rows that already exist; the input side is for viewing.
    for (TGridRow* r : cxVerticalGrid1->Rows())
        r->SetReadOnly(true);
}

void SingleMux::TreeView5Change() { TreeView5Click(); }

void SingleMux::TreeView5MouseDown() { plat::SetPopupMenu(TreeView5, PopupMenu4); }

void SingleMux::TreeView5Expanded() {
    try {
        const TTreeNode* node = TreeView5->Selected();
        // The SDT node stands right below its channel, so the parent's index plus 1 is the channel
        // number.
        if (node && node->Level() != 0 && node->Text() == QLatin1String("SDT") && node->Parent())
            AddInputServiceTagsSingleMux(node->Parent()->Index() + 1);
    } catch (...) {
        // Names that cannot be shown leave the services as they are.
    }
}

// ----- Output tree ---------------------------------------------------------------------------

void SingleMux::SetOutputMenu(TTreeNode* node) {
    for (QAction* a : PopupMenu5->actions())
        a->setVisible(false);
    // With nothing selected, or the root, the menu stays empty. This test also makes sure that
    // branchOf below finds a node.
    if (!node || node->Level() == 0)
        return;
    const TTreeNode* branch = branchOf(node);
    const QString b = branch->Text();
    const QString text = node->Text();
    const int level = node->Level();
    if (level == 1) {
        // The item is shown even when the output is full, but cannot be used then.
        if (text == QLatin1String("PMT")) {
            Add_program->setVisible(true);
            Add_program->setEnabled(!IsOutputFull());
        }
        // The "*" on the branch decides which item appears: "SDT" offers Send2 and "SDT*" offers
        // Disable2, never both. Section goes by the start of the text and so fits "NIT" with or
        // without the mark.
        Send2->setVisible(text == QLatin1String("SDT") || text == QLatin1String("NIT"));
        Disable2->setVisible(text == QLatin1String("SDT*") || text == QLatin1String("NIT*"));
        Section->setVisible(text.startsWith(QLatin1String("NIT")));
        return;
    }
    // All NIT nodes below the branch are left to the NIT editor, which shares this menu.
    if (b.startsWith(QLatin1String("NIT"))) {
        frm.parts.nit().editor(NitPage::SingleMux).ShowOutputMenu(node);
        return;
    }
    if (b == QLatin1String("PMT") && level == 2) {
        for (QAction* a : {Disable2, Up1, Down1})
            a->setVisible(true);
    } else if (b == QLatin1String("CAT") && level == 2) {
        Delete->setVisible(true);
    } else if (b.startsWith(QLatin1String("SDT"))) {
        // A service, wherever it stands: the stream's ids may be missing.
        if (level == 2 && programtree::ServiceProgramOf(node))
            private_descriptor->setVisible(true);
        else if (level == 3 && programtree::DescriptorNumberOf(node))
            Delete->setVisible(true);
    } else if (b == QLatin1String("PIDs") && level == 2) {
        Delete->setVisible(true);
        // The kind starts after two leading characters and ends before the first colon.
        AddtoPMT1->setVisible(!isPassedTableKind(text.mid(2).section(QLatin1Char(':'), 0, 0)));
    }
}

// The caller must pass a node below the root, since the branch is used without a test. The grid is
// expected to be empty already.
void SingleMux::ShowOutputNodeRows(TTreeNode* node) {
    TVerticalGrid* grid = cxVerticalGrid2;
    const TTreeNode* branch = branchOf(node);
    const QString b = branch->Text();
    const QString text = node->Text();
    const int level = node->Level();
    // Output program n (from 1): its input channel and place, 0 when the
    // order lists do not hold numbers there.
    auto outputPlace = [this](int n) {
        // Past the end of the list the default "x" stands in. It is no number, so a missing item
        // and an unreadable one both end as (0, 0).
        const std::optional<int> c = numberIn(pr::Items(DeviceValue(QStringLiteral("o_i_td"))).value(n - 1, "x"));
        const std::optional<int> p = numberIn(pr::Items(DeviceValue(QStringLiteral("o_i_pg"))).value(n - 1, "x"));
        // The order lists count from 0 and the grid's readers from 1: stored "0" and "2" become
        // channel 1, program 3.
        return c && p && *c >= 0 && *p >= 0 ? std::pair(*c + 1, *p + 1) : std::pair(0, 0);
    };
    if (b.startsWith(QLatin1String("NIT"))) {
        frm.parts.nit().editor(NitPage::SingleMux).ShowNodeRows(node, 1, false);
    } else if (b == QLatin1String("PMT") && level == 2) {
        // An order item that is no number ends the rows before the first.
        const auto [c, p] = outputPlace(node->Index() + 1);
        if (c > 0)
            ShowProgramRows(grid, false, c, p);
    } else if (b == QLatin1String("CAT") && level == 2) {
        grid->AddCategory(QStringLiteral("CAT"));
        addRow(grid, "CAT", "CA_system_id", text);
        addRow(grid, "CAT", "EMM_PID",
               pr::Items(DeviceValue(QStringLiteral("OUT_EMM_PID"))).value(node->Index()));
    } else if (b.startsWith(QLatin1String("SDT")) && level == 2 &&
               !text.startsWith(QLatin1String("service_id:"))) {
        // Both rows show the stored text as it is: item 1 for the transport stream id and item 2
        // for the network id, the same items BuildPat and BuildSdt use.
        const QString info = DeviceValue(QStringLiteral("OUT_SDT_INFO"));
        grid->AddCategory(QStringLiteral("SDT"));
        if (text.startsWith(QLatin1String("transport_stream_id:")))
            addRow(grid, "SDT", "transport_stream_id", frm.store.GetField(info, pr::ItemEnd, 1));
        else
            addRow(grid, "SDT", "network_id", frm.store.GetField(info, pr::ItemEnd, 2));
    } else if (b.startsWith(QLatin1String("SDT")) && level == 3 && !text.startsWith(QLatin1String("tag:0x48"))) {
        // The program the service node stands for.
        const auto [c, p] = programtree::ServiceProgramOf(node->Parent()).value_or(std::pair(0, 0));
        const int n = programtree::DescriptorNumberOf(node).value_or(0);
        // Remembered before the descriptor is read, and set to 0 when the service cannot be
        // placed, so the earlier node's program does not stay selected.
        SelectedServiceChannel = c;
        SelectedServiceProgram = p;
        // A place or a descriptor that cannot be read ends the rows before
        // the first; no edit may build on another node's descriptor.
        QString shown;
        // A value that does not convert counts as no descriptor at all; exceptions of other types
        // go on to the caller.
        try {
            if (c > 0 && n > 0)
                shown = GetProgramDescriptor(c, p, n);
        } catch (const nitvalues::EConvertError&) {
            shown.clear();
        }
        if (c == 0 || shown.isEmpty()) {
            CurrentProgramDescriptorText.clear();
            return;
        }
        auto field = [&](int n) { return frm.store.GetField(shown, pr::ItemEnd, n); };
        grid->AddCategory(QStringLiteral("user_define"));
        addRow(grid, "user_define", "1:tag(HEX)", field(1));
        addRow(grid, "user_define", "2:Length", field(2));
        addRow(grid, "user_define", "3:Bytes(HEX)", field(3));
        // The stored form the edits start from: decimal tag, length, bytes.
        const int64_t tag = SettingsStore::HexToInt(field(1));
        const std::optional<int> length = numberIn(field(2));
        QString stored;
        // A negative result from HexToInt marks text that is not hexadecimal. Without a readable
        // tag and length nothing is built and the stored form stays empty.
        if (tag >= 0 && length && *length >= 0) {
            // Shown fields 5F, 4 and 00-00-00-28 become "95.4.0-0-0-40-.", the form
            // serviceDescriptors reads when the SDT is built. Each byte keeps its "-" and the run
            // its closing dot.
            stored = QString::number(tag) + "." + QString::number(*length) + ".";
            // One unreadable byte empties the text, which ends the loop and keeps the closing dot
            // off, so a half-converted descriptor is not kept.
            for (int k = 1; k <= *length && !stored.isEmpty(); ++k) {
                const int64_t v = SettingsStore::HexToInt(frm.store.GetField(field(3), QLatin1Char('-'), k));
                stored = v < 0 ? QString() : stored + QString::number(v) + "-";
            }
            if (!stored.isEmpty())
                stored += ".";
        }
        CurrentProgramDescriptorText = stored;
    } else if (b == QLatin1String("PIDs") && level == 2 &&
               text.mid(2).section(QLatin1Char(':'), 0, 0) == frm.text.UnknownPidCaption) {
        const QString category = frm.text.SelectedPidCaption;
        grid->AddCategory(category);
        // The fields are cut from the node's text by position: the first character is the channel,
        // the last four the output PID, and the four that start ten from the end the input PID. A
        // text ending in "0100->0200" gives 0100 and 0200. Changing the node's format means
        // changing these cuts.
        addRow(grid, category, frm.text.InputChannelCaption, text.left(1));
        addRow(grid, category, frm.text.InputPidCaption, text.mid(text.size() - 10, 4));
        addRow(grid, category, frm.text.OutputPidsCaption, text.right(4));
    }
}

void SingleMux::TreeView6Click() {
    cxVerticalGrid2->ClearRows();
    muxlnc->setVisible(false);
    TTreeNode* node = TreeView6->Selected();
    // Called before the null test, because with no selection it is what hides the menu items.
    SetOutputMenu(node);
    if (!node)
        return;
    // The root must turn off here, as ShowOutputNodeRows needs a node that has a branch.
    if (node->Level() == 0) {
        ShowOutputRootRows();
        return;
    }
    ShowOutputNodeRows(node);
}

void SingleMux::TreeView6Change() { TreeView6Click(); }

void SingleMux::TreeView6MouseDown() { plat::SetPopupMenu(TreeView6, PopupMenu5); }

void SingleMux::ShowOutputRootRows() {
    TVerticalGrid* grid = cxVerticalGrid2;
    // Cleared here as well, since PageControl6Change calls this method without going through
    // TreeView6Click.
    grid->ClearRows();
    const QString device = frm.link.DeviceSection();
    TMyIniFile ini(frm.store.SettingsPath);
    grid->AddCategory(QStringLiteral("IE"));
    addRow(grid, "IE", "1:IP address", ini.ReadString(device, QStringLiteral("IP Address"), QString()));
    // Shows 5849 when no port is stored; the address and the rate stay empty in that case.
    addRow(grid, "IE", "2:Port", ini.ReadString(device, QStringLiteral("port"), QStringLiteral("5849")));
    grid->AddCategory(QStringLiteral("TS"));
    // The rate is shown as stored. ResetSingleMuxOutputImage uses 38 when it is empty, but that
    // default does not appear here.
    addRow(grid, "TS", "Out Total Rate(Mbps)", ini.ReadString(device, QStringLiteral("max_ts"), QString()));
}

void SingleMux::MenuItem1Click() {}

void SingleMux::MenuItem2Click() {}

// Page 1 is the output page. The two NIT items are visible only while it is open, and leaving it
// does nothing else.
void SingleMux::PageControl6Change() {
    const bool output = PageControl6->ActivePageIndex() == 1;
    frm.frame.Nit1->setVisible(output);
    frm.frame.Nit2->setVisible(output);
    if (!output)
        return;
    // The output page opens on its root, so the menu is emptied and the root's rows are shown to
    // match, whichever node was selected before.
    TreeView6->SetSelected(TreeView6->Items.GetFirstNode());
    for (QAction* a : PopupMenu5->actions())
        a->setVisible(false);
    ShowOutputRootRows();
}
