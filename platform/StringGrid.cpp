/*
 * Shows and edits a table of texts whose per-cell rules come from callbacks set on the grid. The
 * nested delegate paints cells and creates editors, asking the grid's CellColor, CellAlignment,
 * CanEditCell and PickList, which answer from the callback or a default. Keys typed into an editor
 * pass the delegate's event filter first, and tool tips are answered in viewportEvent. Callers
 * address cells column first while Qt takes the row first, so the pair is swapped where the two
 * meet.
 */
#include "platform/StringGrid.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace plat {

// Cell colours and the cell editor go through the grid's events.
class TStringGrid::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(TStringGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QColor colour = m_grid->CellColor(index.column(), index.row());
        // Filled before the base class paints, so text and selection land on top. A cell left at
        // the base colour is not filled and keeps the background the view gives it.
        if (colour.isValid() && colour != m_grid->palette().color(QPalette::Base))
            painter->fillRect(option.rect, colour);
        QStyleOptionViewItem o = option;
        if (const Qt::Alignment a = m_grid->CellAlignment(index.column(), index.row()))
            o.displayAlignment = a;
        QStyledItemDelegate::paint(painter, o, index);
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        if (!m_grid->CanEditCell(index.column(), index.row()))
            return nullptr;
        const QStringList items = m_grid->PickList(index.column(), index.row());
        if (!items.isEmpty()) {
            // The cell's text goes in and comes back through currentText.
            auto* list = new QComboBox(parent);
            list->addItems(items);
            return list;
        }
        auto* edit = new QLineEdit(parent);
        // Read when the editor opens, so a later change counts from the next edit. Drop-down lists
        // and SetCells are not limited by it.
        if (m_grid->MaxEditLength > 0)
            edit->setMaxLength(m_grid->MaxEditLength);
        edit->installEventFilter(const_cast<Delegate*>(this));
        return edit;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && m_grid->OnCellKeyPress) {
            auto* e = static_cast<QKeyEvent*>(event);
            QChar ch;
            if (detail::typedChar(e, ch)) {
                const QChar typed = ch;
                detail::fire(m_grid->OnCellKeyPress, ch);
                // A handler that sets the character to null swallows the key.
                if (ch.isNull())
                    return true;
                if (ch != typed) {
                    // The substitute is sent to the editor as a key press of its own and passes
                    // this filter again, so the handler sees it too. If ',' becomes '.', the
                    // second pass gets '.', leaves it alone, and it goes on to the editor.
                    QKeyEvent other(e->type(), detail::keyForChar(ch, e->key()), e->modifiers(), QString(ch));
                    QCoreApplication::sendEvent(object, &other);
                    return true;
                }
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TStringGrid* m_grid;
};

TStringGrid::TStringGrid(int colCount, int rowCount, QWidget* parent) : TControl<QTableWidget>(rowCount, colCount, parent) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // A view does not own its delegate; the grid frees this one as its QObject parent.
    setItemDelegate(new Delegate(this));
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

QStringList TStringGrid::PickList(int col, int row) const {
    return OnGetPickList ? OnGetPickList(col, row) : QStringList();
}

// Hides QTableWidget::item(row, column), hence the qualified calls here. Gives null outside the
// grid even with make set, so SetCells(4, 1, "x") on a grid of 4 columns does nothing.
QTableWidgetItem* TStringGrid::item(int col, int row, bool make) {
    QTableWidgetItem* it = QTableWidget::item(row, col);
    if (!it && make && row >= 0 && row < rowCount() && col >= 0 && col < columnCount()) {
        it = new QTableWidgetItem;
        setItem(row, col, it);
    }
    return it;
}

void TStringGrid::SetRowCount(int rows) {
    setRowCount(qMax(0, rows));
}

QString TStringGrid::Cells(int col, int row) const {
    const QTableWidgetItem* it = QTableWidget::item(row, col);
    return it ? it->text() : QString();
}

void TStringGrid::SetCells(int col, int row, const QString& text) {
    if (QTableWidgetItem* it = item(col, row, true))
        it->setText(text);
}

// The callback is asked only about cells inside the grid and below the headers: with FixedRows at
// 1, row 0 is refused without a call.
bool TStringGrid::CanEditCell(int col, int row) const {
    if (row < FixedRows || row >= rowCount() || col < 0 || col >= columnCount())
        return false;
    return OnCanEditCell ? OnCanEditCell(col, row) : true;
}

QColor TStringGrid::CellColor(int col, int row) const {
    QColor colour = palette().color(row < FixedRows ? QPalette::Button : QPalette::Base);
    if (row >= FixedRows && OnGetCellColor)
        OnGetCellColor(col, row, colour);
    return colour;
}

// Unlike the colour callback, this one is also asked for header rows and then replaces their
// centring.
Qt::Alignment TStringGrid::CellAlignment(int col, int row) const {
    if (OnGetAlignment)
        return OnGetAlignment(col, row);
    return row < FixedRows ? Qt::Alignment(Qt::AlignCenter) : Qt::Alignment();
}

QString TStringGrid::CellHint(int col, int row) const {
    return OnGridHint ? OnGridHint(col, row) : QString();
}

bool TStringGrid::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QModelIndex index = indexAt(help->pos());
        const QString hint = index.isValid() ? CellHint(index.column(), index.row()) : QString();
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, viewport());
        // Handled even when there is no hint, so the base class does not put up a tool tip of its
        // own.
        return true;
    }
    return TControl<QTableWidget>::viewportEvent(e);
}

} // namespace plat
