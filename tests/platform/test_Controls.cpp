/*
 * Pins down when the controls fire their events, mostly by comparing code that sets a value with a
 * user who does the same through simulated keys and clicks. Two tables of actions run on fresh
 * forms and compare complete event counts; the other tests take one control each and record order,
 * text or state at the moment an event arrives. The rule differs by control: an edit, check box or
 * track bar reports changes made from code, while a combo box or page control reports only the
 * user's.
 */
#include "platform/Controls.h"
#include "tests/support/QtPrinters.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTabBar>
#include <QTextBlock>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

using namespace plat;

namespace {

// One of each control on a form, every event counted by name.
struct Form {
    QWidget window;
    // The window is the parent of the controls and deletes them with itself, so the plain pointers
    // need no cleanup.
    TEdit* edit = new TEdit(&window);
    TMemo* memo = new TMemo(&window);
    TCheckBox* check = new TCheckBox("check", &window);
    TRadioButton* radio1 = new TRadioButton("r1", &window);
    TRadioButton* radio2 = new TRadioButton("r2", &window);
    TComboBox* combo = new TComboBox(&window);
    TTrackBar* bar = new TTrackBar(&window);
    TPageControl* pages = new TPageControl(&window);
    TButton* button = new TButton("OK", &window);
    std::map<std::string, int> fired;

    // The count for a name is created the first time its event fires. A silent control therefore
    // has no entry, and an expected {} means that nothing on the whole form fired.
    Form() {
        edit->OnChange = [this] { ++fired["edit.change"]; };
        memo->OnChange = [this] { ++fired["memo.change"]; };
        check->OnClick = [this] { ++fired["check.click"]; };
        radio1->OnClick = [this] { ++fired["radio1.click"]; };
        radio2->OnClick = [this] { ++fired["radio2.click"]; };
        combo->OnChange = [this] { ++fired["combo.change"]; };
        bar->OnChange = [this] { ++fired["bar.change"]; };
        pages->OnChange = [this] { ++fired["pages.change"]; };
        button->OnClick = [this] { ++fired["button.click"]; };
        combo->Items.Assign({"A", "B", "C"});
        pages->addTab(new QWidget, "one");
        pages->addTab(new QWidget, "two");
        pages->addTab(new QWidget, "three");
        // No layout sizes these controls, so they take their natural size; a simulated click
        // without a position goes to the widget's centre and has to hit the control there.
        for (QWidget* w : {static_cast<QWidget*>(check), static_cast<QWidget*>(radio1), static_cast<QWidget*>(radio2)})
            w->adjustSize();
    }
};

struct Row {
    const char* what;
    std::function<void(Form&)> act;
    // Compared as a whole, so an unexpected event from another control fails the row too.
    std::map<std::string, int> expected;
};

// Each row on a fresh form: the events it fires, by name and count.
void runRows(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Form f;
        // Drops whatever filling the combo box and adding the pages may have fired.
        f.fired.clear();
        r.act(f);
        EXPECT_EQ(f.fired, r.expected);
    }
}

} // namespace

