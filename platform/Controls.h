#pragma once
// Controls that raise their events the way the windows' handlers expect:
// an edit's change event fires when code sets its text, a check box's click
// event when code checks it, a combo box's change event only for the user's
// choice, an edit's exit event synchronously when the focus moves to another
// control of the window. Events are plain std::function members; handlers
// that serve several controls capture the control they belong to.
#include <QComboBox>
#include <QCheckBox>
#include <QFocusEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QStringList>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <utility>

namespace plat {

using TNotifyEvent = std::function<void()>;
// key: a Qt::Key code; set it to 0 to swallow the key.
using TKeyEvent = std::function<void(int& key, Qt::KeyboardModifiers shift)>;
// key: the character typed ('\r' Enter, '\b' Backspace, 0x1B Escape); set it
// to 0 to swallow it, or to another character to type that one instead.
using TKeyPressEvent = std::function<void(QChar& key)>;
// x, y in the control's client (viewport) coordinates.
using TMouseEvent = std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(Qt::KeyboardModifiers shift, int x, int y)>;

namespace detail {
// A handler may replace or clear its own event while it runs.
template <class F, class... A>
void fire(const F& event, A&&... args) {
    if (event) {
        F copy = event;
        copy(std::forward<A>(args)...);
    }
}
// Focus moves between controls of a window, not the window losing or
// regaining activation or a popup menu opening, nor a window being put
// away (takeFocusQuietly).
bool isControlFocusChange(Qt::FocusReason reason);
// The character a key press types, as the handlers see it; false for keys
// that type nothing (arrows, Delete, Tab, function keys).
bool typedChar(const QKeyEvent* e, QChar& ch);
int keyForChar(QChar ch, int original);
} // namespace detail

// The focus taken off a control inside `root` without its exit or enter
// events, and the field `root` would give the focus back to let go: a
// window that is put away does not run the checks of the field it leaves,
// nor takes the focus back when its page is shown (either would bring them
// back at the next focus change, over another window).
void takeFocusQuietly(QWidget* root);

// What every control has: focus, key and mouse events, Tag and the usual
// accessors. Base is the Qt widget.
template <class Base>
class TControl : public Base {
public:
    template <class... A>
    explicit TControl(A&&... args) : Base(std::forward<A>(args)...) {
        this->setMouseTracking(true);
    }

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnDblClick;
    int Tag = 0;

    bool Enabled() const { return this->isEnabled(); }
    void SetEnabled(bool on) { this->setEnabled(on); }
    bool Visible() const { return this->isVisible(); }
    void SetVisible(bool on) { this->setVisible(on); }
    QString Hint() const { return this->toolTip(); }
    void SetHint(const QString& hint) { this->setToolTip(hint); }
    bool Focused() const { return this->hasFocus(); }
    void SetFocus() { this->setFocus(Qt::OtherFocusReason); }

protected:
    // Context of every signal connection a control makes to raise its
    // events: it goes before the Qt base is torn down, so signals emitted by
    // the base's destructor (items deleted, selection cleared) reach nobody.
    QObject* events() { return &m_events; }

    void focusInEvent(QFocusEvent* e) override {
        Base::focusInEvent(e);
        if (detail::isControlFocusChange(e->reason()))
            detail::fire(OnEnter);
    }
    void focusOutEvent(QFocusEvent* e) override {
        Base::focusOutEvent(e);
        if (detail::isControlFocusChange(e->reason()))
            detail::fire(OnExit);
    }
    void keyPressEvent(QKeyEvent* e) override {
        int key = e->key();
        if (OnKeyDown) {
            detail::fire(OnKeyDown, key, e->modifiers());
            if (key == 0) {
                e->accept();
                return;
            }
            if (key != e->key()) {
                QKeyEvent other(e->type(), key, e->modifiers(), QString(), e->isAutoRepeat());
                Base::keyPressEvent(&other);
                return;
            }
        }
        QChar ch;
        if (OnKeyPress && detail::typedChar(e, ch)) {
            const QChar typed = ch;
            detail::fire(OnKeyPress, ch);
            if (ch.isNull()) {
                e->accept();
                return;
            }
            if (ch != typed) {
                QKeyEvent other(e->type(), detail::keyForChar(ch, e->key()), e->modifiers(), QString(ch),
                                e->isAutoRepeat());
                Base::keyPressEvent(&other);
                e->setAccepted(other.isAccepted());
                return;
            }
        }
        Base::keyPressEvent(e);
    }
    void mousePressEvent(QMouseEvent* e) override {
        Base::mousePressEvent(e);
        const QPoint p = e->position().toPoint();
        detail::fire(OnMouseDown, e->button(), e->modifiers(), p.x(), p.y());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        Base::mouseReleaseEvent(e);
        const QPoint p = e->position().toPoint();
        detail::fire(OnMouseUp, e->button(), e->modifiers(), p.x(), p.y());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        Base::mouseMoveEvent(e);
        const QPoint p = e->position().toPoint();
        detail::fire(OnMouseMove, e->modifiers(), p.x(), p.y());
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        Base::mouseDoubleClickEvent(e);
        detail::fire(OnDblClick);
    }

private:
    QObject m_events;
};

// A list of strings that lives in a control (combo box items, memo lines,
// list item sub-items). Indexes out of range throw std::out_of_range.
class TStrings {
public:
    virtual ~TStrings() = default;
    virtual int Count() const = 0;
    virtual QString Strings(int index) const = 0;
    virtual void SetStrings(int index, const QString& s) = 0;
    virtual void Insert(int index, const QString& s) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;

