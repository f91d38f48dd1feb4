// The delete commands of the output NIT trees: the selected node leaves the
// tree together with what it stands for in the stored NIT. Every value a
// deletion changes is written in one batch before the node goes; a node
// whose stored part cannot be found stays, and nothing is written.
#include "hubdesk/nit/NitEditor.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/SectionRecords.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <functional>
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/nit/NitKeys.h"
#include "hubdesk/nit/NitValues.h"

using namespace nitvalues;
using plat::TTreeNode;
using SectionReset = NitPageTable::SectionReset;

namespace {

const QString kTsPrefix = QStringLiteral("transport_stream_id:");
constexpr int kIdStart = 20;
constexpr int kNotFound = 100;
constexpr int kNoSlot = 1000;

// A write the stored value did not take: the deletion stops, nothing stays.
void require(bool written) {
    if (!written)
        throw NitEditors::CommandRefused{};
}

// 1 + the siblings before the node whose text begins the same way: which of
// its kind the node is.
int nthOfKind(TTreeNode* node, const QString& prefix) {
    int k = 1;
    for (TTreeNode* n = node->getPrevSibling(); n; n = n->getPrevSibling())
        if (n->Text().startsWith(prefix))
            ++k;
    return k;
}

// The transport stream id of the ancestor k levels up.
QString tsIdAbove(TTreeNode* node, int k) {
    for (; node && k > 0; --k)
        node = node->Parent();
    return node && node->Text().startsWith(kTsPrefix) ? node->Text().mid(kIdStart) : QString();
}

} // namespace

