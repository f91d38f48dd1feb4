#pragma once
// A property grid of captions and values, as the device pages use it: one
// or more category rows, editor rows below them (a category or another
// editor row as parent), each with a caption and a text value that may be
// null. An editor row edits its value as text or as a drop-down list of
// fixed items (the value shown need not be one of them), or not at all
// when read-only.
//
// Values set from code fire nothing. A user's edit asks OnEditing with the
// value before it when the editor opens, and reports OnEdited when it ends
// (Enter, focus leaving, a pick from the list): with the caption of the
// row's parent, the row's index among its siblings and the new value, null
// when the user emptied it. Escape ends an edit without a report. A
// handler may set the row's value back or rebuild the whole grid; the rows
// it removes are freed once the edit is over.
#include <QStringList>
#include <QTreeWidget>

#include <functional>
#include <optional>
#include <vector>

namespace plat {

class TVerticalGrid;

class TGridRow : public QTreeWidgetItem {
public:
    QString Caption() const { return text(0); }
    void SetCaption(const QString& caption) { setText(0, caption); }
    bool IsCategory() const { return m_category; }
    std::optional<QString> Value() const;
    void SetValue(const std::optional<QString>& value);
    // A text editor (the default) or a list of fixed items.
    void SetTextEditor() { m_items.clear(); m_list = false; }
    void SetListEditor(const QStringList& items) { m_items = items; m_list = true; }
    bool IsList() const { return m_list; }
    const QStringList& Items() const { return m_items; }
    bool ReadOnly() const { return m_readOnly || m_category; }
    void SetReadOnly(bool on) { m_readOnly = on; }
    TGridRow* ParentRow() const { return static_cast<TGridRow*>(parent()); }
    // Index among its siblings.
    int Index() const;

private:
    friend class TVerticalGrid;
    bool m_category = false;
    bool m_list = false;
    bool m_readOnly = false;
    bool m_null = true;
    QStringList m_items;
};

class TVerticalGrid : public QTreeWidget {
public:
    explicit TVerticalGrid(QWidget* parent = nullptr);
    ~TVerticalGrid() override;

    std::function<void(TGridRow* row, const std::optional<QString>& oldValue)> OnEditing;
    std::function<void(TGridRow* row, const QString& parentCaption, int index, const std::optional<QString>& value)>
        OnEdited;

    void ClearRows();
    TGridRow* AddCategory(const QString& caption);
    // Under the first row (in display order) with that caption; null when
    // there is none.
    TGridRow* AddEditorRow(const QString& parentCaption, const QString& caption);
    TGridRow* FindRow(const QString& caption) const;
    // Every row in display order.
    std::vector<TGridRow*> Rows() const;
    // Opens the editor of the row's value, as a click on it does.
    void EditRow(TGridRow* row);

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class GridDelegate;
    struct PendingEdit {
        TGridRow* row = nullptr;
        std::optional<QString> value;
    };
    std::optional<PendingEdit> m_pending;
    std::vector<QTreeWidgetItem*> m_doomed;
    int m_dispatching = 0;
};

} // namespace plat