    // Appends and returns the new index.
    virtual int Add(const QString& s);
    void AddStrings(const QStringList& list);
    void Assign(const QStringList& list);
    // Without regard to case; -1 when absent.
    int IndexOf(const QString& s) const;
    QString operator[](int index) const { return Strings(index); }
    QStringList ToStringList() const;
    // Every line followed by a line break; SetText splits at any line break.
    QString Text() const;
    void SetText(const QString& text);

protected:
    void checkIndex(int index, int count) const;
};

class TEdit : public TControl<QLineEdit> {
public:
    explicit TEdit(QWidget* parent = nullptr);

    // Fires when the text changes, from code or typing.
    TNotifyEvent OnChange;
    TNotifyEvent OnClick;

    QString Text() const { return text(); }
    void SetText(const QString& text) { setText(text); }
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool on) { setReadOnly(on); }
    // Limits what the user types or pastes; a text set from code is kept
    // whole, however long (0: no limit).
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int n);
    void SelectAll() { selectAll(); }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    int m_maxLength = 0;
};

class TMemo : public TControl<QPlainTextEdit> {
public:
    explicit TMemo(QWidget* parent = nullptr);

    class TMemoLines : public TStrings {
    public:
        explicit TMemoLines(TMemo* memo) : m_memo(memo) {}
        int Count() const override;
        QString Strings(int index) const override;
        void SetStrings(int index, const QString& s) override;
        void Insert(int index, const QString& s) override;
        void Delete(int index) override;
        void Clear() override;

    private:
        TMemo* m_memo;
    };
    // An empty memo has no lines; adding an empty line to it adds nothing.
    // A line added or inserted takes the caret and is scrolled into view.
    TMemoLines Lines{this};

    // Fires when the text changes, from code or typing.
    TNotifyEvent OnChange;

    QString Text() const { return toPlainText(); }
    void SetText(const QString& text);
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool on) { setReadOnly(on); }
};

class TButton : public TControl<QPushButton> {
public:
    explicit TButton(QWidget* parent = nullptr);
    explicit TButton(const QString& caption, QWidget* parent = nullptr);

    // Fires for the user's click (mouse or keyboard) and for Click().
    TNotifyEvent OnClick;
    void Click() { detail::fire(OnClick); }
};

class TCheckBox : public TControl<QCheckBox> {
public:
    explicit TCheckBox(QWidget* parent = nullptr);
    explicit TCheckBox(const QString& caption, QWidget* parent = nullptr);

    // Fires whenever the state changes: by the user or by SetChecked/SetState.
    TNotifyEvent OnClick;

    bool Checked() const { return checkState() == Qt::Checked; }
    void SetChecked(bool on) { setCheckState(on ? Qt::Checked : Qt::Unchecked); }
    Qt::CheckState State() const { return checkState(); }
    void SetState(Qt::CheckState state);
};

class TRadioButton : public TControl<QRadioButton> {
public:
    explicit TRadioButton(QWidget* parent = nullptr);
    explicit TRadioButton(const QString& caption, QWidget* parent = nullptr);

    // Fires when the button becomes checked, by the user or by SetChecked(true);
    // the siblings it unchecks stay quiet, and so does SetChecked(false).
    TNotifyEvent OnClick;

    bool Checked() const { return isChecked(); }
    // Unchecking is allowed, leaving no button of the parent checked.
    void SetChecked(bool on);
};

class TComboBox : public TControl<QComboBox> {
public:
    enum TComboStyle { csDropDown, csDropDownList };

    explicit TComboBox(QWidget* parent = nullptr);

    class TComboItems : public TStrings {
    public:
        explicit TComboItems(TComboBox* combo) : m_combo(combo) {}
        int Count() const override;
        QString Strings(int index) const override;
        void SetStrings(int index, const QString& s) override;
        void Insert(int index, const QString& s) override;
        void Delete(int index) override;
        void Clear() override;

