/*
 * Gives Qt widgets the callbacks, string lists and item classes that window code works with. Qt
 * signals and overridden event handlers end in detail::fire, and where Qt does not tell a user's
 * action from a change by code, a counter or flag is held while the input is handled. The memo,
 * combo and list-view collections keep no rows of their own but read and write the widget, while a
 * list item's sub-items are held in a list and copied into columns. A list view remembers its
 * selected item by pointer, so that pointer must be dropped before the item goes.
 */
#include "platform/Controls.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPainter>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <stdexcept>

namespace plat {

namespace detail {

namespace {
// Set while a window is put away; the focus moves it makes are no user's.
bool quietFocus = false;
} // namespace

// False when the focus moves because a window or popup became active, and while takeFocusQuietly
// runs.
bool isControlFocusChange(Qt::FocusReason reason) {
    return !quietFocus && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

// Puts the character a key press types into ch and returns true, or returns false and leaves ch
// alone when the key types none. Enter, Backspace and Escape are mapped by key code to '\r', '\b'
// and 0x1B; for other keys the first UTF-16 unit of the event's text counts.
bool typedChar(const QKeyEvent* e, QChar& ch) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: ch = QChar(u'\r'); return true;
    case Qt::Key_Backspace: ch = QChar(u'\b'); return true;
    case Qt::Key_Escape: ch = QChar(0x1B); return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete: return false;
    default: break;
    }
    // A Ctrl chord (select all, copy, paste) is a command, not a typed key.
    if (e->modifiers() & Qt::ControlModifier)
        return false;
    const QString text = e->text();
    if (text.isEmpty() || text.at(0) == QChar(0x7F))
        return false;
    ch = text.at(0);
    return true;
}

// Goes the other way from typedChar: finds the key code for a character, or gives back the
// original key when the character has no code here, as with accented letters.
int keyForChar(QChar ch, int original) {
    switch (ch.unicode()) {
    case u'\r': return Qt::Key_Return;
    case u'\b': return Qt::Key_Backspace;
    case 0x1B: return Qt::Key_Escape;
    default: break;
    }
    // Qt's codes for letter keys are those of the capitals: 'a' (0x61) gives 0x41, which is
    // Qt::Key_A.
    if (ch.isLetter() && ch.unicode() < 128)
        return ch.toUpper().unicode();
    if (ch.unicode() >= 0x20 && ch.unicode() < 0x7F)
        return ch.unicode();
    return original;
}

} // namespace detail

void takeFocusQuietly(QWidget* root) {
    if (!root)
        return;
    // clearFocus sends its focus events before it returns, so the flag has to cover both calls
    // below for isControlFocusChange to answer false to them.
    detail::quietFocus = true;
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == root || root->isAncestorOf(focus)))
        focus->clearFocus();
    // The field the window would give the focus back to (a refused one takes
    // it back under its box) loses that claim too: the page holding the
    // window would hand it the focus, hidden, when the page is shown again.
    if (QWidget* claim = root->focusWidget())
        claim->clearFocus();
    detail::quietFocus = false;
}

// ---- TStrings ----

