// The NIT property grids: the selected tree node's values, read afresh from
// the stored NIT, the commands its page's menu offers for it, and the edits
// of the output grids, each checked whole and written whole or not at all.
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/SectionRecords.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/nitstore/NitStore.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <vector>
#include "hubdesk/nit/NitTreeShapes.h"
#include "hubdesk/nit/NitValues.h"
#include "platform/Codepage.h"

#include <QAction>
#include <QMenu>
#include <QRegularExpression>

#include <algorithm>

using namespace nitvalues;
using plat::TGridRow;
using plat::TTreeNode;
using plat::TVerticalGrid;

namespace {

// The prefix is 20 characters long, and so is "original_network_id:". The mid(20) calls in
// AddNodeRows rely on that length, so a change to either text must be carried over to them.
const QString kTsPrefix = QStringLiteral("transport_stream_id:");

// One row of a delivery grid and the stored list its value lives in. A row's place in its vector
// is the index EditNitNode receives for an edited row, so order here is part of the contract.
struct RowSpec {
    const char* caption;
    const char* key;
    QStringList items; // empty: a text editor
};

const QStringList kFecInner{"Not FEC_inner", "7/8", "5/6", "3/4", "2/3", "1/2", "Undefined"};

// Both the display and the edit of a delivery descriptor look rows up here, which keeps caption
// and key in step: index 1 under "DVB-C" is "2.FEC_outer" on screen and "qam_FEC_outer" in the
// store. Inserting a row shifts the keys of the rows after it for both. A category other than
// "DVB-S" and "DVB-C" gets the terrestrial rows.
const std::vector<RowSpec>& deliveryRows(const QString& category) {
    static const std::vector<RowSpec> s{
        {"1.Frequency(GHz)", "qpsk_rf", {}},
        {"2.oribital_position", "qpsk_oribital_position", {}},
        {"3.west_east_flag", "qpsk_west_east_flag", {"Eastern", "Western"}},
        {"4.modulator", "qpsk_modulation", {"QPSK", "Undefined"}},
        {"5.polarization", "qpsk_parameter", {"Cirular right", "Cirular left", "Liner vertical", "Liner horizontal"}},
        {"6.symbol_rate(Msymbol/s)", "qpsk_symbol_rate", {}},
        {"7.FEC_inner", "qpsk_FEC_inner", kFecInner}};
    static const std::vector<RowSpec> c{
        {"1.Frequency(MHz)", "qam_rf", {}},
        {"2.FEC_outer", "qam_FEC_outer", {"RS(204/188)", "Not FEC_outer", "Undefined"}},
        {"3.modulator", "qam_parameter", {"QAM256", "QAM128", "QAM64", "QAM32", "QAM16", "Undefined"}},
        {"4.symbol_rate(Msymbol/s)", "qam_symbol_rate", {}},
        {"5.FEC_inner", "qam_FEC_inner", kFecInner}};
    static const std::vector<RowSpec> t{
        {"1.centre_frequency(10Hz)", "cofdm_rf", {}},
        {"2.bandwidth", "cofdm_width", {"8MHz", "7MHz", "6MHz"}},
        {"3.constellation", "cofdm_constellation", {"QPSK", "QAM16", "QAM64"}},
        {"4.hierarchy_information", "cofdm_hierarchy", {"non hierarchy", "1", "2", "4"}},
        {"5.code_rate", "cofdm_rate", {"1/2", "2/3", "3/4", "5/6", "7/8"}},
        {"6.guard_interval", "cofdm_interval", {"1/32", "1/16", "1/8", "1/4"}},
        {"7.transmission_mode", "cofdm_mode", {"2k", "8k"}},
        {"8.other_frequency_flag", "cofdm_other", {"1", "0"}}};
    return category == QLatin1String("DVB-S") ? s : category == QLatin1String("DVB-C") ? c : t;
}

// The position in this list plus one is the type code in a stored service: EditService writes
// indexOf + 1 and reads the name back at code - 1. Reordering the list would change the meaning of
// values already stored.
const QStringList& kServiceTypes = nittree::ServiceTypeChoices();

TGridRow* row(TVerticalGrid* grid, const QString& category, const QString& caption, const QString& value,
              const QStringList& items = {}) {
    TGridRow* r = grid->AddEditorRow(category, caption);
    r->SetValue(value);
    if (!items.isEmpty())
        r->SetListEditor(items);
    return r;
}

// A user descriptor's three rows.
void userDefineRows(TVerticalGrid* grid, const QString& tag, const QString& length, const QString& bytes) {
    // EditUserDescriptor tells these rows apart by index alone: 0 is the tag, 1 the length, 2 the
    // bytes.
    grid->AddCategory(QStringLiteral("user_define"));
    row(grid, "user_define", "1:tag(HEX)", tag);
    row(grid, "user_define", "2:Length", length);
    row(grid, "user_define", "3:Bytes(HEX)", bytes);
}

// A network user descriptor node's number among the section's user
// descriptors, whatever order the names and logical channels stand in.
int userDescriptorNumber(const TTreeNode* node) {
    // Counts from 1 and adds one for each earlier sibling that is a user descriptor. With a name,
    // a user descriptor, a logical channel node and then this node, the result is 2 although the
    // node's own index is 3.
    int n = 1;
    for (TTreeNode* sib = node->getPrevSibling(); sib; sib = sib->getPrevSibling())
        n += sib->Text().startsWith(QLatin1String("user_descriptor:")) ? 1 : 0;
    return n;
}

// The node must not be null. A top-level node is returned as it is.
TTreeNode* topOf(TTreeNode* n) {
    while (n->Parent())
        n = n->Parent();
    return n;
}

// Field n (from 1) of a text split at a separator.
QString field(const QString& text, QChar separator, int n) {
    return SettingsStore::GetField(text, separator, n);
}

// A descriptor's display text ("FE,1,00-01,") as its stored form: network
// loop "254,1,00.,", transport-stream loop "254.1.00-.".
QString storedForm(const QString& display, bool network) {
    // The two loops use the comma and dot differently: in the network loop the comma parts the
    // fields and the dot ends a byte, in the stream loop the dot parts the fields and the dash
    // ends a byte.
    const QChar sep = network ? QLatin1Char(',') : QLatin1Char('.');
    const QChar byteEnd = network ? QLatin1Char('.') : QLatin1Char('-');
    const int length = DecimalValue(field(display, SlotEnd, 2));
    QString out = QString::number(SettingsStore::HexToInt(field(display, SlotEnd, 1))) + sep +
                  field(display, SlotEnd, 2) + sep;
    const QString bytes = field(display, SlotEnd, 3);
    // The declared length decides how many bytes are taken, not the text: in the example above the
    // length is 1, so the second byte "01" is dropped.
    for (int i = 1; i <= length; ++i)
        out += field(bytes, QLatin1Char('-'), i) + byteEnd;
    return out + sep;
}

} // namespace