// A value that does not change fires nothing. Rows that need a starting value set it and clear the
// counts, so only the last step is measured: the bar at 8 is pushed to 4 by the new maximum and
// reports one change. A radio button fires only when it goes on, so a sibling switched off by
// another, or one switched off directly, is silent. A check box fires both ways. Hiding the active
// page or editing the combo box's items raises no event.
TEST(Controls, EventsRaisedWhenCodeSetsValues) {
    runRows({
        {"edit text", [](Form& f) { f.edit->SetText("0020"); }, {{"edit.change", 1}}},
        {"edit same text", [](Form& f) { f.edit->SetText("x"); f.fired.clear(); f.edit->SetText("x"); }, {}},
        {"edit cleared", [](Form& f) { f.edit->SetText("x"); f.fired.clear(); f.edit->SetText(""); }, {{"edit.change", 1}}},
        {"memo text", [](Form& f) { f.memo->SetText("a\nb"); }, {{"memo.change", 1}}},
        {"memo same text", [](Form& f) { f.memo->SetText("a"); f.fired.clear(); f.memo->SetText("a"); }, {}},
        {"memo line added", [](Form& f) { f.memo->Lines.Add("line"); }, {{"memo.change", 1}}},
        {"check on", [](Form& f) { f.check->SetChecked(true); }, {{"check.click", 1}}},
        {"check on twice", [](Form& f) { f.check->SetChecked(true); f.check->SetChecked(true); }, {{"check.click", 1}}},
        {"check on, off", [](Form& f) { f.check->SetChecked(true); f.check->SetChecked(false); }, {{"check.click", 2}}},
        {"check off while off", [](Form& f) { f.check->SetChecked(false); }, {}},
        {"check grayed", [](Form& f) { f.check->SetState(Qt::PartiallyChecked); }, {{"check.click", 1}}},
        {"radio on", [](Form& f) { f.radio1->SetChecked(true); }, {{"radio1.click", 1}}},
        {"radio sibling on", [](Form& f) { f.radio1->SetChecked(true); f.radio2->SetChecked(true); },
         {{"radio1.click", 1}, {"radio2.click", 1}}},
        {"radio off", [](Form& f) { f.radio1->SetChecked(true); f.radio1->SetChecked(false); }, {{"radio1.click", 1}}},
        {"combo index", [](Form& f) { f.combo->SetItemIndex(2); }, {}},
        {"combo text", [](Form& f) { f.combo->SetText("B"); }, {}},
        {"combo list text", [](Form& f) { f.combo->SetStyle(TComboBox::csDropDownList); f.combo->SetText("b"); }, {}},
        {"combo items", [](Form& f) { f.combo->Items.Add("D"); f.combo->Items.Delete(0); f.combo->Items.Clear(); }, {}},
        {"bar position", [](Form& f) { f.bar->SetPosition(5); }, {{"bar.change", 1}}},
        {"bar same position", [](Form& f) { f.bar->SetPosition(0); }, {}},
        {"bar clamped by max", [](Form& f) { f.bar->SetPosition(8); f.fired.clear(); f.bar->SetMax(4); }, {{"bar.change", 1}}},
        {"page index", [](Form& f) { f.pages->SetActivePageIndex(2); }, {}},
        {"page hidden", [](Form& f) { f.pages->SetTabVisible(f.pages->Pages(0), false); }, {}},
        {"button Click()", [](Form& f) { f.button->Click(); }, {{"button.click", 1}}},
    });
}

TEST(Controls, StatesAfterCodeSetsValues) {
    Form f;
    f.radio1->SetChecked(true);
    f.radio2->SetChecked(true);
    EXPECT_FALSE(f.radio1->Checked());
    EXPECT_TRUE(f.radio2->Checked());
    f.radio2->SetChecked(false); // allowed: no radio of the parent checked
    EXPECT_FALSE(f.radio1->Checked());
    EXPECT_FALSE(f.radio2->Checked());

    EXPECT_EQ(f.combo->ItemIndex(), -1); // adding items selects nothing
    f.combo->SetStyle(TComboBox::csDropDownList);
    // The lookup ignores case, so "c" finds "C" at index 2.
    f.combo->SetText("c");
    EXPECT_EQ(f.combo->ItemIndex(), 2);
    // In the list style a text without a match keeps the current choice.
    f.combo->SetText("nothing like it");
    EXPECT_EQ(f.combo->ItemIndex(), 2);
    // Deleting the chosen item leaves nothing chosen; the selection does not slide to a neighbour.
    f.combo->Items.Delete(2);
    EXPECT_EQ(f.combo->ItemIndex(), -1);
    // An index past the end selects nothing and does not throw.
    f.combo->SetItemIndex(7);
    EXPECT_EQ(f.combo->ItemIndex(), -1);

    // Positions are clamped to the range, whose upper end is 10 unless set otherwise.
    f.bar->SetPosition(99);
    EXPECT_EQ(f.bar->Position(), 10);
}