    private:
        TComboBox* m_combo;
    };
    // Changing the items never selects one by itself and fires nothing;
    // deleting the selected item leaves none selected.
    TComboItems Items{this};

    // The user picked an item: OnClick, then OnSelect when set, else
    // OnChange. Typing into a csDropDown box fires OnChange too. Nothing fires
    // when code changes the selection or the text.
    TNotifyEvent OnChange;
    TNotifyEvent OnSelect;
    TNotifyEvent OnClick;

    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index);
    QString Text() const { return currentText(); }
    // csDropDown: the edit text. csDropDownList: selects the matching item.
    void SetText(const QString& text);
    TComboStyle Style() const { return isEditable() ? csDropDown : csDropDownList; }
    void SetStyle(TComboStyle style);

private:
    void userPicked();
    void hookEditor();
};

// Two arrow buttons, up above down. A click on one fires its event; held
// down it repeats, as the original's spin button does.
class TSpinButton : public TControl<QWidget> {
public:
    explicit TSpinButton(QWidget* parent = nullptr);

    TNotifyEvent OnUpClick;
    TNotifyEvent OnDownClick;

    QToolButton* UpButton() const { return m_up; }
    QToolButton* DownButton() const { return m_down; }

private:
    QToolButton* m_up;
    QToolButton* m_down;
};

// Position and range of the slider controls. OnChange fires whenever the
// position changes, by the user or by code; a position outside the range
// puts the control at the nearer end.
template <class Base>
class TRangeControl : public TControl<Base> {
public:
    template <class... A>
    explicit TRangeControl(A&&... args) : TControl<Base>(std::forward<A>(args)...) {
        QObject::connect(this, &QAbstractSlider::valueChanged, this->events(), [this] { valueMoved(); });
    }

    TNotifyEvent OnChange;

    int Position() const { return this->value(); }
    void SetPosition(int position) { this->setValue(position); }
    int Min() const { return this->minimum(); }
    void SetMin(int v) { this->setMinimum(v); }
    int Max() const { return this->maximum(); }
    void SetMax(int v) { this->setMaximum(v); }

protected:
    virtual void valueMoved() { detail::fire(OnChange); }
};

class TTrackBar : public TRangeControl<QSlider> {
public:
    explicit TTrackBar(QWidget* parent = nullptr);

    int Frequency() const { return tickInterval(); }
    void SetFrequency(int v) { setTickInterval(v); }
    int PageSize() const { return pageStep(); }
    void SetPageSize(int v) { setPageStep(v); }
};

// A scroll bar: OnScroll fires for the user's scrolling only (mouse, keys,
// wheel), with the position already moved, and before OnChange.
class TScrollBar : public TRangeControl<QScrollBar> {
public:
    explicit TScrollBar(QWidget* parent = nullptr);
    explicit TScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    TNotifyEvent OnScroll;

    void SetRange(int min, int max) { setRange(min, max); }
    int SmallChange() const { return singleStep(); }
    void SetSmallChange(int v) { setSingleStep(v); }
    int LargeChange() const { return pageStep(); }
    void SetLargeChange(int v) { setPageStep(v); }

protected:
    // Keys, mouse, wheel and the repeat timer all pass here.
    bool event(QEvent* e) override;
    void valueMoved() override;

private:
    // A user's action whose OnScroll has not fired yet.
    bool m_userAction = false;
};

class TPageControl : public TControl<QTabWidget> {
public:
    explicit TPageControl(QWidget* parent = nullptr);

    // Fires when the user switches pages; code switching pages fires nothing.
    TNotifyEvent OnChange;

    QWidget* ActivePage() const { return currentWidget(); }
    void SetActivePage(QWidget* page) { setCurrentWidget(page); }
    int ActivePageIndex() const { return currentIndex(); }
    void SetActivePageIndex(int index) { setCurrentIndex(index); }
    int PageCount() const { return count(); }
    QWidget* Pages(int index) const { return widget(index); }
    bool TabVisible(QWidget* page) const;
    void SetTabVisible(QWidget* page, bool visible);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    friend class UserTabBar;
    int m_userInput = 0;
};

// An image list: icons by index, shared by the views that show them.
class TImageList {
public:
    TImageList() = default;
    explicit TImageList(QList<QIcon> icons) : m_icons(std::move(icons)) {}
    int Count() const { return int(m_icons.size()); }
    int Add(const QIcon& icon);
    void Clear() { m_icons.clear(); }
    // A null icon for an index out of range.
    QIcon Icon(int index) const;

private:
    QList<QIcon> m_icons;
};