// Runs when the selection in a tree changes what is to be shown: first the commands, then the
// grid. The grid is cleared even when no node is selected, so rows of the former node do not
// linger.
void NitEditor::ShowNitNode(bool input) {
    const NitPageControls c = Controls();
    TTreeNode* node = (input ? c.inputTree : c.tree)->Selected();
    // Without a node the section is a mere placeholder; neither the menu nor the rows use it then.
    const int s = node ? SectionOf(node) : 1;
    if (input)
        c.saveToOutput->setVisible(node && node->Level() == 0 && node->HasChildren());
    else
        ShowOutputMenu(node, s);
    (input ? c.inputGrid : c.grid)->ClearRows();
    if (node)
        ShowNodeRows(node, s, input);
}

// Unlike ShowNitNode this leaves the menu as it is and does not clear the grid; the rows are added
// to whatever the grid holds.
void NitEditor::ShowSelectedNodeRows(bool input) {
    const NitPageControls c = Controls();
    TTreeNode* node = (input ? c.inputTree : c.tree)->Selected();
    if (!node)
        return;
    // An input grid reads the channel of the node's channel node.
    TTreeNode* channel = node;
    // Stops at level 1, or at once for a node already at level 0, which is why the level is tested
    // again below.
    while (channel->Level() > 1)
        channel = channel->Parent();
    // The channel node's index counts from 0 and sections from 1, so a node below the third
    // channel reads section 3. The output grid and a level 0 node read section 1.
    ShowNodeRows(node, input && channel->Level() == 1 ? channel->Index() + 1 : 1, input);
}

// The guard object below points the reads at this page's device and puts the former one back when
// the method ends, whichever way it ends.
void NitEditor::ShowNodeRows(TTreeNode* node, int s, bool input) {
    if (!node)
        return;
    // The rows of the NIT the tree shows, wherever a key has moved the
    // equipment tree's selection since.
    const NitEditors::PageReads reads(nit, Device());
    // AddNodeRows also throws this error itself when a service or private descriptor cannot be
    // found in its slot. After the catch, control still reaches the loop that locks the input
    // rows, so a partly filled input grid is read-only too.
    try {
        AddNodeRows(node, s, input);
    } catch (const EConvertError&) {
        // A stored text that cannot be read: the rows so far stay, and no
        // edit may build on what was not shown.
        if (!input)
            nit.CurrentDescriptorText.clear();
    }
    // The input grids only show what a channel brought.
    if (input)
        for (TGridRow* r : Controls().inputGrid->Rows())
            r->SetReadOnly(true);
}

// Hides every command and then shows those that fit the selected node, told by its level, its text
// and in places its index among its siblings. A change of node texts or of child order in the tree
// builders must be matched here.
void NitEditor::ShowOutputMenu(TTreeNode* node, int s) {
    const NitPageControls r = Controls();
    // A page's menu may lack some of these commands, hence the null test. Hiding comes first
    // because the show helper below can turn a command on but never off.
    for (QAction* a : {r.section, r.ts, r.netname, r.priv, r.lcn, r.qam, r.qpsk, r.cofdm, r.services, r.del, r.read,
                       r.extra})
        if (a)
            a->setVisible(false);
    if (!node)
        return;
    auto show = [](QAction* a, bool on = true) {
        if (a && on)
            a->setVisible(true);
    };
    // Both lookups give the absolute index of a node, with 0 for none, so a comparison with 0 asks
    // whether the section still lacks one.
    auto hasName = [&] { return FindNitNetworkNameNode(s); };
    auto hasLcn = [&] { return FindLcnNode(s); };
    const QString text = node->Text();
    const QString parent = node->Parent() ? node->Parent()->Text() : QString();
    // Levels are counted from where the page's NIT tree begins. With a shift of 1, a node at tree
    // level 3 is treated as level 2.
    const int level = node->Level() - t.shift;
    if (t.shift > 0 && level < 1)
        return; // the branch itself is the page's own
    if (level == 0) {
        show(r.section, !node->HasChildren());
        show(r.read);
        show(r.extra, t.extraItemAlways || node->HasChildren());
    } else if (level == 1) {
        // Pages with channels or a shift offer delete on every level 1 node. A page with a NIT
        // branch offers it below that branch, and the remaining pages only on a node whose text is
        // exactly their section text.
        show(r.del, t.channels || t.shift > 0 ||
                        (t.nitBranch ? parent.startsWith(QLatin1String("NIT")) : text == QLatin1String(t.sectionText)));
    } else if (level == 2 && node->Index() == 1) {
        // The second child of a section is its network loop. It takes one name and one logical
        // channel descriptor, so those two commands go once such a node exists, while private
        // descriptors may be added repeatedly.
        show(r.netname, hasName() == 0);
        show(r.priv);
        show(r.lcn, hasLcn() == 0);
    } else if (level == 2 && node->Index() == 2) {
        // The third child of a section is its transport stream loop, recognised by position and
        // not by text.
        show(r.ts);
    } else if (level == 3 && (text.startsWith(QLatin1String("network_name:")) ||
                              text.startsWith(QLatin1String("user_descriptor:0X")))) {
        show(r.del);
    } else if (level == 3 && text == QLatin1String("logical_channel_descriptor")) {
        show(r.del);
        // On an existing logical channel descriptor the same command stays on offer, here to add a
        // further entry.
        show(r.lcn);
    } else if (level == 4 && text.startsWith(QLatin1String("service_id:")) &&
               parent == QLatin1String("logical_channel_descriptor")) {
        show(r.del);
    } else if (level == 3 && text.startsWith(kTsPrefix)) {
        const QString id = text.mid(kTsPrefix.size());
        // A stream carries one delivery descriptor of any of the three kinds, so a single lookup
        // decides over all three commands.
        const bool noDelivery = FindTsDeliveryNode(id, s) == 0;
        for (QAction* a : {r.qam, r.qpsk, r.cofdm})
            show(a, noDelivery);
        // This lookup wants the whole node text, whereas its two neighbours take the bare stream
        // id.
        show(r.services, FindTsServiceListNode(text, s) == 0);
        show(r.priv, FindTsUserDescriptorNode(id, s) == 0);
        show(r.del);
    } else if (level == 4 && text == QLatin1String("service_list")) {
        show(r.services);
        show(r.del);
    } else if (level == 4 && text == QLatin1String("user_descriptor")) {
        show(r.priv);
        show(r.del);
    } else if (level == 5 && node->Parent()->Parent() && node->Parent()->Parent()->Text().startsWith(kTsPrefix)) {
        // Single services and single private descriptors lie two levels below their stream node,
        // and that grandparent is what identifies them.
        show(r.del);
    }
}

