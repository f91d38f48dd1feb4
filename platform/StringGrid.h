#pragma once
// A grid of texts addressed (column, row) as the original toolkit's string
// grid: the first FixedRows rows are headers (shown centred, never edited),
// the rest hold cells the user edits in place. A window gives the per-cell
// rules as events: whether a cell may be edited, the characters it takes,
// its colour and its hint.
#include "platform/Controls.h"

#include <QColor>
#include <QTableWidget>

#include <functional>

namespace plat {

class TStringGrid : public TControl<QTableWidget> {
public:
    TStringGrid(int colCount, int rowCount, QWidget* parent = nullptr);

    int FixedRows = 1;
    // Characters an edited cell takes at most; 0 for no limit.
    int MaxEditLength = 0;

    // May the user edit this cell? Unset: every cell below the headers.
    std::function<bool(int col, int row)> OnCanEditCell;
    // The colour a cell is painted in; `colour` comes in as the base colour.
    std::function<void(int col, int row, QColor& colour)> OnGetCellColor;
    // The hint shown over a cell; "" for none.
    std::function<QString(int col, int row)> OnGridHint;
    // Characters typed into a cell editor, as OnKeyPress of an edit.
    TKeyPressEvent OnCellKeyPress;
    // The items of a cell edited as a drop-down list; none: a text editor.
    std::function<QStringList(int col, int row)> OnGetPickList;
    // How a cell's text is aligned; unset: the headers centred, the other
    // cells as the style draws them.
    std::function<Qt::Alignment(int col, int row)> OnGetAlignment;

    int ColCount() const { return columnCount(); }
    int RowCount() const { return rowCount(); }
    // New rows are empty; rows cut off go with their texts.
    void SetRowCount(int rows);
    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);
    // The current cell.
    int Row() const { return currentRow(); }
    int Col() const { return currentColumn(); }
    void SetRow(int row) { setCurrentCell(row, qMax(0, currentColumn())); }
    void SetCol(int col) { setCurrentCell(qMax(0, currentRow()), col); }
    void SetColWidth(int col, int width) { setColumnWidth(col, width); }

    QColor CellColor(int col, int row) const;
    QString CellHint(int col, int row) const;
    // Nothing for the style's own alignment.
    Qt::Alignment CellAlignment(int col, int row) const;
    bool CanEditCell(int col, int row) const;
    QStringList PickList(int col, int row) const;

protected:
    bool viewportEvent(QEvent* e) override;

private:
    class Delegate;
    QTableWidgetItem* item(int col, int row, bool make);
};

} // namespace plat