// Item views (trees and report lists): a left click, on an item or not,
// fires OnClick on release; a double click fires OnDblClick instead.
class TItemView : public TControl<QTreeWidget> {
public:
    explicit TItemView(QWidget* parent = nullptr);
    TNotifyEvent OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    bool m_afterDoubleClick = false;
};

class TListView;

class TListItem : public QTreeWidgetItem {
public:
    class TSubItems : public TStrings {
    public:
        explicit TSubItems(TListItem* item) : m_item(item) {}
        int Count() const override { return int(m_list.size()); }
        QString Strings(int index) const override;
        void SetStrings(int index, const QString& s) override;
        void Insert(int index, const QString& s) override;
        void Delete(int index) override;
        void Clear() override;

    private:
        void sync(int firstChanged);
        TListItem* m_item;
        QStringList m_list;
    };

    TListItem();
    // A selected item reports its deselection from here, while it is
    // still whole, not from the base destructor.
    ~TListItem() override;
    // The cells after the caption, column 1 onwards.
    TSubItems SubItems{this};

    QString Caption() const { return text(0); }
    void SetCaption(const QString& caption) { setText(0, caption); }
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    void* Data() const { return m_data; }
    void SetData(void* data) { m_data = data; }
    int Index() const;
    bool Selected() const;
    void SetSelected(bool on);
    TListView* ListView() const;
    void Delete();

private:
    friend class TListView;
    int m_imageIndex = -1;
    void* m_data = nullptr;
};

// A report-style list view: columns with captions, rows of items.
class TListView : public TItemView {
public:
    explicit TListView(QWidget* parent = nullptr);

    class TColumns {
    public:
        explicit TColumns(TListView* view) : m_view(view) {}
        int Add(const QString& caption, int width = 50);
        int Count() const;
        QString Caption(int index) const;
        void SetCaption(int index, const QString& caption);
        int Width(int index) const;
        void SetWidth(int index, int width);
        void Clear();

    private:
        TListView* m_view;
    };

    class TItems {
    public:
        explicit TItems(TListView* view) : m_view(view) {}
        TListItem* Add();
        TListItem* Insert(int index);
        void Delete(int index);
        void Clear();
        int Count() const;
        TListItem* Item(int index) const;
        TListItem* operator[](int index) const { return Item(index); }
        int IndexOf(const TListItem* item) const;
        void BeginUpdate();
        void EndUpdate();

    private:
        TListView* m_view;
        int m_updates = 0;
    };

    TColumns Columns{this};
    TItems Items{this};

    // Selection changes, from the user or from code: for the item that lost
    // the selection and then the one that gained it, OnChange(item) and
    // OnSelectItem(item, selected). Deleting the selected item tells its
    // deselection while the item still exists and selects no other item;
    // Clear fires nothing.
    std::function<void(TListItem* item)> OnChange;
    std::function<void(TListItem* item, bool selected)> OnSelectItem;

    TListItem* Selected() const;
    void SetSelected(TListItem* item);
    int ItemIndex() const;
    void SetItemIndex(int index);
    TListItem* GetItemAt(int x, int y) const;

    // Not owned; icons follow each item's ImageIndex.
    void SetSmallImages(const TImageList* images);
    const TImageList* SmallImages() const { return m_images; }

protected:
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    friend class TListItem;
    void selectionMoved();
    void itemGoing(TListItem* item);
    void forget(int first, int last);
    void refreshIcon(TListItem* item);

    const TImageList* m_images = nullptr;
    TListItem* m_selected = nullptr;
};

// A round status lamp filled with one colour (the toolkit's shape control).
// The colour is the lamp's state: pages set it and other routines read it
// back to decide (a lock lamp green lets a read go on).
class TShape : public TControl<QWidget> {
public:
    explicit TShape(QWidget* parent = nullptr);
    QColor BrushColor() const { return m_brush; }
    void SetBrushColor(const QColor& colour);
    // The toolkit's clGreen (0, 128, 0) and clRed: a lamp's good and bad state.
    static QColor Green() { return QColor(0, 128, 0); }
    static QColor Red() { return QColor(255, 0, 0); }
    bool IsGreen() const { return m_brush == Green(); }
    // Green when good, else red.
    void SetState(bool good) { SetBrushColor(good ? Green() : Red()); }
    // A colour as the toolkit stores it: 0x00BBGGRR.
    static QColor FromColorRef(uint32_t bgr);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QColor m_brush = Qt::white;
};

// A progress bar with the toolkit's names (minimum 0).
class TProgressBar : public TControl<QProgressBar> {
public:
    explicit TProgressBar(QWidget* parent = nullptr);
    int Max() const { return maximum(); }
    void SetMax(int max);
    int Position() const { return value(); }
    // A position beyond Max moves Max with it.
    void SetPosition(int position);
};

} // namespace plat