// Picks the rows by the node's level within the NIT, its text and its parent's text. A node that
// matches no branch gets no rows. Where stored text is needed but absent the method throws
// EConvertError, which ShowNodeRows turns into a grid with the rows made so far.
void NitEditor::AddNodeRows(TTreeNode* node, int s, bool input) {
    // The encoder rules concern the output tree and the reduced display the input tree, so each
    // flag is off for the other side.
    const bool encoder = t.encoderRules && !input;
    const bool fewer = input && t.inputShowsLess;
    TVerticalGrid* grid = input ? Controls().inputGrid : Controls().grid;
    const QString prefix = input ? QStringLiteral("in_") : QString();
    const QString text = node->Text();
    const QString parent = node->Parent() ? node->Parent()->Text() : QString();
    const int offset = input ? t.inputShift : t.shift;
    const int level = node->Level() - offset;
    // The encoder multiplexer shows these only in its NIT branch, the
    // single-channel multiplexer only below its "NIT" branches.
    auto branchText = [&] {
        // Climbs to the node at the level where the NIT branches stand. A node above that level
        // has no branch and yields an empty text.
        TTreeNode* n = node;
        while (n->Parent() && n->Level() > offset)
            n = n->Parent();
        return n->Level() == offset ? n->Text() : QString();
    };
    // Three cases: an output tree with a NIT branch tests the branch or top node for text
    // beginning with "NIT", a shifted input tree wants exactly "NIT", and any other tree counts as
    // NIT throughout.
    const bool inNit = !input && t.nitBranch
                           ? (offset > 0 ? branchText() : topOf(node)->Text()).startsWith(QLatin1String("NIT"))
                       : input && offset > 0 ? branchText() == QLatin1String("NIT")
                                             : true;
    // Shifted trees stop here for foreign nodes. In an unshifted tree the branches below test
    // inNit one by one, and those that leave it out go by level and text alone.
    if (offset > 0 && !inNit)
        return;
    // The section the encoder multiplexer's network_id and delivery rows
    // read: that of the node's section node.
    auto ownSection = [&] {
        if (!encoder)
            return s;
        // Climbs to the section node; its index plus one is the section, so "section:2" as third
        // child gives 3. A node above the sections falls back to 1.
        TTreeNode* n = node;
        while (n->Level() > 1 + offset)
            n = n->Parent();
        return n->Level() == 1 + offset ? n->Index() + 1 : 1;
    };
    auto tsPosition = [&](int kind, const QString& id) {
        // An empty input cable or satellite list gives 0: no row has a value.
        if (input)
            return kind == 5 ? nit.FindInputTsIdPositionInSection(kind, id, s) : nit.InputTsIdPosition(kind, s, id);
        // The plain form searches section 1, the other the section given. Both give 100 for an
        // absent stream, which the delivery rows turn into empty values.
        return encoder ? nit.FindTsIdPosition(kind, id) : nit.FindTsIdPositionInSection(kind, id, s);
    };
    auto descriptorSlot = [&](int kind, const QString& id) {
        if (input)
            return nit.FindInputTsDescriptorSlotInSection(kind, id, s);
        // The result is 0 when the section has no slot and 1000 when the id is not among them.
        // Both mean there is nothing to show.
        return encoder ? nit.FindTsDescriptorSlot(kind, id) : nit.FindTsDescriptorSlotInSection(kind, id, s);
    };

    if (level == 2 && text.startsWith(QLatin1String("network_id:")) && inNit) {
        grid->AddCategory(QStringLiteral("network_id"));
        // The value comes from the store, not from the node's text, unlike the stream id, original
        // network id and network name rows below, which cut it out of the node.
        row(grid, "network_id", "network_id", Section(nit.ReadValue(prefix + "net_id"), ownSection()));
    } else if (level == 3 && text.startsWith(kTsPrefix) && inNit) {
        grid->AddCategory(QStringLiteral("transport_descriptor"));
        row(grid, "transport_descriptor", "transport_stream_id", text.mid(20));
    } else if (level == 4 && text.startsWith(QLatin1String("original_network_id:")) && inNit) {
        grid->AddCategory(QStringLiteral("transport_descriptor"));
        row(grid, "transport_descriptor", "original_network_id", text.mid(20));
    } else if (level == 3 && parent == QLatin1String("network_descriptor") &&
               text.startsWith(QLatin1String("network_name:"))) {
        grid->AddCategory(QStringLiteral("network_descriptor"));
        row(grid, "network_descriptor", "network_name", text.mid(13));
    } else if (level == 4 && inNit &&
               (text == QLatin1String("QPSK_descriptor") || text == QLatin1String("QAM_descriptor") ||
                (text == QLatin1String("COFDM_descriptor") && !fewer))) {
        const QString category = text == QLatin1String("QPSK_descriptor") ? QStringLiteral("DVB-S")
                                 : text == QLatin1String("QAM_descriptor") ? QStringLiteral("DVB-C")
                                                                          : QStringLiteral("DVB-T");
        // These are the kind numbers the position lookups expect: 1 cable, 2 satellite, 5
        // terrestrial.
        const int kind = category == QLatin1String("DVB-S") ? 2 : category == QLatin1String("DVB-C") ? 1 : 5;
        // The parent of a delivery node is its stream node, so what follows the 20-character
        // prefix is the stream id.
        const int p = tsPosition(kind, parent.mid(20));
        grid->AddCategory(category);
        // The lists of one delivery kind run parallel: with p = 2, each row shows the second slot
        // of its own list. That is why one position serves all rows.
        for (const RowSpec& spec : deliveryRows(category)) {
            const QString value =
                p == 100 ? QString() : SectionSlot(nit.ReadValue(prefix + QLatin1String(spec.key)), ownSection(), p);
            row(grid, category, QLatin1String(spec.caption), value, spec.items);
        }
    } else if (level == 4 && parent == QLatin1String("logical_channel_descriptor") && !fewer &&
               text.startsWith(QLatin1String("service_id:"))) {
        // The node's place among its siblings is the only link to its stored entry, so the tree
        // must hold the entries in stored order without gaps.
        const int n = node->Index() + 1;
        const QString entry = input ? nit.GetInputLcnEntry(n, s) : encoder ? nit.GetLcnEntryFirstSection(n) : nit.GetLcnEntry(n, s);
        grid->AddCategory(QStringLiteral("logical_channel_descriptor"));
        // The three rows stand in the order of the entry's fields; EditNitNode passes the row
        // index plus one to SetLcnField as the field number.
        row(grid, "logical_channel_descriptor", "service_id", field(entry, SlotEnd, 1));
        row(grid, "logical_channel_descriptor", "visible_service_flag", field(entry, SlotEnd, 2), {"0", "1"});
        row(grid, "logical_channel_descriptor", "logical_channel_number", field(entry, SlotEnd, 3));
    } else if (level == 5 && parent == QLatin1String("service_list") && text.startsWith(QLatin1String("service_id:")) &&
               !(input && offset > 0)) {
        const QString id = node->Parent()->Parent()->Text().mid(20);
        const int slot = descriptorSlot(1, id);
        const QString stored = SectionSlot(nit.ReadValue(prefix + "service_list"), s, slot);
        // Thrown before a category is added, so the grid stays empty. For an output grid the
        // handler then clears CurrentDescriptorText, and EditService refuses or ignores edits
        // while it is empty.
        if (slot == 0 || slot == 1000 || stored.isEmpty())
            throw EConvertError(stored);
        const QString services = input ? nit.InputServiceListToTree(1, s, slot) : nit.ServiceListToTree(1, s, slot);
        const int i = node->Index();
        grid->AddCategory(QStringLiteral("service_descriptor"));
        // Each service takes two fields of this text, id and type name. For the third service i is
        // 2, which reads fields 5 and 6.
        row(grid, "service_descriptor", "service_id", field(services, EntryEnd, 2 * i + 1));
        row(grid, "service_descriptor", "service_type", field(services, EntryEnd, 2 * i + 2), kServiceTypes);
        // Set last, once the rows stand, so a text kept here belongs to a display that was
        // completed.
        if (!input)
            nit.CurrentDescriptorText = stored;
    } else if (level == 5 && parent == QLatin1String("user_descriptor") && inNit && !fewer) {
        const QString id = node->Parent()->Parent()->Text().mid(20);
        const int slot = descriptorSlot(2, id);
        // Descriptors within a stream's slot are numbered from 1 in the order of their nodes, with
        // no other node kinds between them to skip.
        const QString display = input ? nit.GetInputTsPrivateDescriptor(s, slot, node->Index() + 1)
                                      : nit.GetTsPrivateDescriptor(s, slot, node->Index() + 1);
        if (display.isEmpty())
            throw EConvertError(display);
        userDefineRows(grid, field(display, SlotEnd, 1), field(display, SlotEnd, 2), field(display, SlotEnd, 3));
        // The display text uses commas and dashes for both loops. EditUserDescriptor cuts the kept
        // text at the loop's own separators, so it is turned back into stored form first.
        if (!input)
            nit.CurrentDescriptorText = storedForm(display, false);
    } else if (level == 3 && parent == QLatin1String("network_descriptor") &&
               text.startsWith(QLatin1String("user_descriptor")) && inNit) {
        // The node index would not do here, since names and logical channels stand among the same
        // siblings.
        const int n = userDescriptorNumber(node);
        QString display;
        if (!input && t.page == NitPage::Scrambler) {
            // The scrambler's output has one section, whose descriptors the
            // NIT store hands out.
            const QString stored = frm.parts.nitStore().GetNetUserDescriptor(n);
            display = stored.isEmpty() ? QString() : NetworkDescriptorGridText(stored);
        } else {
            // The first argument chooses the side: 1 is the output NIT, 0 the input.
            display = nit.GetNetUserDescriptorText(input ? 0 : 1, s, n);
        }
        userDefineRows(grid, field(display, SlotEnd, 1), field(display, SlotEnd, 2), field(display, SlotEnd, 3));
        if (!input)
            nit.CurrentDescriptorText = storedForm(display, true);
    }
}