// Typing fires once for each character, so "1F" gives two changes. The combo box and the page
// control, silent when set from code, do report here. Clicking a radio button that is already on
// changes nothing and stays silent.
TEST(Controls, EventsRaisedByTheUser) {
    runRows({
        {"typing", [](Form& f) { QTest::keyClicks(f.edit, "1F"); }, {{"edit.change", 2}}},
        {"typing in memo", [](Form& f) { QTest::keyClicks(f.memo, "ab"); }, {{"memo.change", 2}}},
        {"check click", [](Form& f) { QTest::mouseClick(f.check, Qt::LeftButton); }, {{"check.click", 1}}},
        {"check space", [](Form& f) { QTest::keyClick(f.check, Qt::Key_Space); }, {{"check.click", 1}}},
        {"radio click", [](Form& f) { QTest::mouseClick(f.radio2, Qt::LeftButton); }, {{"radio2.click", 1}}},
        {"radio click on checked",
         [](Form& f) { f.radio2->SetChecked(true); f.fired.clear(); QTest::mouseClick(f.radio2, Qt::LeftButton); }, {}},
        {"combo pick", [](Form& f) { f.combo->SetStyle(TComboBox::csDropDownList); QTest::keyClick(f.combo, Qt::Key_Down); },
         {{"combo.change", 1}}},
        {"combo typing", [](Form& f) { QTest::keyClicks(f.combo, "xy"); }, {{"combo.change", 2}}},
        {"bar key", [](Form& f) { QTest::keyClick(f.bar, Qt::Key_Right); }, {{"bar.change", 1}}},
        {"page tab click",
         [](Form& f) {
             // The control needs room for its tab strip, or the second tab might not be where the
             // click goes.
             f.window.resize(400, 300);
             f.pages->resize(300, 200);
             QTabBar* bar = f.pages->findChild<QTabBar*>();
             // The first page is current, so clicking tab 1 is a real change.
             QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
         },
         {{"pages.change", 1}}},
        {"button click", [](Form& f) { QTest::mouseClick(f.button, Qt::LeftButton); }, {{"button.click", 1}}},
    });
}

// OnClick comes first. OnSelect, once assigned, takes the place of OnChange, which stays assigned
// here but is no longer called. The text is already the new choice when the second handler runs.
TEST(Controls, ComboUserChoiceFiresClickThenSelectOrChange) {
    TComboBox combo;
    combo.SetStyle(TComboBox::csDropDownList);
    combo.Items.Assign({"1/2", "2/3", "3/4"});
    QStringList order;
    combo.OnClick = [&] { order << "click"; };
    combo.OnChange = [&] { order << "change:" + combo.Text(); };
    QTest::keyClick(&combo, Qt::Key_Down);
    // Nothing was chosen at the start, so the Down key picks the first item.
    EXPECT_EQ(order, QStringList({"click", "change:1/2"}));
    order.clear();
    combo.OnSelect = [&] { order << "select:" + combo.Text(); };
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(order, QStringList({"click", "select:2/3"}));
}

TEST(Controls, KeyPressCanSwallowOrReplaceTheCharacter) {
    // Hex-only filter that upper-cases, the way the PID fields work.
    TEdit edit;
    QString seen;
    edit.OnKeyPress = [&](QChar& key) {
        // Taken before filtering, to show that the handler is offered the rejected characters x
        // and g as well.
        seen += key;
        const QChar c = key.toUpper();
        // Backspace arrives as a character too; without this exception the filter would swallow it
        // and nothing could be deleted.
        if (c == u'\b' || c.isDigit() || (c >= u'A' && c <= u'F'))
            key = c;
        else
            key = QChar();
    };
    QTest::keyClicks(&edit, "1fxg2A");
    EXPECT_EQ(edit.Text(), "1F2A");
    EXPECT_EQ(seen, "1fxg2A");
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.Text(), "1F2");
}

