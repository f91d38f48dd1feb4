/*
 * Stores two kinds on every tree node it handles, one for the page it opens and one for what its
 * own text names, and answers queries from them. Two model signals drive this: inserted rows and
 * changed text both lead to keep, which works the kinds out from the node's and its parent's text.
 * KeepWithNodes only connects the signals, so it has to run before the tree is filled; nodes
 * already there stay without kinds until they change.
 */
#include "hubdesk/mainwin/NodeKinds.h"
#include "hubdesk/mainwin/DeviceKinds.h"
#include "platform/TreeView.h"

#include <QAbstractItemModel>

namespace {

// Beside the node's text and data, out of the toolkit's way.
constexpr int PageKindRole = Qt::UserRole + 0x4b0;
constexpr int NamedKindRole = PageKindRole + 1;

DeviceKind read(const plat::TTreeNode* node, int role) {
    if (!node)
        return DeviceKind::None;
    const QVariant v = node->data(0, role);
    // An unset role must be caught here, as toInt() would turn it into 0 and so into whichever
    // kind has that value.
    return v.isValid() ? static_cast<DeviceKind>(v.toInt()) : DeviceKind::None;
}

void put(plat::TTreeNode* node, int role, DeviceKind kind) {
    // Writes only a changed value, which spares the model a change signal for each node that keeps
    // its kind.
    const QVariant v(static_cast<int>(kind));
    if (node->data(0, role) != v)
        node->setData(0, role, v);
}

DeviceKind namedBy(const QString& text) {
    return text == kinds::SevenChannelDemod ? DeviceKind::QpskDemodulator7 : devkind::OfKindName(text);
}

// The node's kinds from its own and its parent's text; its children's kinds
// follow its text, so they are kept again too.
void keep(plat::TTreeNode* node, int depth) {
    const plat::TTreeNode* parent = node->Parent();
    const QString parentText = parent ? parent->Text() : QString();
    // OfNode is asked first; the seven-channel name is only a fallback for a parent text it gives
    // None for.
    DeviceKind page = devkind::OfNode(parentText, node->Text());
    if (page == DeviceKind::None && parentText == kinds::SevenChannelDemod)
        page = DeviceKind::QpskDemodulator7;
    put(node, PageKindRole, page);
    put(node, NamedKindRole, namedBy(node->Text()));
    if (depth > 0)
        for (int i = 0; i < node->Count(); ++i)
            keep(node->Item(i), depth - 1);
}

constexpr int WholeSubtree = 1 << 20;

} // namespace

namespace devkind {

void KeepWithNodes(plat::TTreeView* tree) {
    QAbstractItemModel* model = tree->model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, tree,
                     [tree](const QModelIndex& parent, int first, int last) {
                         // The signal names only the top rows of an inserted branch, so keep has
                         // to go down through the whole subtree.
                         for (int row = first; row <= last; ++row)
                             if (plat::TTreeNode* n = tree->nodeFromIndex(tree->model()->index(row, 0, parent)))
                                 keep(n, WholeSubtree);
                     });
    QObject::connect(model, &QAbstractItemModel::dataChanged, tree,
                     [tree](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                         // Lets text changes through and stops the signals that put's own writes
                         // cause, which would otherwise start keep again. An empty role list means
                         // anything may have changed, so it counts as text.
                         if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole) && !roles.contains(Qt::EditRole))
                             return;
                         for (int row = from.row(); row <= to.row(); ++row)
                             if (plat::TTreeNode* n = tree->nodeFromIndex(from.siblingAtRow(row)))
                                 keep(n, 1);
                     });
}

DeviceKind Of(const plat::TTreeNode* node) {
    return read(node, PageKindRole);
}

DeviceKind Named(const plat::TTreeNode* node) {
    return read(node, NamedKindRole);
}

DeviceKind OfDevice(const plat::TTreeView* tree, const QString& name) {
    // Devices sit at level 2 under their kind node, so the answer is the parent's named kind. If
    // two devices share a name, the first in the order of Items decides.
    for (plat::TTreeNode* n : tree->Items)
        if (n->Level() == 2 && n->Text() == name)
            return Named(n->Parent());
    return DeviceKind::None;
}

} // namespace devkind