// Draws the three rows again from CurrentDescriptorText after an edit, so that the length row
// follows newly typed bytes. GridEdited calls it when the edit touched a user descriptor and the
// page gave no refresh of its own.
void NitEditor::ShowUserDescriptorRows(bool network) {
    TVerticalGrid* grid = Controls().grid;
    grid->ClearRows();
    // The scrambler shows its network descriptor as the store now holds it.
    if (network && t.page == NitPage::Scrambler)
        if (TTreeNode* node = Controls().tree->Selected())
            nit.CurrentDescriptorText = frm.parts.nitStore().GetNetUserDescriptor(userDescriptorNumber(node));
    const QChar sep = network ? QLatin1Char(',') : QLatin1Char('.');
    const QChar byteSep = network ? QLatin1Char('.') : QLatin1Char('-');
    QString tag, bytes;
    const QString length = field(nit.CurrentDescriptorText, sep, 2);
    try {
        tag = nittree::TagHex(field(nit.CurrentDescriptorText, sep, 1));
        const int l = DecimalValue(length);
        const QString stored = field(nit.CurrentDescriptorText, sep, 3);
        QStringList items;
        // Takes as many bytes as the length says. For the network text "254,2,00.01.," the length
        // is 2 and the bytes row becomes "00-01"; the stored form's closing separator does not
        // come along.
        for (int i = 1; i <= l; ++i)
            items << field(stored, byteSep, i);
        bytes = items.join(QLatin1Char('-'));
    } catch (const EConvertError&) {
        // The grid was cleared above, so a text that cannot be read leaves it empty.
        return;
    }
    userDefineRows(grid, tag, length, bytes);
}

// ----- Editing ----------------------------------------------------------------------------

