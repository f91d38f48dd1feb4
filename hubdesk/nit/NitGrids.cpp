// The NIT property grids: the selected tree node's values, read afresh from
// the stored NIT, the commands its page's menu offers for it, and the edits
// of the output grids, each checked whole and written whole or not at all.
#include "hubdesk/mainwin/PageHost.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/nit/NitTreeShapes.h"
#include "hubdesk/nit/NitValues.h"
#include "hubdesk/singlemux/SingleMux.h"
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

const QString kTsPrefix = QStringLiteral("transport_stream_id:");

struct RowSpec {
    const char* caption;
    const char* key;
    QStringList items; // empty: a text editor
};

const QStringList kFecInner{"Not FEC_inner", "7/8", "5/6", "3/4", "2/3", "1/2", "Undefined"};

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
    grid->AddCategory(QStringLiteral("user_define"));
    row(grid, "user_define", "1:tag(HEX)", tag);
    row(grid, "user_define", "2:Length", length);
    row(grid, "user_define", "3:Bytes(HEX)", bytes);
}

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
    const QChar sep = network ? QLatin1Char(',') : QLatin1Char('.');
    const QChar byteEnd = network ? QLatin1Char('.') : QLatin1Char('-');
    const int length = DecimalValue(field(display, SlotEnd, 2));
    QString out = QString::number(SettingsStore::HexToInt(field(display, SlotEnd, 1))) + sep +
                  field(display, SlotEnd, 2) + sep;
    const QString bytes = field(display, SlotEnd, 3);
    for (int i = 1; i <= length; ++i)
        out += field(bytes, QLatin1Char('-'), i) + byteEnd;
    return out + sep;
}

} // namespace

void NitEditors::ShowNitNodeQam4() { ShowNitNode(GridPage::Qam4); }
void NitEditors::ShowNitNodeDvbt() { ShowNitNode(GridPage::Dvbt); }
void NitEditors::ShowNitNodeEncoderMux() { ShowNitNode(GridPage::EncoderMux); }
void NitEditors::ShowNitNodeQam4Input() { ShowNitNode(GridPage::Qam4Input); }
void NitEditors::ShowNitNodeDvbtInput() { ShowNitNode(GridPage::DvbtInput); }
void NitEditors::TreeView12Change() { ShowNitNodeQam4(); }
void NitEditors::tv2Change() { ShowNitNodeDvbt(); }
void NitEditors::tv2Click() { ShowNitNodeDvbt(); }
void NitEditors::TreeView10Change() { ShowNitNodeEncoderMux(); }
void NitEditors::TreeView11Change() { ShowNitNodeQam4Input(); }
void NitEditors::tv1Change() { ShowNitNodeDvbtInput(); }
void NitEditors::tv1Click() { ShowNitNodeDvbtInput(); }

TVerticalGrid* NitEditors::GridOf(GridPage page) const {
    switch (page) {
    case GridPage::Qam4: return cxVerticalGrid7;
    case GridPage::Dvbt: return cxVerticalGrid9;
    case GridPage::EncoderMux: return cxVerticalGrid5;
    case GridPage::Qam4Input: return cxVerticalGrid6;
    case GridPage::DvbtInput: return cxVerticalGrid8;
    case GridPage::SingleMux: return frm.singleMux().cxVerticalGrid2;
    case GridPage::SingleMuxInput: return frm.singleMux().cxVerticalGrid1;
    case GridPage::ScramblerOutput: return frm.mux().cxVerticalGrid4;
    case GridPage::ScramblerInput: return frm.mux().cxVerticalGrid3;
    }
    return nullptr;
}

bool NitEditors::IsInputGrid(GridPage page) {
    return page == GridPage::Qam4Input || page == GridPage::DvbtInput || page == GridPage::SingleMuxInput ||
           page == GridPage::ScramblerInput;
}

int NitEditors::GridLevelOffset(GridPage page) {
    // The single-channel and scrambling multiplexers' sections hang below
    // their "NIT" branches: one level down on the output tree, two on the
    // input tree.
    if (page == GridPage::SingleMux || page == GridPage::ScramblerOutput)
        return 1;
    return page == GridPage::SingleMuxInput || page == GridPage::ScramblerInput ? 2 : 0;
}

void NitEditors::ShowNitNodeRowsSingleMux(TTreeNode* node, bool input, int s) {
    if (!node)
        return;
    try {
        ShowNodeRows(input ? GridPage::SingleMuxInput : GridPage::SingleMux, node, s);
    } catch (const EConvertError&) {
        // The rows read so far stay; no edit may build on what was not shown.
        if (!input)
            CurrentDescriptorText.clear();
    }
}

void NitEditors::ShowOutputNitMenuSingleMux(TTreeNode* node) { ShowOutputMenu(GridPage::SingleMux, node, 1); }