void TStrings::checkIndex(int index, int count) const {
    // Accepts 0 to count - 1; with a count of 3, index 3 throws. Insert methods also allow the
    // count itself, so they call this only once they know the index is bad.
    if (index < 0 || index >= count)
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

int TStrings::Add(const QString& s) {
    const int index = Count();
    Insert(index, s);
    return index;
}

void TStrings::AddStrings(const QStringList& list) {
    for (const QString& s : list)
        Add(s);
}

void TStrings::Assign(const QStringList& list) {
    Clear();
    AddStrings(list);
}

// Ignores case. Of several equal lines the first is found, and -1 means none.
int TStrings::IndexOf(const QString& s) const {
    const int n = Count();
    for (int i = 0; i < n; ++i)
        if (Strings(i).compare(s, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList TStrings::ToStringList() const {
    QStringList list;
    const int n = Count();
    list.reserve(n);
    for (int i = 0; i < n; ++i)
        list << Strings(i);
    return list;
}

// Ends each line with a line feed, the last one too: "a" and "b" give "a\nb\n", and an empty list
// gives an empty text.
QString TStrings::Text() const {
    QString text;
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        text += Strings(i);
        text += QLatin1Char('\n');
    }
    return text;
}

void TStrings::SetText(const QString& text) {
    QString normal = text;
    // Pairs must be joined before single carriage returns are replaced, or each "\r\n" would
    // become two line breaks.
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = normal.split(QLatin1Char('\n'));
    // A closing line break ends the last line and starts no new one, so what Text() returns reads
    // back as the same list. Only one empty piece is dropped: "a\n\n" still gives "a" and an empty
    // line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    Assign(lines);
}

// ---- TEdit ----

TEdit::TEdit(QWidget* parent) : TControl<QLineEdit>(parent) {
    // textChanged also comes for a text set from code, so OnChange fires for both.
    QObject::connect(this, &QLineEdit::textChanged, events(), [this] { detail::fire(OnChange); });
}

// The limit is kept here and not handed to QLineEdit, whose own maximum would cut a longer text at
// once. Zero or less means no limit.
void TEdit::SetMaxLength(int n) {
    m_maxLength = std::max(n, 0);
}

// The limit stops what the user adds; a longer text set from code may
// still be shortened or kept, as in the original toolkit.
void TEdit::keyPressEvent(QKeyEvent* e) {
    if (m_maxLength > 0 && !isReadOnly()) {
        // Selected text will be replaced, so it counts as free: limit 10, text of 10 and 3
        // selected leave room for 3. The result is negative when code has set a text longer than
        // the limit.
        const int room = m_maxLength - int(text().size() - selectedText().size());
        if (e->matches(QKeySequence::Paste)) {
            const QString clip = QGuiApplication::clipboard()->text();
            // A paste that fits goes on to Qt. One that does not is cut: with room for 4, six
            // characters on the clipboard insert the first 4, and with no room nothing changes.
            if (room < int(clip.size())) {
                if (room > 0)
                    insert(clip.left(room));
                e->accept();
                return;
            }
        } else if (!e->text().isEmpty() && e->text().at(0).unicode() >= 0x20 && room < int(e->text().size())) {
            e->accept();
            return;
        }
    }
    TControl<QLineEdit>::keyPressEvent(e);
}

// Calls QLineEdit directly and fires the events itself, OnClick before OnMouseUp. A release
// outside the field is no click but still raises OnMouseUp.
void TEdit::mouseReleaseEvent(QMouseEvent* e) {
    QLineEdit::mouseReleaseEvent(e);
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton && rect().contains(p))
        detail::fire(OnClick);
    detail::fire(OnMouseUp, e->button(), e->modifiers(), p.x(), p.y());
}

// ---- TMemo ----

TMemo::TMemo(QWidget* parent) : TControl<QPlainTextEdit>(parent) {
    QObject::connect(this, &QPlainTextEdit::textChanged, events(), [this] { detail::fire(OnChange); });
}

// An equal text is left alone, because setPlainText would reset the caret and the undo history and
// raise OnChange.
void TMemo::SetText(const QString& text) {
    if (text != toPlainText())
        setPlainText(text);
}

// An empty document still has one block, so it is tested for first. A memo holding a single empty
// line therefore counts as having none.
int TMemo::TMemoLines::Count() const {
    const QTextDocument* doc = m_memo->document();
    return doc->isEmpty() ? 0 : doc->blockCount();
}

QString TMemo::TMemoLines::Strings(int index) const {
    checkIndex(index, Count());
    return m_memo->document()->findBlockByNumber(index).text();
}

void TMemo::TMemoLines::SetStrings(int index, const QString& s) {
    checkIndex(index, Count());
    QTextCursor c(m_memo->document()->findBlockByNumber(index));
    // The selection stops before the line break, so the new text replaces this line and leaves the
    // next one separate.
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.insertText(s);
}

// Places the line break by position. The first line needs none, an appended line gets it in front,
// and a line put before another gets it behind: inserting "b" at 1 into "a", "c" writes "b\n"
// ahead of "c".
void TMemo::TMemoLines::Insert(int index, const QString& s) {
    const int n = Count();
    if (index < 0 || index > n)
        checkIndex(index, n);
    QTextDocument* doc = m_memo->document();
    QTextCursor c(doc);
    if (n == 0) {
        c.insertText(s);
    } else if (index == n) {
        c.movePosition(QTextCursor::End);
        c.insertText(QLatin1Char('\n') + s);
    } else {
        c = QTextCursor(doc->findBlockByNumber(index));
        c.insertText(s + QLatin1Char('\n'));
        // The caret stays on the new line, behind its text.
        c.movePosition(QTextCursor::PreviousCharacter);
    }
    // As the platform's memo: the caret goes to the line added and the
    // memo scrolls it into view.
    m_memo->setTextCursor(c);
    m_memo->ensureCursorVisible();
}

// Removes a line together with one line break, so no empty line stays behind. From "a", "b", "c",
// deleting 1 takes "b\n" and deleting 2 takes "\nc"; a sole line has no break to take.
void TMemo::TMemoLines::Delete(int index) {
    const int n = Count();
    checkIndex(index, n);
    QTextBlock block = m_memo->document()->findBlockByNumber(index);
    QTextCursor c(block);
    if (index + 1 < n) {
        c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    } else if (index > 0) {
        // The last line takes the line break before it along.
        c.movePosition(QTextCursor::PreviousBlock);
        c.movePosition(QTextCursor::EndOfBlock);
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    } else {
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    }
    c.removeSelectedText();
}

void TMemo::TMemoLines::Clear() {
    m_memo->clear();
}

// ---- buttons ----

TButton::TButton(QWidget* parent) : TButton(QString(), parent) {}

TButton::TButton(const QString& caption, QWidget* parent) : TControl<QPushButton>(caption, parent) {
    QObject::connect(this, &QAbstractButton::clicked, events(), [this] { detail::fire(OnClick); });
}

TCheckBox::TCheckBox(QWidget* parent) : TCheckBox(QString(), parent) {}

TCheckBox::TCheckBox(const QString& caption, QWidget* parent) : TControl<QCheckBox>(caption, parent) {
    // stateChanged comes for changes from code as well, so SetState fires OnClick when the state
    // really changes.
    QObject::connect(this, &QCheckBox::stateChanged, events(), [this] { detail::fire(OnClick); });
}

// After a partly checked state has been set the box stays three-state, so the user's later clicks
// pass through the partial state too.
void TCheckBox::SetState(Qt::CheckState state) {
    if (state == Qt::PartiallyChecked)
        setTristate(true);
    setCheckState(state);
}

TRadioButton::TRadioButton(QWidget* parent) : TRadioButton(QString(), parent) {}

TRadioButton::TRadioButton(const QString& caption, QWidget* parent) : TControl<QRadioButton>(caption, parent) {
    // Qt also sends toggled for the button being switched off; the test lets only the newly
    // checked one fire.
    QObject::connect(this, &QAbstractButton::toggled, events(), [this](bool on) {
        if (on)
            detail::fire(OnClick);
    });
}

void TRadioButton::SetChecked(bool on) {
    // Only unchecking a checked button needs the detour below; other cases go straight to Qt.
    if (on || !isChecked()) {
        setChecked(on);
        return;
    }
    // Qt refuses to uncheck the checked button of an exclusive group.
    setAutoExclusive(false);
    setChecked(false);
    // Exclusivity must come back at once, or the next button checked in the group would leave this
    // one free to be checked beside it.
    setAutoExclusive(true);
}

// ---- TComboBox ----

TComboBox::TComboBox(QWidget* parent) : TControl<QComboBox>(parent) {
    // activated comes only from the user's choice, so SetItemIndex does not lead here.
    QObject::connect(this, &QComboBox::activated, events(), [this] { userPicked(); });
    SetStyle(csDropDown);
}

// OnSelect takes the place of OnChange when it is set; a pick never fires both.
void TComboBox::userPicked() {
    detail::fire(OnClick);
    if (OnSelect)
        detail::fire(OnSelect);
    else
        detail::fire(OnChange);
}

// textEdited comes for typing only, so an edit text set from code raises no OnChange. Qt makes a
// new line edit each time the box becomes editable, so SetStyle has to hook it again.
void TComboBox::hookEditor() {
    if (QLineEdit* editor = lineEdit())
        QObject::connect(editor, &QLineEdit::textEdited, events(), [this] { detail::fire(OnChange); });
}

void TComboBox::SetStyle(TComboStyle style) {
    const bool editable = style == csDropDown;
    if (editable == isEditable() && (!editable || lineEdit()))
        return;
    const int index = currentIndex();
    setEditable(editable);
    if (editable) {
        // By default Qt would add a typed text to the items when Enter is pressed.
        setInsertPolicy(QComboBox::NoInsert);
        hookEditor();
    }
    setCurrentIndex(index);
}

void TComboBox::SetItemIndex(int index) {
    // An index outside the list, -1 included, clears the selection.
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
}

// An editable box takes any text. One that only lists items selects the first that matches without
// regard to case, and keeps its selection when none does.
void TComboBox::SetText(const QString& text) {
    if (isEditable()) {
        setEditText(text);
        return;
    }
    const int index = Items.IndexOf(text);
    if (index >= 0)
        setCurrentIndex(index);
}

int TComboBox::TComboItems::Count() const {
    return m_combo->count();
}

QString TComboBox::TComboItems::Strings(int index) const {
    checkIndex(index, Count());
    return m_combo->itemText(index);
}

void TComboBox::TComboItems::SetStrings(int index, const QString& s) {
    checkIndex(index, Count());
    m_combo->setItemText(index, s);
}

void TComboBox::TComboItems::Insert(int index, const QString& s) {
    const int n = Count();
    if (index < 0 || index > n)
        checkIndex(index, n);
    // Both are read before insertItem, which on an empty box selects the new item and overwrites
    // what the user had typed.
    const int selected = m_combo->currentIndex();
    const QString editText = m_combo->isEditable() ? m_combo->currentText() : QString();
    m_combo->insertItem(index, s);
    // Qt selects the first item added to an empty box; the original does not.
    if (selected < 0) {
        m_combo->setCurrentIndex(-1);
        if (m_combo->isEditable())
            m_combo->setEditText(editText);
    }
}

void TComboBox::TComboItems::Delete(int index) {
    checkIndex(index, Count());
    // Asked before the removal, after which Qt has moved the selection to a neighbour. The reset
    // to -1 then leaves nothing selected.
    const bool wasSelected = m_combo->currentIndex() == index;
    m_combo->removeItem(index);
    if (wasSelected)
        m_combo->setCurrentIndex(-1);
}

void TComboBox::TComboItems::Clear() {
    m_combo->clear();
}

// ---- TTrackBar ----

// ---- TScrollBar ----

TScrollBar::TScrollBar(QWidget* parent) : TScrollBar(Qt::Horizontal, parent) {}

TScrollBar::TScrollBar(Qt::Orientation orientation, QWidget* parent) : TRangeControl<QScrollBar>(orientation, parent) {
    setRange(0, 100);
    // Qt tells an action before it applies it; the user's scroll is told
    // once the position has moved, or after the event when it did not move.
    QObject::connect(this, &QAbstractSlider::actionTriggered, events(), [this](int action) {
        if (action != QAbstractSlider::SliderNoAction)
            m_userAction = true;
    });
}

void TScrollBar::valueMoved() {
    if (m_userAction) {
        // Cleared before the handler runs, so that a move the handler makes is not taken for
        // another scroll by the user.
        m_userAction = false;
        detail::fire(OnScroll);
    }
    TRangeControl<QScrollBar>::valueMoved();
}

bool TScrollBar::event(QEvent* e) {
    const bool handled = TRangeControl<QScrollBar>::event(e);
    // Still set here when the action left the value alone, such as an arrow pressed at the end of
    // the range; OnScroll is then fired from here.
    if (m_userAction) {
        m_userAction = false;
        detail::fire(OnScroll);
    }
    return handled;
}

TTrackBar::TTrackBar(QWidget* parent) : TRangeControl<QSlider>(Qt::Horizontal, parent) {
    setRange(0, 10);
    setTickPosition(QSlider::TicksBelow);
    setTickInterval(1);
}

// ---- TPageControl ----

// Tells its page control when a page change comes from the user.
class UserTabBar : public QTabBar {
public:
    UserTabBar(TPageControl* owner) : QTabBar(owner), m_owner(owner) {}

protected:
    void mousePressEvent(QMouseEvent* e) override {
        // The count is above zero only while Qt handles the press, so a page change made inside
        // that call is known as the user's. A count lets such calls nest where a flag would be
        // cleared too early.
        ++m_owner->m_userInput;
        QTabBar::mousePressEvent(e);
        --m_owner->m_userInput;
    }
    void keyPressEvent(QKeyEvent* e) override {
        ++m_owner->m_userInput;
        QTabBar::keyPressEvent(e);
        --m_owner->m_userInput;
    }
    // The wheel does not turn pages.
    void wheelEvent(QWheelEvent* e) override { e->ignore(); }

private:
    TPageControl* m_owner;
};

TPageControl::TPageControl(QWidget* parent) : TControl<QTabWidget>(parent) {
    // Qt wants its tab bar replaced before any page is added.
    setTabBar(new UserTabBar(this));
    QObject::connect(this, &QTabWidget::currentChanged, events(), [this] {
        // currentChanged also comes when code switches the page; without input in progress it is
        // not reported.
        if (m_userInput > 0)
            detail::fire(OnChange);
    });
}

void TPageControl::keyPressEvent(QKeyEvent* e) {
    // QTabWidget handles some keys itself, Ctrl+Tab among them, so they are counted here as well
    // as in the tab bar.
    ++m_userInput;
    TControl<QTabWidget>::keyPressEvent(e);
    --m_userInput;
}

bool TPageControl::TabVisible(QWidget* page) const {
    // indexOf gives -1 for a widget that is no page of this control, which then counts as not
    // visible.
    const int i = indexOf(page);
    return i >= 0 && isTabVisible(i);
}

void TPageControl::SetTabVisible(QWidget* page, bool visible) {
    const int i = indexOf(page);
    if (i < 0)
        return;
    setTabVisible(i, visible);
    // With no tab left to show, Qt keeps the current page hidden; only the
    // tabs go, the page shown stays and pages still switch.
    if (!visible && currentWidget() && !isTabVisible(currentIndex()))
        currentWidget()->show();
}

// ---- TImageList ----

int TImageList::Add(const QIcon& icon) {
    m_icons.push_back(icon);
    return Count() - 1;
}

// Any index outside the list gives an empty icon, so -1 serves as no image.
QIcon TImageList::Icon(int index) const {
    return index >= 0 && index < Count() ? m_icons.at(index) : QIcon();
}

// ---- TItemView ----

TItemView::TItemView(QWidget* parent) : TControl<QTreeWidget>(parent) {
    viewport()->setMouseTracking(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// A double click arrives as press, release, double click, release. The flag set by the double
// click keeps the last release from counting as a second OnClick, while OnMouseUp fires for both
// releases.
void TItemView::mouseReleaseEvent(QMouseEvent* e) {
    const bool afterDouble = m_afterDoubleClick;
    m_afterDoubleClick = false;
    QTreeWidget::mouseReleaseEvent(e);
    const QPoint p = e->position().toPoint();
    if (!afterDouble && e->button() == Qt::LeftButton && viewport()->rect().contains(p))
        detail::fire(OnClick);
    detail::fire(OnMouseUp, e->button(), e->modifiers(), p.x(), p.y());
}

void TItemView::mouseDoubleClickEvent(QMouseEvent* e) {
    m_afterDoubleClick = true;
    TControl<QTreeWidget>::mouseDoubleClickEvent(e);
}

// ---- TListView ----

TListItem::TListItem() : QTreeWidgetItem(QTreeWidgetItem::UserType) {}

// Runs while the item is still in the tree and its sub-items exist; the QTreeWidgetItem destructor
// takes the row out afterwards.
TListItem::~TListItem() {
    if (TListView* view = ListView())
        view->itemGoing(this);
}

QString TListItem::TSubItems::Strings(int index) const {
    checkIndex(index, Count());
    return m_list.at(index);
}

void TListItem::TSubItems::SetStrings(int index, const QString& s) {
    checkIndex(index, Count());
    m_list[index] = s;
    // Column 0 holds the item's own caption, so sub-item 0 is shown in column 1.
    m_item->setText(index + 1, s);
}

void TListItem::TSubItems::Insert(int index, const QString& s) {
    if (index < 0 || index > Count())
        checkIndex(index, Count());
    m_list.insert(index, s);
    sync(index);
}

void TListItem::TSubItems::Delete(int index) {
    checkIndex(index, Count());
    m_list.removeAt(index);
    sync(index);
}

void TListItem::TSubItems::Clear() {
    m_list.clear();
    sync(0);
}

// Rewrites the columns from the first changed sub-item on, then blanks those left over. After "a",
// "b", "c" lose "a", columns 1 and 2 get "b" and "c" and column 3 is emptied.
void TListItem::TSubItems::sync(int firstChanged) {
    const int shown = m_item->columnCount();
    for (int i = firstChanged; i < m_list.size(); ++i)
        m_item->setText(i + 1, m_list.at(i));
    for (int col = int(m_list.size()) + 1; col < shown; ++col)
        m_item->setText(col, QString());
}

void TListItem::SetImageIndex(int index) {
    m_imageIndex = index;
    if (TListView* view = ListView())
        view->refreshIcon(this);
}

int TListItem::Index() const {
    // An item in no list has index -1. The cast is there because Qt's lookup takes a non-const
    // pointer.
    return treeWidget() ? treeWidget()->indexOfTopLevelItem(const_cast<TListItem*>(this)) : -1;
}

bool TListItem::Selected() const {
    return isSelected();
}

void TListItem::SetSelected(bool on) {
    if (TListView* view = ListView()) {
        // Deselecting acts only if this item is the selected one, so another item's selection is
        // left alone.
        if (on)
            view->SetSelected(this);
        else if (view->Selected() == this)
            view->SetSelected(nullptr);
    }
}

TListView* TListItem::ListView() const {
    return dynamic_cast<TListView*>(treeWidget());
}

void TListItem::Delete() {
    // The destructor also removes the row from its list. The caller's pointer is invalid on
    // return.
    delete this;
}

TListView::TListView(QWidget* parent) : TItemView(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setColumnCount(0);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    QObject::connect(this, &QTreeWidget::itemSelectionChanged, events(), [this] { selectionMoved(); });
    QAbstractItemModel* m = model();
    // A reset frees the items, so the pointer is dropped while they still exist.
    QObject::connect(m, &QAbstractItemModel::modelAboutToBeReset, events(), [this] { m_selected = nullptr; });
    QObject::connect(m, &QAbstractItemModel::rowsAboutToBeRemoved, events(),
                     [this](const QModelIndex& parent, int first, int last) {
                         if (!parent.isValid())
                             forget(first, last);
                     });
}

// Must run before the rows go, since it looks up the row of the remembered item. Removing rows 2
// to 4 drops an item at row 3 and keeps one at row 5.
void TListView::forget(int first, int last) {
    if (!m_selected)
        return;
    const int row = indexOfTopLevelItem(m_selected);
    if (row >= first && row <= last)
        m_selected = nullptr;
}

void TListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    // Qt would select a neighbour of a removed selected row; the list the
    // windows were written for leaves nothing selected.
    const QModelIndex current = currentIndex();
    if (!parent.isValid() && current.isValid() && current.row() >= start && current.row() <= end) {
        // Cleared while the row is still there, so selectionMoved can report the item as
        // deselected.
        clearSelection();
        // NoUpdate leaves the selection as it is. Without a current row the base class has no
        // reason to pick a neighbour.
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    TItemView::rowsAboutToBeRemoved(parent, start, end);
}

// Compares the selection with the remembered item and reports the difference. Going from A to B
// fires OnChange and OnSelectItem(false) for A, then OnChange and OnSelectItem(true) for B.
void TListView::selectionMoved() {
    const QList<QTreeWidgetItem*> items = selectedItems();
    TListItem* now = items.isEmpty() ? nullptr : static_cast<TListItem*>(items.first());
    if (now == m_selected)
        return;
    TListItem* before = m_selected;
    // Stored before the handlers run, so a further signal for the same selection ends at the
    // comparison above.
    m_selected = now;
    if (before) {
        detail::fire(OnChange, before);
        detail::fire(OnSelectItem, before, false);
    }
    if (now) {
        detail::fire(OnChange, now);
        detail::fire(OnSelectItem, now, true);
    }
}

void TListView::itemGoing(TListItem* item) {
    // Handlers may read the item: tell them now, not once the row is being
    // removed and the item is half torn down.
    if (m_selected == item || item->isSelected())
        clearSelection();
}

TListItem* TListView::Selected() const {
    const QList<QTreeWidgetItem*> items = selectedItems();
    return items.isEmpty() ? nullptr : static_cast<TListItem*>(items.first());
}

void TListView::SetSelected(TListItem* item) {
    if (!item) {
        clearSelection();
        return;
    }
    setCurrentItem(item);
    item->setSelected(true);
}

int TListView::ItemIndex() const {
    TListItem* item = Selected();
    return item ? indexOfTopLevelItem(item) : -1;
}

void TListView::SetItemIndex(int index) {
    // Item gives null for an index outside the list, and SetSelected takes null as deselect.
    SetSelected(Items.Item(index));
}

TListItem* TListView::GetItemAt(int x, int y) const {
    return static_cast<TListItem*>(itemAt(QPoint(x, y)));
}

void TListView::SetSmallImages(const TImageList* images) {
    // Only the pointer is kept, so the image list must outlive its use here. Null removes the
    // icons.
    m_images = images;
    for (int i = 0; i < topLevelItemCount(); ++i)
        refreshIcon(static_cast<TListItem*>(topLevelItem(i)));
}

void TListView::refreshIcon(TListItem* item) {
    item->setIcon(0, m_images ? m_images->Icon(item->m_imageIndex) : QIcon());
}

int TListView::TColumns::Add(const QString& caption, int width) {
    const int index = Count();
    m_view->setColumnCount(index + 1);
    m_view->headerItem()->setText(index, caption);
    // A negative width leaves the column at Qt's default.
    if (width >= 0)
        m_view->setColumnWidth(index, width);
    return index;
}

int TListView::TColumns::Count() const {
    return m_view->columnCount();
}

QString TListView::TColumns::Caption(int index) const {
    return m_view->headerItem()->text(index);
}

void TListView::TColumns::SetCaption(int index, const QString& caption) {
    m_view->headerItem()->setText(index, caption);
}

int TListView::TColumns::Width(int index) const {
    return m_view->columnWidth(index);
}

void TListView::TColumns::SetWidth(int index, int width) {
    m_view->setColumnWidth(index, width);
}

void TListView::TColumns::Clear() {
    m_view->setColumnCount(0);
}

TListItem* TListView::TItems::Add() {
    return Insert(Count());
}

TListItem* TListView::TItems::Insert(int index) {
    auto* item = new TListItem;
    // Unlike the string lists, a bad index is moved into range and does not throw: in a list of 3,
    // -1 becomes 0 and 9 becomes 3.
    m_view->insertTopLevelItem(qBound(0, index, Count()), item);
    return item;
}

void TListView::TItems::Delete(int index) {
    // An index outside the list gives null, and deleting null does nothing.
    delete Item(index);
}

void TListView::TItems::Clear() {
    // Dropped first, so selectionMoved sees no change while the list empties and no deselect
    // events fire.
    m_view->m_selected = nullptr;
    m_view->clear();
}

int TListView::TItems::Count() const {
    return m_view->topLevelItemCount();
}

TListItem* TListView::TItems::Item(int index) const {
    return static_cast<TListItem*>(m_view->topLevelItem(index));
}

int TListView::TItems::IndexOf(const TListItem* item) const {
    return m_view->indexOfTopLevelItem(const_cast<TListItem*>(item));
}

// Calls nest: only the outermost pair stops and restarts painting, and an EndUpdate without its
// BeginUpdate is ignored.
void TListView::TItems::BeginUpdate() {
    if (m_updates++ == 0)
        m_view->setUpdatesEnabled(false);
}

void TListView::TItems::EndUpdate() {
    if (m_updates > 0 && --m_updates == 0)
        m_view->setUpdatesEnabled(true);
}

TSpinButton::TSpinButton(QWidget* parent) : TControl<QWidget>(parent), m_up(new QToolButton), m_down(new QToolButton) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QToolButton* b : {m_up, m_down}) {
        // A button held down keeps sending clicked, so OnUpClick or OnDownClick repeats.
        b->setAutoRepeat(true);
        // Clicking an arrow leaves the focus in the field being edited.
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        // The buttons were made without a parent; adding them to this widget's layout makes the
        // widget their owner.
        column->addWidget(b);
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    QObject::connect(m_up, &QToolButton::clicked, events(), [this] { detail::fire(OnUpClick); });
    QObject::connect(m_down, &QToolButton::clicked, events(), [this] { detail::fire(OnDownClick); });
}

// ---- TShape ----

TShape::TShape(QWidget* parent) : TControl<QWidget>(parent) {
    setMinimumSize(12, 12);
}

void TShape::SetBrushColor(const QColor& colour) {
    if (colour == m_brush)
        return;
    m_brush = colour;
    update();
}

// Red is in the lowest byte: 0xFF8000 gives red 0, green 128 and blue 255.
QColor TShape::FromColorRef(uint32_t bgr) {
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

void TShape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(m_brush);
    p.setPen(QPen(Qt::black, 1));
    // Two pixels less than the shorter side keep the outline inside the widget. At 40 by 20 the
    // circle is 18 across and starts at (11, 1).
    const int side = std::min(width(), height()) - 2;
    p.drawEllipse(QRect((width() - side) / 2, (height() - side) / 2, side, side));
}

// ---- TProgressBar ----

TProgressBar::TProgressBar(QWidget* parent) : TControl<QProgressBar>(parent) {
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
}

void TProgressBar::SetMax(int max) {
    // A maximum of 0 makes the range 0 to 0, which Qt shows as a busy indicator.
    setRange(0, std::max(max, 0));
}

void TProgressBar::SetPosition(int position) {
    // Qt ignores a value outside the range, so the range grows first: position 120 with a maximum
    // of 100 raises the maximum to 120, where it stays.
    if (position > maximum())
        setMaximum(position);
    setValue(std::max(position, 0));
}

} // namespace plat