namespace {

// GridEdited treats any result but 0 as a refusal and puts the old value back. The 100 that the
// position lookups return for an absent stream is a separate matter.
constexpr int kRefused = 100;
const QString kOnidPrefix = QStringLiteral("original_network_id:");

// The whole text must fit the pattern. Without the anchors "12x" would pass as a number because
// part of it matches.
bool matches(const QString& text, const QString& pattern) {
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}
// Digits only, at most max.
bool decimalUpTo(const QString& text, qint64 max) {
    // Ten digits at most keep the conversion far inside 64 bits, and the length test runs before
    // the conversion. Leading zeros count as digits, so "0000065535" passes and an eleven-digit
    // form of it does not.
    return matches(text, QStringLiteral("[0-9]{1,10}")) && text.toLongLong() <= max;
}
// "211.125": up to `whole` digits, then "." and up to `fraction` more.
bool decimalForm(const QString& text, int whole, int fraction) {
    // The fraction is optional, but a point needs digits on both sides: with 3 and 4, "6.875" and
    // "6" fit, while "6." and ".5" do not.
    return matches(text, QStringLiteral("[0-9]{1,%1}(\\.[0-9]{1,%2})?").arg(whole).arg(fraction));
}
// A delivery value that is a number with more digits than its field's
// BCD digits (or a centre frequency past 32 bits).
bool deliveryValueTooWide(const QString& key, const QString& value) {
    // Only plain numbers are measured against the digit limits; another text is not called too
    // wide here. For "qam_rf", "474.125" fits four digits on each side and "12345" is too wide.
    const bool number = matches(value, QStringLiteral("[0-9]+(\\.[0-9]+)?"));
    if (key == QLatin1String("qam_rf"))
        return number && !decimalForm(value, 4, 4);
    if (key == QLatin1String("qam_symbol_rate") || key == QLatin1String("qpsk_symbol_rate"))
        return number && !decimalForm(value, 3, 4);
    if (key == QLatin1String("qpsk_rf"))
        return number && !decimalForm(value, 3, 5);
    if (key == QLatin1String("qpsk_oribital_position"))
        return number && !decimalForm(value, 3, 1);
    if (key == QLatin1String("cofdm_rf"))
        return DecimalTooWide(value, 0xFFFFFFFFLL);
    // The remaining keys have no digit limit: their rows offer fixed choices.
    return false;
}
QString byteHex(int v) {
    // Keeps the low eight bits, which lets a 16-bit id be written in two calls: for 300 the
    // shifted value gives "01" and the value itself "2C".
    return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// Lengths are checked for the whole list before the first write, so one value that is too long
// stops the others too. An empty list counts as success.
bool NitEditors::WriteAll(const QList<std::pair<QString, QString>>& writes) {
    for (const auto& [key, value] : writes)
        if (value.size() > MaxValueLength)
            return false;
    for (const auto& [key, value] : writes)
        WriteValue(key, value);
    return true;
}

// Takes the edited category, row index and new value from the shared fields GridEdited has just
// set, and finds what to change from the selected node. It returns 0 when the row may keep the
// typed text and 100 when the old one must come back. The node's text is changed only after the
// store has taken the value, so tree and store stay in step.
int NitEditor::EditNitNode(const QString& oldValue) {
    // GridEdited reads these two after the edit to decide on a redraw, so marks of an earlier edit
    // must go first.
    nit.NetworkDescriptorRowsChanged = 0;
    nit.TsDescriptorRowsChanged = 0;
    TTreeNode* node = Controls().tree->Selected();
    const int offset = t.shift;
    // No node of a kind: nothing is stored, and the row keeps the text.
    if (!node || node->Level() <= offset)
        return 0;
    // Tested before anything is read: the operations below work on the current device, which may
    // no longer be the one this tree was built for.
    if (!OnPageDevice())
        return kRefused;
    const int s = SectionOf(node);
    if (t.firstSection) {
        // Its edits address section 1: the values of another section node
        // are not theirs to change.
        TTreeNode* section = node;
        // The node was found to lie below the branch level, so this climb ends on its section
        // node.
        while (section->Level() > 1 + offset)
            section = section->Parent();
        if (section->Level() == 1 + offset && section->Text() != QLatin1String("section:0"))
            return kRefused;
        // From the section one step further up leads to the branch, which must be a NIT one; the
        // same tree can hold other branches.
        TTreeNode* branch = section;
        while (branch->Level() > offset)
            branch = branch->Parent();
        if (!branch->Text().startsWith(QLatin1String("NIT")))
            return kRefused;
    }
    const QString value = nit.EditedRowValue;
    const QString text = node->Text();
    // No value may carry the separators of the stored lists; a stream id,
    // which must be decimal digits, is refused below without a word.
    const bool tsId = nit.EditedRowCategory == QLatin1String("transport_descriptor") && text.startsWith(kTsPrefix);
    if (!tsId &&
        (value.contains(QLatin1Char('\\')) || value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('|'))))
        return nit.Invalid();
    const QString parent = node->Parent() ? node->Parent()->Text() : QString();
    const int level = node->Level() - offset;
    auto withSlot = [&](const QString& key, int slot, const QString& item) -> std::optional<QString> {
        // The whole value is read and only section s is rebuilt, so the other sections are written
        // back unchanged. An empty result passes on that the slot could not be replaced.
        const QString stored = nit.ReadValue(key);
        const auto section = ReplaceSlot(Section(stored, s), slot, item, DescriptorSlots);
        if (!section)
            return std::nullopt;
        return WithSection(stored, s, *section);
    };
    // The value into the stream's slot of each written list, the slot found
    // in its id list; every list or none.
    auto writeAtStream = [&](std::initializer_list<std::pair<const char*, const char*>> lists, const QString& id) {
        // The new values are collected first and written together at the end; a slot that cannot
        // be replaced in one list thus leaves all lists as they were.
        QList<std::pair<QString, QString>> writes;
        for (const auto& [idKey, key] : lists) {
            // The id list gives the slot and the partner list takes the value at the same slot. A
            // stream with a cable descriptor and a service list is found in two of the five id
            // lists; the others give 0 and are passed over.
            const int slot = MatchingSlot(Section(nit.ReadValue(QLatin1String(idKey)), s), id);
            if (slot == 0)
                continue;
            const auto v = withSlot(QLatin1String(key), slot, value);
            if (!v)
                return false;
            writes.append({QLatin1String(key), *v});
        }
        return nit.WriteAll(writes);
    };

    if (tsId) {
        // A stream with its original network id alone has nothing stored.
        if (node->Count() == 1 || (t.page == NitPage::SingleMux && node->Count() < 2))
            return kRefused;
        // A text that is not decimal digits is refused without a word.
        if (value.isEmpty() || SettingsStore::IsNotDecimalText(value))
            return kRefused;
        // Digits that form too large a number, such as 70000, do get a message, unlike text that
        // is no number at all. A stream id has 16 bits.
        if (!decimalUpTo(value, 65535))
            return nit.Invalid();
        // The old id goes along as the stream's own, so that rewriting "7" as "007" is not taken
        // for a repeat of itself.
        const bool inDelivery =
            t.firstSection ? nit.IsTsIdInDeliveryLists(value, oldValue) : nit.IsTsIdInDeliveryListsInSection(value, s, oldValue);
        if (inDelivery) {
            frm.text.Say(QStringLiteral("Repeat,please set other value!"), QStringLiteral("重复！请设置其它值！"));
            return kRefused;
        }
        // The old id replaced in every list that holds it, all or none.
        const bool written = nit.RunWrites([&] {
            // A position of 100 means that this list does not hold the stream. A failed write
            // throws, and the surrounding batch then keeps none of the lists changed before it.
            auto replace = [&](int position, int kind) {
                if (position == 100)
                    return;
                const bool ok = t.firstSection ? nit.SetTsIdSlot(kind, value, position)
                                               : nit.SetTsIdSlotInSection(kind, value, position, s);
                if (!ok)
                    throw NitEditors::TooLongRefusal();
            };
            if (t.firstSection) {
                replace(nit.FindTsIdPosition(1, oldValue), 1);
                replace(nit.FindTsIdPosition(2, oldValue), 2);
                // Lookup and write number their kinds differently: descriptor lookups know 1 for
                // service lists and 2 for private descriptors, while the write calls the same
                // lists 3 and 4. Cable, satellite and terrestrial keep 1, 2 and 5 on both sides.
                replace(nit.TsDescriptorSlotOrCount(1, oldValue), 3);
                replace(nit.TsDescriptorSlotOrCount(2, oldValue), 4);
                replace(nit.FindTsIdPosition(5, oldValue), 5);
            } else {
                replace(nit.FindTsIdPositionInSection(1, oldValue, s), 1);
                replace(nit.FindTsIdPositionInSection(2, oldValue, s), 2);
                replace(nit.TsDescriptorSlotOrCountInSection(1, oldValue, s), 3);
                replace(nit.TsDescriptorSlotOrCountInSection(2, oldValue, s), 4);
                replace(nit.FindTsIdPositionInSection(5, oldValue, s), 5);
            }
        });
        if (!written)
            return kRefused;
        node->SetText(kTsPrefix + value);
        return 0;
    }
    if (nit.EditedRowCategory == QLatin1String("transport_descriptor") && text.startsWith(kOnidPrefix)) {
        // The same test as for the stream id, made from the child: a stream without a stored
        // descriptor has no slot that could take the value.
        if (node->Parent()->Count() == 1 || (t.page == NitPage::SingleMux && node->Parent()->Count() < 2))
            return kRefused;
        // The original network id is hexadecimal and has 16 bits, unlike the decimal stream id.
        if (HexTooWide(value, 0xFFFF))
            return nit.Invalid();
        if (!writeAtStream({{"qam_ts_id", "qam_net_id"},
                            {"qpsk_ts_id", "qpsk_net_id"},
                            {"cofdm_ts_id", "cofdm_net_id"},
                            {"service_list_ts_id", "service_list_net_id"},
                            {"private_des_ts_id", "private_des_net_id"}},
                           parent.mid(kTsPrefix.size())))
            return kRefused;
        node->SetText(kOnidPrefix + value);
        return 0;
    }
    if (level == 2 && text.startsWith(QLatin1String("network_id:")) &&
        (parent == QLatin1String("section:0") || parent == QLatin1String("Section"))) {
        if (HexTooWide(value, 0xFFFF))
            return nit.Invalid();
        if (!nit.WriteAll({{QStringLiteral("net_id"), WithSection(nit.ReadValue(QStringLiteral("net_id")), s, value)}}))
            return kRefused;
        node->SetText(QStringLiteral("network_id:") + value);
        return 0;
    }
    if (level == 3 && text.startsWith(QLatin1String("network_name:"))) {
        // The limit counts encoded bytes, since the descriptor's length is a single byte. Chinese
        // characters take two bytes each in this code page, so 127 of them fit and 128 make 256
        // bytes and are refused.
        const QByteArray bytes = plat::toCp936(value);
        if (bytes.size() > 255)
            return nit.Invalid();
        // The section's descriptor list is built anew: the name with tag 64 first, then the other
        // descriptors, which already carry their closing bars. Leaving them out would delete the
        // section's private descriptors on a change of name.
        const QString descriptors = NetworkDescriptorText(64, bytes) + EntryEnd + nit.GetNetUserDescriptors(s);
        if (!nit.WriteAll({{QStringLiteral("net_name"), WithSection(nit.ReadValue(QStringLiteral("net_name")), s, descriptors)}}))
            return kRefused;
        node->SetText(QStringLiteral("network_name:") + value);
        return 0;
    }
    if (level == 4 && (nit.EditedRowCategory == QLatin1String("DVB-C") || nit.EditedRowCategory == QLatin1String("DVB-S") ||
                       nit.EditedRowCategory == QLatin1String("DVB-T"))) {
        const std::vector<RowSpec>& rows = deliveryRows(nit.EditedRowCategory);
        // The index picks an element of the vector below, so it must be in range for the category.
        if (nit.EditedRowIndex < 0 || nit.EditedRowIndex >= int(rows.size()))
            return kRefused;
        const QString key = QLatin1String(rows[nit.EditedRowIndex].key);
        // The hierarchy has one value the devices take.
        if (key == QLatin1String("cofdm_hierarchy"))
            return kRefused;
        const int kind = nit.EditedRowCategory == QLatin1String("DVB-C") ? 1 : nit.EditedRowCategory == QLatin1String("DVB-S") ? 2 : 5;
        const int p = nit.FindTsIdPositionInSection(kind, parent.mid(kTsPrefix.size()), s);
        // A stream missing from the list: the scrambler stores nothing and
        // keeps the row; the other pages give the old value back.
        if (p == 100)
            return t.page == NitPage::Scrambler ? 0 : kRefused;
        if (deliveryValueTooWide(key, value))
            return nit.Invalid();
        // The position found in the id list is also the slot in the value list, because the lists
        // of a delivery kind run parallel.
        const auto v = withSlot(key, p, value);
        if (!v || !nit.WriteAll({{key, *v}}))
            return kRefused;
        return 0;
    }
    if (level == 3 && parent == QLatin1String("network_descriptor") && text.startsWith(QLatin1String("user_descriptor:"))) {
        // Set before the edit is tried, so the rows are drawn again even when it stores nothing.
        // They then show CurrentDescriptorText, which still holds the former descriptor.
        nit.NetworkDescriptorRowsChanged = 1;
        return EditUserDescriptor(node, s, true);
    }
    if (level == 4 && parent == QLatin1String("logical_channel_descriptor") &&
        nit.EditedRowCategory == QLatin1String("logical_channel_descriptor")) {
        const int i = nit.EditedRowIndex + 1;
        // Field 1 is a 16-bit service id, field 2 a flag of 0 or 1, and field 3 a ten-bit channel
        // number, so 1023 is accepted and 1024 refused.
        if (DecimalTooWide(value, i == 1 ? 65535 : i == 2 ? 1 : 1023))
            return nit.Invalid();
        const int n = node->Index() + 1;
        return SetLcnField(n, i, value, s) ? 0 : kRefused;
    }
    if (level == 5 && nit.EditedRowCategory == QLatin1String("service_descriptor"))
        return EditService(node, s);
    if (level == 5 && nit.EditedRowCategory == QLatin1String("user_define") && parent == QLatin1String("user_descriptor")) {
        nit.TsDescriptorRowsChanged = 1;
        return EditUserDescriptor(node, s, false);
    }
    // Reached by rows with nothing to store; the typed text stays in the row.
    return 0;
}

// Returns the refusal code so that a check can tell the user and end the edit in one statement.
int NitEditors::Invalid() {
    frm.text.Say(QStringLiteral("Invalid value, please set other value!"), QStringLiteral("无效的值！请设置其它值！"));
    return kRefused;
}

// Changes one service inside the stream's stored slot text, which has the form tag, length, bytes.
// Every service takes three bytes: the id's high byte, its low byte and the type. The slot is
// taken apart, one or two bytes are replaced, and the whole text is written back.
int NitEditor::EditService(TTreeNode* node, int s) {
    // The slot as stored, not as last shown: a second edit keeps the first.
    const QString id = node->Parent()->Parent()->Text().mid(kTsPrefix.size());
    const int slot = nit.FindTsDescriptorSlotInSection(1, id, s);
    const QString stored = SectionSlot(nit.ReadValue(QStringLiteral("service_list")), s, slot);
    // An empty CurrentDescriptorText means the last display failed, and what was not shown must
    // not be edited. Slots 0 and 1000 mean that the stream has no service list.
    if (nit.CurrentDescriptorText.isEmpty() || slot == 0 || slot == 1000 || stored.isEmpty())
        return t.page == NitPage::Scrambler ? 0 : kRefused;
    const QString value = nit.EditedRowValue;
    const int j = node->Index();
    // The dash after the last byte leaves an empty piece at the end of the split. The length loop
    // below does not reach it when the length agrees with the bytes.
    QStringList bytes = field(stored, QLatin1Char('.'), 3).split(QLatin1Char('-'));
    // Every stored byte is written back, a last incomplete service's too.
    const int length = std::min(DecimalValue(field(stored, QLatin1Char('.'), 2)), 255);
    // A slot holding fewer bytes than its length says is filled up with zeros, so that the
    // indexing below stays within the list.
    while (bytes.size() < length)
        bytes << QStringLiteral("00");
    // A service past the stored length: nothing to change.
    if (3 * j + 2 >= length)
        return 0;
    if (nit.EditedRowIndex == 0) {
        // A service id that is no number ends the edit: nothing stored, the
        // row keeps the text until the node is shown again.
        if (!matches(value, QStringLiteral("-?[0-9]+")))
            return 0;
        if (!decimalUpTo(value, 65535))
            return nit.Invalid();
        // An id of 300 is stored as "01" and "2C", high byte first.
        bytes[3 * j] = byteHex(value.toInt() >> 8);
        bytes[3 * j + 1] = byteHex(value.toInt());
    } else {
        const int code = int(kServiceTypes.indexOf(value)) + 1; // 0 for any other text
        bytes[3 * j + 2] = byteHex(code);
    }
    // Tag and length are copied as stored, since replacing bytes changes neither.
    QString slotText =
        field(stored, QLatin1Char('.'), 1) + QLatin1Char('.') + field(stored, QLatin1Char('.'), 2) + QLatin1Char('.');
    for (int i = 0; i < length; ++i)
        slotText += bytes[i] + QLatin1Char('-');
    // The scrambler page writes the rebuilt entry without the closing ".",
    // as the files it shares with other tools have it; the readers take the
    // last field to the end either way.
    if (t.page != NitPage::Scrambler)
        slotText += QLatin1Char('.');
    if (!nit.SetServiceListSlot(slotText, s, slot))
        return kRefused;
    nit.CurrentDescriptorText = slotText;
    // Put together again from the stored bytes, because a type edit leaves the id untouched and
    // the node's text needs both: "01" and "2C" give 1 * 256 + 44 = 300.
    const int serviceId = int(SettingsStore::HexToInt(bytes[3 * j])) * 256 + int(SettingsStore::HexToInt(bytes[3 * j + 1]));
    // The name from the grid's list; a type it does not name shows nothing,
    // or, on the pages of the NIT editors' own grids, its code after a type
    // edit.
    const int code = int(SettingsStore::HexToInt(bytes[3 * j + 2]));
    QString name = code >= 1 && code <= kServiceTypes.size() ? kServiceTypes[code - 1] : QString();
    if (name.isEmpty() && nit.EditedRowIndex == 1 && t.page != NitPage::Scrambler && t.page != NitPage::SingleMux)
        name = bytes[3 * j + 2];
    node->SetText(QStringLiteral("service_id:%1->%2").arg(serviceId).arg(name));
    return 0;
}

// Builds the new descriptor from CurrentDescriptorText, so the display must have run for this node
// before. The network and stream loops share the steps and differ in separators and in how the
// descriptor is numbered.
int NitEditor::EditUserDescriptor(TTreeNode* node, int s, bool network) {
    if (nit.CurrentDescriptorText.isEmpty())
        return t.page == NitPage::Scrambler ? 0 : kRefused;
    const QChar sep = network ? QLatin1Char(',') : QLatin1Char('.');
    const QChar byteEnd = network ? QLatin1Char('.') : QLatin1Char('-');
    const QString value = nit.EditedRowValue;
    QString next;
    if (nit.EditedRowIndex == 0) {
        // A tag that is no hex number ends the edit with nothing stored; one
        // past FF cannot be a tag.
        const int32_t tag = SettingsStore::HexToInt(value);
        // The conversion gives -1 for text that is no hexadecimal number.
        if (tag == -1)
            return 0;
        if (HexTooWide(value, 0xFF))
            return nit.Invalid();
        // The tag is typed in hexadecimal and stored in decimal: "FE" becomes 254, with length and
        // bytes taken over as they were.
        next = QString::number(tag) + sep + field(nit.CurrentDescriptorText, sep, 2) + sep +
               field(nit.CurrentDescriptorText, sep, 3) + sep;
    } else if (nit.EditedRowIndex == 2) {
        // A count of 0 marks text not in the expected form; the user is told the form and nothing
        // is stored.
        const int c = CountDashHexBytes(value);
        if (c == 0) {
            frm.text.Say(QStringLiteral("Format:00-00"), QStringLiteral("格式为：00-00"));
            return 0;
        }
        // The descriptor's length field is one byte.
        if (c > 255)
            return nit.Invalid();
        // The length is counted from the typed bytes, never taken from the user: with tag 254 in
        // the network loop, "00-01-02" becomes "254,3,00.01.02.,".
        next = field(nit.CurrentDescriptorText, sep, 1) + sep + QString::number(c) + sep;
        for (int k = 1; k <= c; ++k)
            next += field(value, QLatin1Char('-'), k) + byteEnd;
        next += sep;
    } else {
        return 0; // the length follows the bytes
    }
    bool stored = false;
    if (network) {
        // Network descriptors are numbered among user descriptors alone. A stream's are numbered
        // by node index within the slot that its id is looked up for.
        stored = nit.SetNetworkUserDescriptor(next, s, userDescriptorNumber(node));
    } else {
        const QString id = node->Parent()->Parent()->Text().mid(kTsPrefix.size());
        stored = nit.SetTsPrivateDescriptor(next, s, nit.FindTsDescriptorSlotInSection(2, id, s), node->Index() + 1);
    }
    if (!stored)
        return kRefused;
    // Replaced only after the store took the descriptor, so that the redraw and the next edit
    // start from what is stored.
    nit.CurrentDescriptorText = next;
    // The tag as typed; a stream's descriptor node says "0x" where the tree
    // builder says "0X", except on the single-channel multiplexer.
    if (nit.EditedRowIndex == 0)
        node->SetText((network                        ? QStringLiteral("user_descriptor:0X")
                       : t.page == NitPage::SingleMux ? QStringLiteral("tag:0X")
                                                      : QStringLiteral("tag:0x")) +
                      value);
    return 0;
}

// ----- Logical channel fields -----

bool NitEditor::SetLcnField(int n, int i, const QString& text, int s) {
    // The one-NIT pages keep their logical channels in section 1 alone.
    const bool firstSectionForm = t.firstSection;
    // The section of the node is set aside before the entries are read, so that reading and
    // writing address the same section.
    if (firstSectionForm)
        s = 1;
    plat::TTreeView* tree = Controls().tree;
    const QString key = QStringLiteral("net_lcn_des");
    const QString stored = nit.ReadValue(key);
    QStringList entries = Entries(Section(stored, s));
    // Entry and field numbers count from 1. A separator inside the text would split the entry or
    // the list on the next read, so it is refused before anything is written.
    if (n < 1 || n > entries.size() || i < 1 || i > 3 || text.contains(SlotEnd) || text.contains(EntryEnd) ||
        text.contains(SectionEnd))
        return false;
    QStringList items;
    // Exactly three fields are rebuilt: for "101,1,5," with i = 3 and text "12" they are 101, 1
    // and 12.
    for (int k = 1; k <= 3; ++k)
        items << (k == i ? text : field(entries[n - 1], SlotEnd, k));
    entries[n - 1] = JoinSlots(items);
    const QString section = JoinEntries(entries);
    // The first form writes section 1 with the other sections empty; the second keeps the sections
    // beside s as stored.
    if (!nit.WriteAll({{key, firstSectionForm ? AsFirstSection(section) : WithSection(stored, s, section)}}))
        return false;
    // The node shows the service id alone, so changes of the flag or the channel number leave its
    // text as it is. The selected node is taken to be the edited entry.
    if (i == 1 && tree && tree->Selected())
        tree->Selected()->SetText(QStringLiteral("service_id:") + text);
    return true;
}

// ----- The output grids' events -----

void NitEditors::GridEditing(const std::optional<QString>& oldValue) {
    // A row without a value is remembered as empty text, which is also what a refused edit puts
    // back.
    EditingOldValue = oldValue.value_or(QString());
}

// Carries one grid edit from start to end: it records what was edited in the shared fields, has
// the edit checked and stored, puts the old value back on a refusal and then redraws descriptor
// rows. It relies on GridEditing having saved the old value before.
void NitEditor::GridEdited(TGridRow* row, const QString& category, int index, const std::optional<QString>& value,
                           const std::function<int(const QString&)>& edit,
                           const std::function<void(bool network)>& refresh) {
    nit.EditedRowCategory = category;
    nit.EditedRowIndex = index;
    if (!value) {
        row->SetValue(nit.EditingOldValue);
        return;
    }
    // An unchanged value ends here, so it is neither checked nor written.
    if (*value == nit.EditingOldValue)
        return;
    nit.EditedRowValue = *value;
    // With a kind or frequency-point node selected, or another device than
    // the page's, the page stays shown, but no section of it is this page's.
    if (!OnPageDevice()) {
        row->SetValue(nit.EditingOldValue);
        return;
    }
    int result = kRefused;
    try {
        // A page's own edit function comes first, then the multiplexer's check, then the common
        // EditNitNode. The multiplexer's function answers the other way round: true means refused.
        if (edit)
            result = edit(nit.EditingOldValue);
        else if (t.muxChecksEdits)
            result = Controls().applyEdit(nit.EditingOldValue) ? kRefused : 0;
        else
            result = EditNitNode(nit.EditingOldValue);
    } catch (const EConvertError&) {
        // A text that cannot be read ends the edit: what it had not written
        // stays unwritten, and the row keeps the typed text.
        result = 0;
    }
    if (result != 0)
        row->SetValue(nit.EditingOldValue);
    // Comes after the row was put back, because the redraw clears the grid and the row must not be
    // used from then on.
    for (const bool network : {true, false}) {
        if ((network ? nit.NetworkDescriptorRowsChanged : nit.TsDescriptorRowsChanged) == 0)
            continue;
        if (refresh)
            refresh(network);
        else
            ShowUserDescriptorRows(network);
    }
}
