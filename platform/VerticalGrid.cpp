/*
 * Shows rows of caption and value in a two-column tree and lets the user edit the value column
 * through a delegate. An edit passes through the delegate in steps: createEditor asks OnEditing,
 * setEditorData fills the editor, and setModelData stores the value in the row and notes it in
 * m_pending. The grid's closeEditor then picks up m_pending and calls OnEdited, so an edit closed
 * without a commit reports nothing. While that handler runs, ClearRows only sets rows aside in
 * m_doomed, and they are deleted when the outermost report returns.
 */
#include "platform/VerticalGrid.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>

namespace plat {

// Null and empty text look the same on screen, so m_null tells them apart: after
// SetValue(QString("")) this returns an empty string, after SetValue(std::nullopt) no value.
std::optional<QString> TGridRow::Value() const {
    return m_null ? std::nullopt : std::optional<QString>(text(1));
}

void TGridRow::SetValue(const std::optional<QString>& value) {
    m_null = !value.has_value();
    setText(1, value.value_or(QString()));
}

// A row without a parent must already be in a grid, because its position is then looked up through
// treeWidget().
int TGridRow::Index() const {
    return parent() ? parent()->indexOfChild(const_cast<TGridRow*>(this))
                    : treeWidget()->indexOfTopLevelItem(const_cast<TGridRow*>(this));
}

class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(TVerticalGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        TGridRow* row = rowAt(index);
        // Item flags cover the whole row, so the column test is what keeps the caption from being
        // edited.
        if (!row || index.column() != 1 || row->ReadOnly())
            return nullptr;
        // Asked before the editor kind and the items are read, so a handler can still change both
        // for this edit.
        if (m_grid->OnEditing)
            m_grid->OnEditing(row, row->Value());
        if (!row->IsList())
            return new QLineEdit(parent);
        auto* combo = new QComboBox(parent);
        combo->addItems(row->Items());
        // A pick ends the edit.
        QObject::connect(combo, &QComboBox::activated, combo, [this, combo] {
            // createEditor is const but emitting these signals is not, hence the cast. Commit has
            // to come before close, as closeEditor reports only what setModelData has stored.
            auto* self = const_cast<GridDelegate*>(this);
            emit self->commitData(combo);
            emit self->closeEditor(combo);
        });
        return combo;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const QString value = index.data().toString();
        // A value missing from the list gives index -1: the box opens with nothing chosen, and
        // setModelData leaves the row's value alone unless the user picks an item.
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            combo->setCurrentIndex(combo->findText(value));
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText(value);
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        TGridRow* row = rowAt(index);
        if (!row)
            return;
        QString text;
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            if (combo->currentIndex() < 0)
                return; // nothing picked
            text = combo->currentText();
        } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            text = edit->text();
        }
        // Text emptied by the user counts as null, unlike an empty string set from code.
        const std::optional<QString> value = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        row->SetValue(value);
        // Only noted here and reported from closeEditor, since a handler that rebuilds the grid
        // must not run while the commit is still using the row.
        m_grid->m_pending = TVerticalGrid::PendingEdit{row, value};
    }

private:
    TGridRow* rowAt(const QModelIndex& index) const {
        return static_cast<TGridRow*>(m_grid->itemFromIndex(index.siblingAtColumn(0)));
    }
    TVerticalGrid* m_grid;
};

TVerticalGrid::TVerticalGrid(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(2);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setItemDelegate(new GridDelegate(this));
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(true);
}

TVerticalGrid::~TVerticalGrid() {
    // Rows set aside are no longer in the tree, so the base class would not delete them.
    for (QTreeWidgetItem* item : m_doomed)
        delete item;
}

void TVerticalGrid::ClearRows() {
    // Inside a report the edited row may be among them: freed afterwards.
    while (topLevelItemCount() > 0) {
        // Taking a top-level row takes its whole subtree along, and deleting it frees the children
        // too.
        QTreeWidgetItem* item = takeTopLevelItem(0);
        if (m_dispatching)
            m_doomed.push_back(item);
        else
            delete item;
    }
}

TGridRow* TVerticalGrid::AddCategory(const QString& caption) {
    auto* row = new TGridRow;
    row->m_category = true;
    row->SetCaption(caption);
    QFont f = font();
    f.setBold(true);
    row->setFont(0, f);
    row->setFirstColumnSpanned(false);
    addTopLevelItem(row);
    // Expanding works only once the row is in a tree, so it follows the insertion.
    row->setExpanded(true);
    return row;
}

// The match is exact and includes case. Of several rows with the same caption only the first in
// display order can be found.
TGridRow* TVerticalGrid::FindRow(const QString& caption) const {
    for (TGridRow* row : Rows())
        if (row->Caption() == caption)
            return row;
    return nullptr;
}

TGridRow* TVerticalGrid::AddEditorRow(const QString& parentCaption, const QString& caption) {
    TGridRow* parent = FindRow(parentCaption);
    if (!parent)
        return nullptr;
    auto* row = new TGridRow;
    row->SetCaption(caption);
    // Tree items are not editable by default; without this flag the view would never ask the
    // delegate for an editor.
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    parent->addChild(row);
    parent->setExpanded(true);
    return row;
}

// Goes depth first, collapsed rows included: category A with child B, then category C, gives A, B,
// C. The cast relies on every item in the tree being a TGridRow.
std::vector<TGridRow*> TVerticalGrid::Rows() const {
    std::vector<TGridRow*> out;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        out.push_back(static_cast<TGridRow*>(item));
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < topLevelItemCount(); ++i)
        walk(topLevelItem(i));
    return out;
}

void TVerticalGrid::EditRow(TGridRow* row) {
    setCurrentItem(row, 1);
    editItem(row, 1);
}

void TVerticalGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTreeWidget::closeEditor(editor, hint);
    if (!m_pending)
        return;
    // Copied and cleared before the handler runs, so that an editor closing during the report does
    // not send the same edit twice.
    const PendingEdit edit = *m_pending;
    m_pending.reset();
    ++m_dispatching;
    if (OnEdited) {
        TGridRow* parent = edit.row->ParentRow();
        OnEdited(edit.row, parent ? parent->Caption() : QString(), edit.row->Index(), edit.value);
    }
    --m_dispatching;
    // Reports can nest when a handler causes another edit to end. Only the outermost one frees the
    // rows, because an outer handler may still hold one of them.
    if (m_dispatching == 0) {
        for (QTreeWidgetItem* item : m_doomed)
            delete item;
        m_doomed.clear();
    }
}

} // namespace plat