void NitEditors::ShowNitNodeRowsScrambler(bool input) {
    const GridPage page = input ? GridPage::ScramblerInput : GridPage::ScramblerOutput;
    TTreeNode* node = (input ? frm.mux().TreeView8 : ScramblerOutputTree())->Selected();
    if (!node)
        return;
    // The input grid reads the channel of the node's channel node.
    TTreeNode* channel = node;
    while (channel->Level() > 1)
        channel = channel->Parent();
    FillNodeRows(page, node, input && channel->Level() == 1 ? channel->Index() + 1 : 1, input);
}

int NitEditors::EditNitNodeScrambler(const QString& oldValue) {
    return EditNitNode(GridPage::ScramblerOutput, oldValue);
}

void NitEditors::ScramblerOutputGridEdited(TGridRow* row, const QString& category, int index,
                                           const std::optional<QString>& value) {
    GridEdited(GridPage::ScramblerOutput, row, category, index, value);
}

void NitEditors::ShowNitNode(GridPage page) {
    const bool input = IsInputGrid(page);
    plat::TTreeView* tree = page == GridPage::Qam4        ? TreeView12
                            : page == GridPage::Dvbt      ? tv2
                            : page == GridPage::EncoderMux ? TreeView10
                            : page == GridPage::Qam4Input ? TreeView11
                                                          : tv1;
    TVerticalGrid* grid = GridOf(page);
    TTreeNode* node = tree->Selected();
    const bool qam = page == GridPage::Qam4 || page == GridPage::Qam4Input;
    const int s = qam && node ? topOf(node)->Index() + 1 : 1;
    if (input) {
        QAction* save = page == GridPage::Qam4Input ? MenuItem25 : T_save_nit;
        save->setVisible(node && node->Level() == 0 && node->HasChildren());
    } else {
        ShowOutputMenu(page, node, s);
    }
    grid->ClearRows();
    if (node)
        FillNodeRows(page, node, s, input);
}

void NitEditors::FillNodeRows(GridPage page, TTreeNode* node, int s, bool input) {
    try {
        ShowNodeRows(page, node, s);
    } catch (const EConvertError&) {
        // A stored text that cannot be read: the rows so far stay, and no
        // edit may build on what was not shown.
        if (!input)
            CurrentDescriptorText.clear();
    }
    // The input grids only show what a channel brought.
    if (input)
        for (TGridRow* r : GridOf(page)->Rows())
            r->SetReadOnly(true);
}