TEST(Controls, KeyPressSeesControlCharactersButNotNavigationKeys) {
    struct Row {
        Qt::Key key;
        int expected; // -1: no key press event
    };
    const Row rows[] = {
        {Qt::Key_Return, '\r'}, {Qt::Key_Enter, '\r'}, {Qt::Key_Backspace, '\b'}, {Qt::Key_Escape, 0x1B},
        {Qt::Key_A, 'a'},       {Qt::Key_5, '5'},      {Qt::Key_Left, -1},        {Qt::Key_Delete, -1},
        {Qt::Key_Tab, -1},      {Qt::Key_F2, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        TEdit edit;
        // No character has this value, so it still reads -1 when the handler was not called.
        int got = -1;
        edit.OnKeyPress = [&](QChar& key) { got = key.unicode(); };
        QTest::keyClick(&edit, r.key);
        EXPECT_EQ(got, r.expected);
    }
}

// A key zeroed in OnKeyDown goes no further: x leaves a lone "down" between the pairs for a and b,
// and never reaches the text.
TEST(Controls, KeyDownComesFirstAndCanSwallowTheKey) {
    TEdit edit;
    QStringList order;
    edit.OnKeyDown = [&](int& key, Qt::KeyboardModifiers) {
        order << "down";
        if (key == Qt::Key_X)
            key = 0;
    };
    edit.OnKeyPress = [&](QChar&) { order << "press"; };
    QTest::keyClicks(&edit, "axb");
    EXPECT_EQ(edit.Text(), "ab");
    EXPECT_EQ(order, QStringList({"down", "press", "down", "down", "press"}));
}

TEST(Controls, StringListsOfComboAndMemo) {
    TComboBox combo;
    TMemo memo;
    // Both lists are used through their common base, so combo box and memo have to follow the same
    // rules for indexes, searching and text.
    for (TStrings* list : {static_cast<TStrings*>(&combo.Items), static_cast<TStrings*>(&memo.Lines)}) {
        SCOPED_TRACE(list == &combo.Items ? "combo" : "memo");
        EXPECT_EQ(list->Count(), 0);
        EXPECT_EQ(list->Add("b"), 0);
        EXPECT_EQ(list->Add("c"), 1);
        list->Insert(0, "a");
        // An index equal to the count appends; only beyond it does Insert throw, as the call with
        // 5 on two entries below shows.
        list->Insert(3, "d");
        EXPECT_EQ(list->ToStringList(), QStringList({"a", "b", "c", "d"}));
        // The search ignores case: "C" finds "c".
        EXPECT_EQ(list->IndexOf("C"), 2);
        EXPECT_EQ(list->IndexOf("e"), -1);
        list->SetStrings(1, "B2");
        EXPECT_EQ((*list)[1], "B2");
        list->Delete(3);
        list->Delete(0);
        EXPECT_EQ(list->ToStringList(), QStringList({"B2", "c"}));
        // Each entry ends in a line feed here, the last one included.
        EXPECT_EQ(list->Text(), "B2\nc\n");
        EXPECT_THROW(list->Strings(2), std::out_of_range);
        EXPECT_THROW(list->Delete(-1), std::out_of_range);
        EXPECT_THROW(list->Insert(5, "x"), std::out_of_range);
        // Both kinds of line ending split the text. The blank line is kept as an empty entry, but
        // the final line feed does not start another.
        list->SetText("x\r\ny\n\nz\n");
        EXPECT_EQ(list->ToStringList(), QStringList({"x", "y", "", "z"}));
        list->Clear();
        EXPECT_EQ(list->Count(), 0);
    }
    memo.Lines.Add("first");
    memo.Lines.Add("second");
    // The memo's own text has no closing line feed, unlike the Text of its Lines.
    EXPECT_EQ(memo.Text(), "first\nsecond");
    memo.Lines.Delete(1);
    EXPECT_EQ(memo.Text(), "first");
}

// Covers the cells first and the selection events after. The caption is column 0, so sub-item 0 is
// column 1.
TEST(Controls, ListViewColumnsItemsAndSelectionEvents) {
    TListView list;
    EXPECT_EQ(list.Columns.Add("IP", 100), 0);
    EXPECT_EQ(list.Columns.Add("Port", 45), 1);
    list.Columns.Add("MAC", 120);
    EXPECT_EQ(list.Columns.Count(), 3);
    EXPECT_EQ(list.Columns.Caption(1), "Port");
    EXPECT_EQ(list.Columns.Width(0), 100);

    int data[3] = {};
    for (int i = 0; i < 3; ++i) {
        TListItem* item = list.Items.Add();
        item->SetCaption(QString("10.0.0.%1").arg(i));
        item->SubItems.Add(QString::number(3000 + i));
        item->SubItems.Add("00-11");
        // A distinct address for each item lets the later checks tell which one an event is about.
        item->SetData(&data[i]);
        item->SetImageIndex(i);
    }
    TListItem* first = list.Items.Insert(0);
    first->SetCaption("top");
    ASSERT_EQ(list.Items.Count(), 4);
    EXPECT_EQ(list.Items[0], first);
    EXPECT_EQ(list.Items[2]->Caption(), "10.0.0.1");
    EXPECT_EQ(list.Items[2]->text(1), "3001");
    EXPECT_EQ(list.Items[2]->SubItems.Count(), 2);
    EXPECT_EQ(list.Items[2]->Data(), &data[1]);
    EXPECT_EQ(list.Items[3]->Index(), 3);
    EXPECT_EQ(list.Items.IndexOf(list.Items[3]), 3);
    // The cells after the removed one move left: the port goes and "00-11" takes column 1.
    list.Items[2]->SubItems.Delete(0);
    EXPECT_EQ(list.Items[2]->text(1), "00-11");
    EXPECT_EQ(list.Items[2]->text(2), "");

    QStringList events;
    list.OnSelectItem = [&](TListItem* item, bool selected) {
        events << QString("%1:%2").arg(item->Caption()).arg(selected ? "on" : "off");
    };
    int changes = 0;
    list.OnChange = [&](TListItem*) { ++changes; };
    list.SetSelected(list.Items[1]);
    list.Items[3]->SetSelected(true);
    // Only one item can be selected, and the old one is told off before the new one is told on.
    // That makes three changes in all.
    EXPECT_EQ(events, QStringList({"10.0.0.0:on", "10.0.0.0:off", "10.0.0.2:on"}));
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(list.ItemIndex(), 3);
    EXPECT_EQ(list.Selected(), list.Items[3]);

    // The selected item goes: its deselection is told while it still exists.
    events.clear();
    // Captured by reference, so assigning a new address later changes what the same handler
    // expects.
    void* wantData = &data[2];
    list.OnSelectItem = [&](TListItem* item, bool selected) {
        EXPECT_EQ(item->ListView(), &list);
        // Still a whole list item, its cells and data readable (the address
        // sanitizer build catches a read of a torn-down item).
        EXPECT_NE(dynamic_cast<TListItem*>(static_cast<QTreeWidgetItem*>(item)), nullptr);
        events << QString("%1:%2:%3:%4")
                      .arg(item->Caption(), item->SubItems.Count() ? item->SubItems.Strings(0) : QString())
                      .arg(item->Index())
                      .arg(selected ? "on" : "off");
        EXPECT_EQ(item->Data(), wantData);
    };
    list.Items.Delete(3);
    EXPECT_EQ(list.Items.Count(), 3);
    // The item still reports index 3 and its port while it is being told, so the event comes
    // before the removal.
    EXPECT_EQ(events, QStringList({"10.0.0.2:3002:3:off"}));
    EXPECT_EQ(list.Selected(), nullptr);
    // The same when the item deletes itself.
    wantData = &data[1];
    list.Items[2]->SetSelected(true);
    events.clear();
    list.Items[2]->Delete();
    // Its first cell is "00-11", because the port of this item was deleted above.
    EXPECT_EQ(events, QStringList({"10.0.0.1:00-11:2:off"})) << events.join(" ").toStdString();
    EXPECT_EQ(list.Selected(), nullptr);
    events.clear();
    list.Items[1]->Delete(); // an unselected item goes silently
    EXPECT_TRUE(events.isEmpty());
    // The item "top" was never given data.
    wantData = nullptr;
    list.SetItemIndex(0);
    list.Items.Clear();
    // Clear sends no deselection, unlike deleting the selected item: only the "on" from
    // SetItemIndex is logged. The gap between the colons is the missing sub-item.
    EXPECT_EQ(events, QStringList({"top::0:on"}));
    EXPECT_EQ(list.Items.Count(), 0);
    EXPECT_EQ(list.Selected(), nullptr);
}

// A click on a row selects it before OnClick runs, so a click handler can already read the new
// selection.
TEST(Controls, ListViewUserClickSelectsAndClicks) {
    QWidget window;
    auto* list = new TListView(&window);
    list->resize(300, 200);
    list->Columns.Add("Name", 100);
    for (const char* name : {"a", "b", "c"})
        list->Items.Add()->SetCaption(name);
    window.show();
    QStringList order;
    list->OnSelectItem = [&](TListItem* item, bool on) {
        // Deselections are left out, as only the order of select and click matters here.
        if (on)
            order << "select:" + item->Caption();
    };
    list->OnClick = [&] { order << "click"; };
    const QRect r = list->visualItemRect(list->Items[1]);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(order, QStringList({"select:b", "click"}));
    EXPECT_EQ(list->GetItemAt(r.center().x(), r.center().y()), list->Items[1]);
}

// Hiding a tab takes it off the strip but must not move the active page. With every tab hidden,
// pages are switched from code alone, and the page widgets have to follow the index.
TEST(Controls, PagesWithEveryTabHiddenStillSwitch) {
    // Tabs hidden before and after the control is shown.
    for (bool hideFirst : {true, false}) {
        TPageControl pages;
        auto* one = new QWidget;
        auto* two = new QWidget;
        pages.addTab(one, "one");
        pages.addTab(two, "two");
        pages.SetActivePageIndex(1);
        if (!hideFirst)
            pages.show();
        pages.SetTabVisible(one, false);
        pages.SetTabVisible(two, false);
        pages.show();
        // The active page was 1 before its tab was hidden, and hiding must not send the control to
        // another page.
        EXPECT_EQ(pages.ActivePageIndex(), 1) << hideFirst;
        EXPECT_TRUE(two->isVisible()) << hideFirst;
        pages.SetActivePageIndex(0);
        EXPECT_TRUE(one->isVisible());
        EXPECT_FALSE(two->isVisible());
        pages.SetActivePageIndex(1);
        EXPECT_TRUE(two->isVisible());
        EXPECT_FALSE(pages.TabVisible(one) || pages.TabVisible(two));
    }
}

namespace {

struct ScrollForm {
    QWidget window;
    TScrollBar* bar = new TScrollBar(&window);
    // A list and not a count, because the order of scroll and change is part of what is checked.
    std::vector<std::string> fired;

    ScrollForm() {
        bar->resize(200, 20);
        bar->SetRange(0, 10);
        // The position is read inside the handler, so the entry proves that the bar had already
        // moved when the event came.
        bar->OnScroll = [this] { fired.push_back("scroll " + std::to_string(bar->Position())); };
        bar->OnChange = [this] { fired.push_back("change " + std::to_string(bar->Position())); };
    }
};

} // namespace

// OnScroll belongs to the user's actions and comes before OnChange; code that moves the bar fires
// OnChange alone. Out-of-range positions are clamped first, so -5 on a bar at 0 is no change and
// fires nothing, while 99 gives one change to 10. Pressing Home at the start still scrolls, but
// changes nothing.
TEST(Controls, ScrollBarScrollEventIsTheUsersOnly) {
    struct Case {
        const char* what;
        std::function<void(ScrollForm&)> act;
        std::vector<std::string> expected;
        int position;
    } cases[] = {
        {"code sets a position", [](ScrollForm& f) { f.bar->SetPosition(4); }, {"change 4"}, 4},
        {"code sets the same position", [](ScrollForm& f) { f.bar->SetPosition(0); }, {}, 0},
        {"code goes past the end", [](ScrollForm& f) { f.bar->SetPosition(99); }, {"change 10"}, 10},
        {"code goes below the start", [](ScrollForm& f) { f.bar->SetPosition(-5); }, {}, 0},
        {"a narrower range moves the bar",
         [](ScrollForm& f) {
             f.bar->SetPosition(8);
             f.fired.clear();
             f.bar->SetMax(5);
         },
         {"change 5"},
         5},
        {"the user goes to the end", [](ScrollForm& f) { QTest::keyClick(f.bar, Qt::Key_End); }, {"scroll 10", "change 10"}, 10},
        {"the user goes back to the start",
         [](ScrollForm& f) {
             f.bar->SetPosition(6);
             f.fired.clear();
             QTest::keyClick(f.bar, Qt::Key_Home);
         },
         {"scroll 0", "change 0"},
         0},
        {"the user scrolls where the bar already is", [](ScrollForm& f) { QTest::keyClick(f.bar, Qt::Key_Home); }, {"scroll 0"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScrollForm f;
        c.act(f);
        EXPECT_EQ(f.fired, c.expected);
        EXPECT_EQ(f.bar->Position(), c.position);
    }
}

// The limit counts for typing and pasting, not for SetText, so a long value loaded from code is
// never cut short.
TEST(Controls, EditMaximumLengthLimitsTypingOnly) {
    QWidget window;
    TEdit* edit = new TEdit(&window);
    edit->SetMaxLength(4);
    EXPECT_EQ(edit->MaxLength(), 4);

    // A text set from code stays whole.
    edit->SetText("ABCDEFGH");
    EXPECT_EQ(edit->Text(), "ABCDEFGH");
    // Typing cannot make it longer; deleting still works.
    edit->setCursorPosition(8);
    // The text is already over the limit, so the key adds nothing, yet the surplus characters
    // stay.
    QTest::keyClicks(edit, "X");
    EXPECT_EQ(edit->Text(), "ABCDEFGH");
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->Text(), "ABCDEFG");

    edit->SetText("");
    QTest::keyClicks(edit, "123456");
    EXPECT_EQ(edit->Text(), "1234");
    // Replacing a selection keeps within the limit.
    edit->selectAll();
    // The selected "1234" is removed before the length is judged, which leaves room for the 9.
    QTest::keyClicks(edit, "9");
    EXPECT_EQ(edit->Text(), "9");

    // Pasting takes what fits.
    edit->SetText("12");
    edit->setCursorPosition(2);
    // Two of the four places are taken, so only "AB" of the five characters goes in.
    QGuiApplication::clipboard()->setText("ABCDE");
    QTest::keySequence(edit, QKeySequence::Paste);
    EXPECT_EQ(edit->Text(), "12AB");

    edit->SetText("9");
    // Zero lifts the limit, so the text can grow to six characters.
    edit->SetMaxLength(0);
    edit->setCursorPosition(1);
    QTest::keyClicks(edit, "87654");
    EXPECT_EQ(edit->Text(), "987654");
}

// The lamp keeps no separate flag that the test can see: IsGreen answers from the brush colour,
// and a colour set directly counts just as one set through SetState.
TEST(Controls, LampColourIsItsStateAndReadsBack) {
    TShape lamp;
    EXPECT_FALSE(lamp.IsGreen());
    lamp.SetState(true);
    EXPECT_EQ(lamp.BrushColor(), QColor(0, 128, 0));
    EXPECT_TRUE(lamp.IsGreen());
    lamp.SetState(false);
    EXPECT_EQ(lamp.BrushColor(), QColor(255, 0, 0));
    EXPECT_FALSE(lamp.IsGreen());
    // A colour stored the toolkit's way (0x00BBGGRR) is the same green.
    lamp.SetBrushColor(TShape::FromColorRef(0x008000));
    // The green byte is the middle one, 0x80 or 128, which gives the (0, 128, 0) of the good
    // state.
    EXPECT_TRUE(lamp.IsGreen());
    lamp.SetBrushColor(QColor(0, 255, 0)); // lime is no good state
    EXPECT_FALSE(lamp.IsGreen());
}

// A line added to the memo is scrolled into view, as the platform's memo
// does: a log shows its newest line; a line inserted at the top shows that.
TEST(Controls, TheMemoScrollsToALineItAdds) {
    TMemo memo;
    memo.resize(200, 80);
    memo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo));
    QScrollBar* bar = memo.verticalScrollBar();
    // The caret's line lies within the memo's view.
    const auto caretInView = [&memo] {
        // The caret's rectangle is relative to the viewport, so a line scrolled off the top has a
        // negative top.
        const QRect caret = memo.cursorRect();
        return caret.top() >= 0 && caret.bottom() <= memo.viewport()->height();
    };
    for (int i = 0; i < 40; ++i)
        memo.Lines.Add(QStringLiteral("line %1").arg(i));
    QApplication::processEvents();
    // Forty lines must overflow a memo 80 pixels high; if they all fitted, the scrolling checks
    // below would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(memo.textCursor().block().text(), "line 39");
    EXPECT_TRUE(caretInView());
    // Scrolls away from the end, so that the next added line has to bring the view back.
    bar->setValue(0);
    memo.Lines.Add("newest");
    QApplication::processEvents();
    EXPECT_EQ(memo.textCursor().block().text(), "newest");
    EXPECT_TRUE(caretInView());
    memo.Lines.Insert(0, "top");
    QApplication::processEvents();
    // An inserted line takes the caret and the view with it, here back to the very top, and the
    // old first line moves to index 1.
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(memo.textCursor().block().text(), "top");
    EXPECT_TRUE(caretInView());
    EXPECT_EQ(memo.Lines[1], "line 0");
}