bool NitEditor::DeleteNitNode() {
    const NitPageControls c = Controls();
    plat::TTreeView* tree = c.tree;
    TTreeNode* node = tree->Selected();
    // A NIT that is a branch of its output tree stands below the top node.
    const int shift = t.shift;
    if (!node || node->Level() <= shift || !OnPageDevice())
        return false;
    const bool encoder = t.encoderRules;
    const bool firstSection = t.firstSection;
    plat::TVerticalGrid* grid = c.grid;
    TTreeNode* top = node;
    TTreeNode* section = node;
    while (top->Level() > shift) {
        section = top;
        top = top->Parent();
    }
    if (shift > 0 && !top->Text().startsWith(QLatin1String("NIT")))
        return false;
    const int s = SectionOf(top);
    const QString text = node->Text();
    const QString parent = node->Parent()->Text();
    const int level = node->Level() - shift;
    const int position = node->Index();

    // The node's going moves the selection while the tree still holds it:
    // the grid and menu are shown again for the node selected after it (the
    // scrambling multiplexer's caller does that itself).
    auto remove = [&] {
        tree->Items.Delete(node);
        if (c.showSelected)
            c.showSelected();
    };
    // The encoder multiplexer's values are those of section 1: a node of
    // another section node does not stand for them.
    if (encoder && section->Text() != QLatin1String("section:0")) {
        remove();
        return true;
    }
    auto descriptorSlot = [&](int kind, const QString& id) {
        return firstSection ? nit.FindTsDescriptorSlot(kind, id) : nit.FindTsDescriptorSlotInSection(kind, id, s);
    };
    auto found = [](int slot) { return slot != 0 && slot != kNoSlot; };
    // What the node stands for, as writes; none when it is of no kind.
    std::function<void()> writes;
    bool stays = false; // its stored part is missing: it keeps its place

    if (level == 4 && text == QLatin1String("service_list")) {
        const int p = descriptorSlot(1, tsIdAbove(node, 1));
        stays = !found(p);
        writes = [=, this] {
            require(nit.SetServiceListSlot(QString(), s, p));
            require(nit.ClearServiceListSlotIds(s, p));
        };
    } else if (level == 5 && parent == QLatin1String("service_list")) {
        // Rebuilt from the stored slot: the grid's copy may be another
        // stream's or older.
        const int p = descriptorSlot(1, tsIdAbove(node, 2));
        const QString stored = found(p) ? SectionSlot(nit.ReadValue(QStringLiteral("service_list")), s, p) : QString();
        const int length = stored.isEmpty() ? 0 : DecimalValue(SettingsStore::GetField(stored, QLatin1Char('.'), 2));
        const int services = length / 3;
        stays = position >= services;
        writes = [=, this] {
            if (services == 1) {
                require(nit.SetServiceListSlot(QString(), s, p));
                require(nit.ClearServiceListSlotIds(s, p));
                return;
            }
            const QString bytes = SettingsStore::GetField(stored, QLatin1Char('.'), 3);
            QString kept;
            for (int i = 0; i < services; ++i)
                if (i != position)
                    for (int b = 1; b <= 3; ++b)
                        kept += SettingsStore::GetField(bytes, QLatin1Char('-'), 3 * i + b) + QLatin1Char('-');
            require(nit.SetServiceListSlot(SettingsStore::GetField(stored, QLatin1Char('.'), 1) + QLatin1Char('.') +
                                           QString::number(length - 3) + QLatin1Char('.') + kept + QLatin1Char('.'),
                                       s, p));
        };
    } else if (level == 3 && parent == QLatin1String("network_descriptor") &&
               (text.startsWith(QLatin1String("network_name:")) || text.startsWith(QLatin1String("user_descriptor:")))) {
        // The k-th name node is the k-th name stored, the k-th user
        // descriptor node the k-th other descriptor, whatever their order.
        const bool name = text.startsWith(QLatin1String("network_name:"));
        const int k = nthOfKind(node, name ? QStringLiteral("network_name:") : QStringLiteral("user_descriptor:"));
        const QStringList entries = Entries(Section(nit.ReadValue(QStringLiteral("net_name")), s));
        int n = 0;
        int seen = 0;
        for (int i = 0; i < entries.size() && n == 0; ++i)
            if ((NetworkDescriptorTag(entries[i]) == NetworkNameTag) == name && ++seen == k)
                n = i + 1;
        stays = n == 0;
        writes = [=, this] { require(nit.DeleteNetworkDescriptor(s, n)); };
    } else if (level == 3 && text == QLatin1String("logical_channel_descriptor")) {
        writes = [=, this] {
            require(firstSection ? nit.WriteValue(QStringLiteral("net_lcn_des"), EmptySections(4)) : nit.ClearLcnSection(s));
        };
    } else if (level == 4 && parent == QLatin1String("logical_channel_descriptor")) {
        writes = [=, this] {
            require(firstSection ? nit.DeleteLcnEntry(position + 1) : nit.DeleteLcnEntryInSection(position + 1, s));
        };
    } else if (level == 4 && text == QLatin1String("user_descriptor")) {
        const int p = descriptorSlot(2, tsIdAbove(node, 1));
        stays = !found(p);
        writes = [=, this] {
            require(frm.store.SetDeviceField(66, s, QString(), p));
            require(nit.ClearPrivateDesSlotIds(s, p));
        };
    } else if (level == 5 && parent == QLatin1String("user_descriptor")) {
        const int p = descriptorSlot(2, tsIdAbove(node, 2));
        stays = !found(p) ||
                position >= Entries(SectionSlot(nit.ReadValue(QStringLiteral("private_des")), s, p)).size();
        writes = [=, this] { require(nit.SetTsPrivateDescriptor(QString(), s, p, position + 1)); };
    } else if (level == 3 && text.startsWith(kTsPrefix)) {
        // A stream without children was never stored.
        const QString id = text.mid(kIdStart);
        if (node->HasChildren())
            writes = [=, this] {
                for (int kind : {1, 2, 5}) {
                    const int q = firstSection ? nit.FindTsIdPosition(kind, id) : nit.FindTsIdPositionInSection(kind, id, s);
                    if (q != kNotFound)
                        require(firstSection ? nit.DeleteDeliveryTsEntry(kind, q)
                                             : nit.DeleteDeliveryTsEntryInSection(kind, q, s));
                }
                for (int kind : {1, 2}) {
                    const int q = firstSection ? nit.TsDescriptorSlotOrCount(kind, id)
                                               : nit.TsDescriptorSlotOrCountInSection(kind, id, s);
                    if (q != kNotFound)
                        firstSection ? nit.DeleteTsSlot(kind, q) : nit.DeleteTsSlotInSection(kind, q, s);
                }
            };
        else
            writes = [] {};
    } else if (level == 1 && text == QLatin1String(t.sectionText) && t.sectionReset == SectionReset::ChannelNit) {
        writes = [=, this] { nit.ResetChannelNit(s); };
    } else if (level == 1 && text == QLatin1String(t.sectionText) && t.sectionReset == SectionReset::OneSection) {
        writes = [this] { nit.ResetNitSettingsOneSection(); };
    } else if (level == 1 && text == QLatin1String(t.sectionText) && firstSection) {
        writes = [this] {
            for (const QString& key : nitkeys::OutputNetwork())
                require(nit.WriteValue(key, EmptySections(4)));
            const QStringList lists = nitkeys::OutputLists();
            for (const QString& key : lists)
                require(nit.WriteValue(key, EmptyListFirstSection(nitkeys::DescriptorLists().contains(key) ? DescriptorSlots
                                                                                                      : DeliverySlots)));
        };
    }

    if (!writes) {
        // A node of no kind: the encoder multiplexer lets it go.
        if (encoder)
            remove();
        return encoder;
    }
    if (stays || !nit.RunWrites(writes))
        return false;
    if (level == 5)
        grid->ClearRows();
    remove();
    if (level == 1 && t.deleteResetsTsCounter)
        TsCounter(s) = 0;
    return true;
}