void NitEditors::ShowOutputMenu(GridPage page, TTreeNode* node, int s) {
    struct Roles {
        QAction *section, *ts, *netname, *priv, *lnc, *qam, *qpsk, *cofdm, *services, *del, *read, *extra;
    };
    const SingleMux& sm = frm.singleMux();
    const bool single = page == GridPage::SingleMux;
    const Roles r = page == GridPage::Qam4 ? Roles{q4Section, q4ts,  q4netname, q4privatedescriptor, q4lnc, q4qam,
                                                   q4qpsk,    q4COFDM, q4Serivicelist, q4delete,     nullptr, nullptr}
                    : page == GridPage::Dvbt
                        ? Roles{TSection, Tts,    Tnetname,      Tprivatedescriptor, Tlnc,     Tqam,
                                Tqpsk,    TCOFDM, TSerivicelist, Tdelete,            Treadnit, Tenabled}
                    : single ? Roles{sm.Section, sm.AddTs, sm.Addnetworkname, sm.private_descriptor, sm.muxlnc, sm.QAM,
                                     sm.QPSK, sm.AddCOFDMdescriptor1, sm.serivice_list, sm.Delete, nullptr, nullptr}
                        : Roles{g4Section, g4ts,    g4netname,      g4privatedescriptor, g4lnc, g4qam,
                                g4qpsk,    g4COFDM, g4Serivicelist, g4delete,            N13,   g4send};
    for (QAction* a : {r.section, r.ts, r.netname, r.priv, r.lnc, r.qam, r.qpsk, r.cofdm, r.services, r.del, r.read,
                       r.extra})
        if (a)
            a->setVisible(false);
    if (!node)
        return;
    auto show = [](QAction* a, bool on = true) {
        if (a && on)
            a->setVisible(true);
    };
    // The page's finders.
    const NitEditor& ed = editor(page == GridPage::Qam4   ? NitPage::Qam4
                                 : page == GridPage::Dvbt ? NitPage::Dvbt
                                 : single                 ? NitPage::SingleMux
                                                          : NitPage::EncoderMux);
    auto hasName = [&] { return ed.FindNitNetworkNameNode(s); };
    auto hasLcn = [&] { return ed.FindLcnNode(s); };
    const QString text = node->Text();
    const QString parent = node->Parent() ? node->Parent()->Text() : QString();
    const int level = node->Level() - GridLevelOffset(page);
    if (single && level < 1)
        return; // the branch itself is the page's own
    if (level == 0) {
        show(r.section, !node->HasChildren());
        show(r.read);
        show(r.extra, page == GridPage::Dvbt || node->HasChildren());
    } else if (level == 1) {
        show(r.del, page == GridPage::Qam4 || single ||
                        (page == GridPage::Dvbt ? text == QLatin1String("Section")
                                                : parent.startsWith(QLatin1String("NIT"))));
    } else if (level == 2 && node->Index() == 1) {
        show(r.netname, hasName() == 0);
        show(r.priv);
        show(r.lnc, hasLcn() == 0);
    } else if (level == 2 && node->Index() == 2) {
        show(r.ts);
    } else if (level == 3 && (text.startsWith(QLatin1String("network_name:")) ||
                              text.startsWith(QLatin1String("user_descriptor:0X")))) {
        show(r.del);
    } else if (level == 3 && text == QLatin1String("logical_channel_descriptor")) {
        show(r.del);
        show(r.lnc);
    } else if (level == 4 && text.startsWith(QLatin1String("service_id:")) &&
               parent == QLatin1String("logical_channel_descriptor")) {
        show(r.del);
    } else if (level == 3 && text.startsWith(kTsPrefix)) {
        const QString id = text.mid(kTsPrefix.size());
        const bool noDelivery = ed.FindTsDeliveryNode(id, s) == 0;
        for (QAction* a : {r.qam, r.qpsk, r.cofdm})
            show(a, noDelivery);
        show(r.services, ed.FindTsServiceListNode(text, s) == 0);
        show(r.priv, ed.FindTsUserDescriptorNode(id, s) == 0);
        show(r.del);
    } else if (level == 4 && text == QLatin1String("service_list")) {
        show(r.services);
        show(r.del);
    } else if (level == 4 && text == QLatin1String("user_descriptor")) {
        show(r.priv);
        show(r.del);
    } else if (level == 5 && node->Parent()->Parent() && node->Parent()->Parent()->Text().startsWith(kTsPrefix)) {
        show(r.del);
    }
}

void NitEditors::ShowNodeRows(GridPage page, TTreeNode* node, int s) {
    const bool input = IsInputGrid(page);
    // The scrambling multiplexer's output NIT keeps the encoder
    // multiplexer's rules; its input grid shows less than the others.
    const bool encoder = page == GridPage::EncoderMux || page == GridPage::ScramblerOutput;
    const bool scramblerInput = page == GridPage::ScramblerInput;
    TVerticalGrid* grid = GridOf(page);
    const QString prefix = input ? QStringLiteral("in_") : QString();
    const QString text = node->Text();
    const QString parent = node->Parent() ? node->Parent()->Text() : QString();
    const int offset = GridLevelOffset(page);
    const int level = node->Level() - offset;
    // The encoder multiplexer shows these only in its NIT branch, the
    // single-channel multiplexer only below its "NIT" branches.
    auto branchText = [&] {
        TTreeNode* n = node;
        while (n->Parent() && n->Level() > offset)
            n = n->Parent();
        return n->Level() == offset ? n->Text() : QString();
    };
    const bool inNit = encoder ? (offset > 0 ? branchText() : topOf(node)->Text()).startsWith(QLatin1String("NIT"))
                       : page == GridPage::SingleMux ? branchText().startsWith(QLatin1String("NIT"))
                       : input && offset > 0         ? branchText() == QLatin1String("NIT")
                                                     : true;
    if (offset > 0 && !inNit)
        return;
    // The section the encoder multiplexer's network_id and delivery rows
    // read: that of the node's section node.
    auto ownSection = [&] {
        if (!encoder)
            return s;
        TTreeNode* n = node;
        while (n->Level() > 1 + offset)
            n = n->Parent();
        return n->Level() == 1 + offset ? n->Index() + 1 : 1;
    };
    auto tsPosition = [&](int kind, const QString& id) {
        if (input)
            return FindInputTsIdPositionInSection(kind, id, s);
        return encoder ? FindTsIdPosition(kind, id) : FindTsIdPositionInSection(kind, id, s);
    };
    auto descriptorSlot = [&](int kind, const QString& id) {
        if (input)
            return FindInputTsDescriptorSlotInSection(kind, id, s);
        return encoder ? FindTsDescriptorSlot(kind, id) : FindTsDescriptorSlotInSection(kind, id, s);
    };

    if (level == 2 && text.startsWith(QLatin1String("network_id:")) && inNit) {
        grid->AddCategory(QStringLiteral("network_id"));
        row(grid, "network_id", "network_id", Section(ReadValue(prefix + "net_id"), ownSection()));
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
                (text == QLatin1String("COFDM_descriptor") && !scramblerInput))) {
        const QString category = text == QLatin1String("QPSK_descriptor") ? QStringLiteral("DVB-S")
                                 : text == QLatin1String("QAM_descriptor") ? QStringLiteral("DVB-C")
                                                                          : QStringLiteral("DVB-T");
        const int kind = category == QLatin1String("DVB-S") ? 2 : category == QLatin1String("DVB-C") ? 1 : 5;
        const int p = tsPosition(kind, parent.mid(20));
        grid->AddCategory(category);
        for (const RowSpec& spec : deliveryRows(category)) {
            const QString value =
                p == 100 ? QString() : SectionSlot(ReadValue(prefix + QLatin1String(spec.key)), ownSection(), p);
            row(grid, category, QLatin1String(spec.caption), value, spec.items);
        }
    } else if (level == 4 && parent == QLatin1String("logical_channel_descriptor") && !scramblerInput &&
               text.startsWith(QLatin1String("service_id:"))) {
        const int n = node->Index() + 1;
        const QString entry = input ? GetInputLcnEntry(n, s) : encoder ? GetLcnEntryFirstSection(n) : GetLcnEntry(n, s);
        grid->AddCategory(QStringLiteral("logical_channel_descriptor"));
        row(grid, "logical_channel_descriptor", "service_id", field(entry, SlotEnd, 1));
        row(grid, "logical_channel_descriptor", "visible_service_flag", field(entry, SlotEnd, 2), {"0", "1"});
        row(grid, "logical_channel_descriptor", "logical_channel_number", field(entry, SlotEnd, 3));
    } else if (level == 5 && parent == QLatin1String("service_list") && text.startsWith(QLatin1String("service_id:")) &&
               page != GridPage::SingleMuxInput && !scramblerInput) {
        const QString id = node->Parent()->Parent()->Text().mid(20);
        const int slot = descriptorSlot(1, id);
        const QString stored = SectionSlot(ReadValue(prefix + "service_list"), s, slot);
        if (slot == 0 || slot == 1000 || stored.isEmpty())
            throw EConvertError(stored);
        const QString services = input ? InputServiceListToTree(1, s, slot) : ServiceListToTree(1, s, slot);
        const int i = node->Index();
        grid->AddCategory(QStringLiteral("service_descriptor"));
        row(grid, "service_descriptor", "service_id", field(services, EntryEnd, 2 * i + 1));
        row(grid, "service_descriptor", "service_type", field(services, EntryEnd, 2 * i + 2), kServiceTypes);
        if (!input)
            CurrentDescriptorText = stored;
    } else if (level == 5 && parent == QLatin1String("user_descriptor") && inNit && !scramblerInput) {
        const QString id = node->Parent()->Parent()->Text().mid(20);
        const int slot = descriptorSlot(2, id);
        const QString display = input ? GetInputTsPrivateDescriptor(s, slot, node->Index() + 1)
                                      : GetTsPrivateDescriptor(s, slot, node->Index() + 1);
        if (display.isEmpty())
            throw EConvertError(display);
        userDefineRows(grid, field(display, SlotEnd, 1), field(display, SlotEnd, 2), field(display, SlotEnd, 3));
        if (!input)
            CurrentDescriptorText = storedForm(display, false);
    } else if (level == 3 && parent == QLatin1String("network_descriptor") &&
               text.startsWith(QLatin1String("user_descriptor")) && inNit) {
        // Its number among the section's user descriptors, whatever order
        // the names and logical channels stand in.
        int n = 1;
        for (TTreeNode* sib = node->getPrevSibling(); sib; sib = sib->getPrevSibling())
            n += sib->Text().startsWith(QLatin1String("user_descriptor:")) ? 1 : 0;
        const QString display = GetNetUserDescriptorText(input ? 0 : 1, s, n);
        userDefineRows(grid, field(display, SlotEnd, 1), field(display, SlotEnd, 2), field(display, SlotEnd, 3));
        if (!input)
            CurrentDescriptorText = storedForm(display, true);
    }
}

void NitEditors::ShowUserDescriptorRows(TVerticalGrid* grid, bool network) {
    grid->ClearRows();
    const QChar sep = network ? QLatin1Char(',') : QLatin1Char('.');
    const QChar byteSep = network ? QLatin1Char('.') : QLatin1Char('-');
    QString tag, bytes;
    const QString length = field(CurrentDescriptorText, sep, 2);
    try {
        tag = nittree::TagHex(field(CurrentDescriptorText, sep, 1));
        const int l = DecimalValue(length);
        const QString stored = field(CurrentDescriptorText, sep, 3);
        QStringList items;
        for (int i = 1; i <= l; ++i)
            items << field(stored, byteSep, i);
        bytes = items.join(QLatin1Char('-'));
    } catch (const EConvertError&) {
        return;
    }
    userDefineRows(grid, tag, length, bytes);
}

void NitEditors::ShowNetworkUserDescriptorRowsQam4() { ShowUserDescriptorRows(cxVerticalGrid7, true); }
void NitEditors::ShowNetworkUserDescriptorRowsDvbt() { ShowUserDescriptorRows(cxVerticalGrid9, true); }
void NitEditors::ShowNetworkUserDescriptorRowsEncoderMux() { ShowUserDescriptorRows(cxVerticalGrid5, true); }
void NitEditors::ShowTsUserDescriptorRowsQam4() { ShowUserDescriptorRows(cxVerticalGrid7, false); }
void NitEditors::ShowTsUserDescriptorRowsDvbt() { ShowUserDescriptorRows(cxVerticalGrid9, false); }
void NitEditors::ShowTsUserDescriptorRowsEncoderMux() { ShowUserDescriptorRows(cxVerticalGrid5, false); }

// ----- Editing ----------------------------------------------------------------------------

namespace {

constexpr int kRefused = 100;
const QString kOnidPrefix = QStringLiteral("original_network_id:");

bool matches(const QString& text, const QString& pattern) {
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}
// Digits only, at most max.
bool decimalUpTo(const QString& text, qint64 max) {
    return matches(text, QStringLiteral("[0-9]{1,10}")) && text.toLongLong() <= max;
}
bool hexDigits(const QString& text, int most) {
    return matches(text, QStringLiteral("[0-9A-Fa-f]{1,%1}").arg(most));
}
// "211.125": up to `whole` digits, then "." and up to `fraction` more.
bool decimalForm(const QString& text, int whole, int fraction) {
    return matches(text, QStringLiteral("[0-9]{1,%1}(\\.[0-9]{1,%2})?").arg(whole).arg(fraction));
}
// A delivery value in the form its key stores.
bool deliveryValueFits(const QString& key, const QString& value) {
    if (key == QLatin1String("qam_rf"))
        return decimalForm(value, 4, 4);
    if (key == QLatin1String("qam_symbol_rate") || key == QLatin1String("qpsk_symbol_rate"))
        return decimalForm(value, 3, 4);
    if (key == QLatin1String("qpsk_rf"))
        return decimalForm(value, 3, 5);
    if (key == QLatin1String("qpsk_oribital_position"))
        return decimalForm(value, 3, 1);
    if (key == QLatin1String("cofdm_rf"))
        return decimalUpTo(value, 0xFFFFFFFFLL);
    return EnumerationValue(key, value).has_value();
}
QString byteHex(int v) {
    return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

bool NitEditors::WriteAll(const QList<std::pair<QString, QString>>& writes) {
    for (const auto& [key, value] : writes)
        if (value.size() > MaxValueLength)
            return false;
    for (const auto& [key, value] : writes)
        WriteValue(key, value);
    return true;
}

int NitEditors::EditNitNodeQam4(const QString& oldValue) { return EditNitNode(GridPage::Qam4, oldValue); }
int NitEditors::EditNitNodeDvbt(const QString& oldValue) { return EditNitNode(GridPage::Dvbt, oldValue); }
int NitEditors::EditNitNodeEncoderMux(const QString& oldValue) { return EditNitNode(GridPage::EncoderMux, oldValue); }

int NitEditors::EditNitNode(GridPage page, const QString& oldValue) {
    NetworkDescriptorRowsChanged = 0;
    TsDescriptorRowsChanged = 0;
    const bool single = page == GridPage::SingleMux;
    plat::TTreeView* tree = page == GridPage::Qam4              ? TreeView12
                            : page == GridPage::Dvbt            ? tv2
                            : page == GridPage::ScramblerOutput ? ScramblerOutputTree()
                            : single                            ? SingleMuxOutputTree()
                                                                : TreeView10;
    TTreeNode* node = tree->Selected();
    const int offset = GridLevelOffset(page);
    if (!node || node->Level() <= offset || frm.SelectedNodeText().isEmpty())
        return kRefused;
    const int s = page == GridPage::Qam4 ? topOf(node)->Index() + 1 : 1;
    if (page == GridPage::EncoderMux || page == GridPage::ScramblerOutput || single) {
        // Its edits address section 1: the values of another section node
        // are not theirs to change.
        TTreeNode* section = node;
        while (section->Level() > 1 + offset)
            section = section->Parent();
        if (section->Level() == 1 + offset && section->Text() != QLatin1String("section:0"))
            return kRefused;
        TTreeNode* branch = section;
        while (branch->Level() > offset)
            branch = branch->Parent();
        if (!branch->Text().startsWith(QLatin1String("NIT")))
            return kRefused;
    }
    const QString value = EditedRowValue;
    // No value may carry the separators of the stored lists.
    if (value.contains(QLatin1Char('\\')) || value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('|')))
        return Invalid();
    const QString text = node->Text();
    const QString parent = node->Parent() ? node->Parent()->Text() : QString();
    const int level = node->Level() - offset;
    auto withSlot = [&](const QString& key, int slot, const QString& item) -> std::optional<QString> {
        const QString stored = ReadValue(key);
        const auto section = ReplaceSlot(Section(stored, s), slot, item, DescriptorSlots);
        if (!section)
            return std::nullopt;
        return WithSection(stored, s, *section);
    };
    // The value into the stream's slot of each written list, the slot found
    // in its id list; every list or none.
    auto writeAtStream = [&](std::initializer_list<std::pair<const char*, const char*>> lists, const QString& id) {
        QList<std::pair<QString, QString>> writes;
        for (const auto& [idKey, key] : lists) {
            const int slot = MatchingSlot(Section(ReadValue(QLatin1String(idKey)), s), id);
            if (slot == 0)
                continue;
            const auto v = withSlot(QLatin1String(key), slot, value);
            if (!v)
                return false;
            writes.append({QLatin1String(key), *v});
        }
        return WriteAll(writes);
    };

    if (EditedRowCategory == QLatin1String("transport_descriptor") && text.startsWith(kTsPrefix)) {
        if (node->Count() == 1)
            return kRefused;
        // The scrambling multiplexer's grid refuses a text that is no
        // number without a word, as its other rows do.
        if (page == GridPage::ScramblerOutput && MuxPrograms::IsNotDecimalText(value))
            return kRefused;
        if (!decimalUpTo(value, 65535))
            return Invalid();
        for (const char* key : {"qam_ts_id", "qpsk_ts_id", "cofdm_ts_id", "service_list_ts_id", "private_des_ts_id"})
            if (MatchingSlot(Section(ReadValue(QLatin1String(key)), s), value)) {
                frm.Say(QStringLiteral("Repeat,please set other value!"), QStringLiteral("重复！请设置其它值！"));
                return kRefused;
            }
        if (!writeAtStream({{"qam_ts_id", "qam_ts_id"},
                            {"qpsk_ts_id", "qpsk_ts_id"},
                            {"service_list_ts_id", "service_list_ts_id"},
                            {"private_des_ts_id", "private_des_ts_id"},
                            {"cofdm_ts_id", "cofdm_ts_id"}},
                           oldValue))
            return kRefused;
        node->SetText(kTsPrefix + value);
        return 0;
    }
    if (EditedRowCategory == QLatin1String("transport_descriptor") && text.startsWith(kOnidPrefix)) {
        if (node->Parent()->Count() == 1)
            return kRefused;
        if (!hexDigits(value, 4))
            return Invalid();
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
        if (!hexDigits(value, 4))
            return Invalid();
        if (!WriteAll({{QStringLiteral("net_id"), WithSection(ReadValue(QStringLiteral("net_id")), s, value)}}))
            return kRefused;
        node->SetText(QStringLiteral("network_id:") + value);
        return 0;
    }
    if (level == 3 && text.startsWith(QLatin1String("network_name:"))) {
        const QByteArray bytes = plat::toCp936(value);
        if (bytes.size() > 255)
            return Invalid();
        const QString descriptors = NetworkDescriptorText(64, bytes) + EntryEnd + GetNetUserDescriptors(s);
        if (!WriteAll({{QStringLiteral("net_name"), WithSection(ReadValue(QStringLiteral("net_name")), s, descriptors)}}))
            return kRefused;
        node->SetText(QStringLiteral("network_name:") + value);
        return 0;
    }
    if (level == 4 && (EditedRowCategory == QLatin1String("DVB-C") || EditedRowCategory == QLatin1String("DVB-S") ||
                       EditedRowCategory == QLatin1String("DVB-T"))) {
        const std::vector<RowSpec>& rows = deliveryRows(EditedRowCategory);
        if (EditedRowIndex < 0 || EditedRowIndex >= int(rows.size()))
            return kRefused;
        const QString key = QLatin1String(rows[EditedRowIndex].key);
        // The hierarchy has one value the devices take.
        if (key == QLatin1String("cofdm_hierarchy"))
            return kRefused;
        const int kind = EditedRowCategory == QLatin1String("DVB-C") ? 1 : EditedRowCategory == QLatin1String("DVB-S") ? 2 : 5;
        const int p = FindTsIdPositionInSection(kind, parent.mid(kTsPrefix.size()), s);
        if (p == 100)
            return kRefused;
        if (!deliveryValueFits(key, value))
            return Invalid();
        const auto v = withSlot(key, p, value);
        if (!v || !WriteAll({{key, *v}}))
            return kRefused;
        return 0;
    }
    if (level == 3 && parent == QLatin1String("network_descriptor") && text.startsWith(QLatin1String("user_descriptor:"))) {
        NetworkDescriptorRowsChanged = 1;
        return EditUserDescriptor(node, s, true);
    }
    if (level == 4 && parent == QLatin1String("logical_channel_descriptor") &&
        EditedRowCategory == QLatin1String("logical_channel_descriptor")) {
        const int i = EditedRowIndex + 1;
        const bool fits = i == 1 ? decimalUpTo(value, 65535) : i == 2 ? (value == "0" || value == "1") : decimalUpTo(value, 1023);
        if (!fits)
            return Invalid();
        const int n = node->Index() + 1;
        const bool done = page == GridPage::Qam4   ? SetLcnFieldQam4(n, i, value, s)
                          : page == GridPage::Dvbt ? SetLcnFieldDvbt(n, i, value, s)
                          : single                 ? SetLcnFieldSingleMux(n, i, value)
                                                   : SetLcnFieldEncoderMux(n, i, value);
        return done ? 0 : kRefused;
    }
    if (level == 5 && EditedRowCategory == QLatin1String("service_descriptor"))
        return EditService(node, s);
    if (level == 5 && EditedRowCategory == QLatin1String("user_define") && parent == QLatin1String("user_descriptor")) {
        TsDescriptorRowsChanged = 1;
        return EditUserDescriptor(node, s, false);
    }
    return 0;
}

int NitEditors::Invalid() {
    frm.Say(QStringLiteral("Invalid value, please set other value!"), QStringLiteral("无效的值！请设置其它值！"));
    return kRefused;
}

int NitEditors::EditService(TTreeNode* node, int s) {
    // The slot as stored, not as last shown: a second edit keeps the first.
    const QString id = node->Parent()->Parent()->Text().mid(kTsPrefix.size());
    const int slot = FindTsDescriptorSlotInSection(1, id, s);
    const QString stored = SectionSlot(ReadValue(QStringLiteral("service_list")), s, slot);
    if (CurrentDescriptorText.isEmpty() || slot == 0 || slot == 1000 || stored.isEmpty())
        return kRefused;
    const QString value = EditedRowValue;
    const int j = node->Index();
    QStringList bytes = field(stored, QLatin1Char('.'), 3).split(QLatin1Char('-'));
    // Every stored byte is written back, a last incomplete service's too.
    const int length = std::min(DecimalValue(field(stored, QLatin1Char('.'), 2)), 255);
    while (bytes.size() < length)
        bytes << QStringLiteral("00");
    if (3 * j + 2 >= length)
        return kRefused;
    if (EditedRowIndex == 0) {
        if (!decimalUpTo(value, 65535))
            return Invalid();
        bytes[3 * j] = byteHex(value.toInt() >> 8);
        bytes[3 * j + 1] = byteHex(value.toInt());
    } else {
        const int code = int(kServiceTypes.indexOf(value)) + 1; // 0 for any other text
        bytes[3 * j + 2] = byteHex(code);
    }
    QString t = field(stored, QLatin1Char('.'), 1) + QLatin1Char('.') + field(stored, QLatin1Char('.'), 2) + QLatin1Char('.');
    for (int i = 0; i < length; ++i)
        t += bytes[i] + QLatin1Char('-');
    t += QLatin1Char('.');
    if (!SetServiceListSlot(t, s, slot))
        return kRefused;
    CurrentDescriptorText = t;
    const int serviceId = int(SettingsStore::HexToInt(bytes[3 * j])) * 256 + int(SettingsStore::HexToInt(bytes[3 * j + 1]));
    node->SetText(QStringLiteral("service_id:%1->%2").arg(serviceId).arg(nittree::ServiceTypeName(int(SettingsStore::HexToInt(bytes[3 * j + 2])))));
    return 0;
}

int NitEditors::EditUserDescriptor(TTreeNode* node, int s, bool network) {
    if (CurrentDescriptorText.isEmpty())
        return kRefused;
    const QChar sep = network ? QLatin1Char(',') : QLatin1Char('.');
    const QChar byteEnd = network ? QLatin1Char('.') : QLatin1Char('-');
    const QString value = EditedRowValue;
    QString next;
    if (EditedRowIndex == 0) {
        if (!hexDigits(value, 2))
            return Invalid();
        next = QString::number(SettingsStore::HexToInt(value)) + sep + field(CurrentDescriptorText, sep, 2) + sep +
               field(CurrentDescriptorText, sep, 3) + sep;
    } else if (EditedRowIndex == 2) {
        const int c = CountDashHexBytes(value);
        if (c == 0) {
            frm.Say(QStringLiteral("Format:00-00"), QStringLiteral("格式为：00-00"));
            return 0;
        }
        if (c > 255)
            return Invalid();
        next = field(CurrentDescriptorText, sep, 1) + sep + QString::number(c) + sep;
        for (int k = 1; k <= c; ++k)
            next += field(value, QLatin1Char('-'), k) + byteEnd;
        next += sep;
    } else {
        return 0; // the length follows the bytes
    }
    bool stored = false;
    if (network) {
        int n = 1;
        for (TTreeNode* sib = node->getPrevSibling(); sib; sib = sib->getPrevSibling())
            n += sib->Text().startsWith(QLatin1String("user_descriptor:")) ? 1 : 0;
        stored = SetNetworkUserDescriptor(next, s, n);
    } else {
        const QString id = node->Parent()->Parent()->Text().mid(kTsPrefix.size());
        stored = SetTsPrivateDescriptor(next, s, FindTsDescriptorSlotInSection(2, id, s), node->Index() + 1);
    }
    if (!stored)
        return kRefused;
    CurrentDescriptorText = next;
    if (EditedRowIndex == 0)
        node->SetText((network ? QStringLiteral("user_descriptor:0X") : QStringLiteral("tag:0X")) +
                      nittree::TagHex(field(next, sep, 1)));
    return 0;
}

// ----- Logical channel fields -----

bool NitEditors::SetLcnField(int n, int i, const QString& text, int s, bool firstSectionForm, plat::TTreeView* tree) {
    const QString key = QStringLiteral("net_lcn_des");
    const QString stored = ReadValue(key);
    QStringList entries = Entries(Section(stored, s));
    if (n < 1 || n > entries.size() || i < 1 || i > 3 || text.contains(SlotEnd) || text.contains(EntryEnd) ||
        text.contains(SectionEnd))
        return false;
    QStringList items;
    for (int k = 1; k <= 3; ++k)
        items << (k == i ? text : field(entries[n - 1], SlotEnd, k));
    entries[n - 1] = JoinSlots(items);
    const QString section = JoinEntries(entries);
    if (!WriteAll({{key, firstSectionForm ? AsFirstSection(section) : WithSection(stored, s, section)}}))
        return false;
    if (i == 1 && tree && tree->Selected())
        tree->Selected()->SetText(QStringLiteral("service_id:") + text);
    return true;
}

bool NitEditors::SetLcnFieldQam4(int n, int i, const QString& text, int s) { return SetLcnField(n, i, text, s, false, TreeView12); }
bool NitEditors::SetLcnFieldDvbt(int n, int i, const QString& text, int s) { return SetLcnField(n, i, text, s, false, tv2); }
bool NitEditors::SetLcnFieldEncoderMux(int n, int i, const QString& text) { return SetLcnField(n, i, text, 1, true, TreeView10); }
bool NitEditors::SetLcnFieldSingleMux(int n, int i, const QString& text) {
    return SetLcnField(n, i, text, 1, true, SingleMuxOutputTree());
}

// ----- The output grids' events -----

void NitEditors::OutputGridEditingSingleMux(const std::optional<QString>& oldValue) { GridEditing(oldValue); }

void NitEditors::OutputGridEditedSingleMux(TGridRow* row, const QString& category, int index,
                                           const std::optional<QString>& value) {
    GridEdited(GridPage::SingleMux, row, category, index, value);
}

void NitEditors::GridEditing(const std::optional<QString>& oldValue) {
    EditingOldValue = oldValue.value_or(QString());
}

void NitEditors::GridEdited(GridPage page, TGridRow* row, const QString& category, int index,
                            const std::optional<QString>& value) {
    EditedRowCategory = category;
    EditedRowIndex = index;
    if (!value) {
        row->SetValue(EditingOldValue);
        return;
    }
    if (*value == EditingOldValue)
        return;
    EditedRowValue = *value;
    int result = kRefused;
    try {
        if (page == GridPage::ScramblerOutput)
            result = frm.mux().ApplyScramblerOutputGridEdit(EditingOldValue) ? kRefused : 0;
        else
            result = EditNitNode(page, EditingOldValue);
    } catch (const EConvertError&) {
        result = kRefused;
    }
    if (result != 0)
        row->SetValue(EditingOldValue);
    TVerticalGrid* grid = GridOf(page);
    if (NetworkDescriptorRowsChanged)
        ShowUserDescriptorRows(grid, true);
    if (TsDescriptorRowsChanged)
        ShowUserDescriptorRows(grid, false);
}
