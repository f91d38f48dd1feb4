/*
 * Drives a tree with check boxes by mouse, keyboard and code, and compares the resulting states
 * and the events fired. A state of 0 means no box, 1 unchecked, 2 checked and 3 partly checked.
 * The fixture builds a visible tree from short text entries and logs "?node=state" when a change
 * is asked for and "!node=state" once it is made, so a single list shows both the order and the
 * outcome. Tests that need to refuse a change or watch more replace the fixture's handlers.
 */
#include "platform/CheckTree.h"
#include "tests/support/QtPrinters.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

using namespace plat;

namespace {

// A shown tree built from "path=state" entries, parents first.
struct Fixture {
    TCheckTree tree;
    std::map<QString, TTreeNode*> nodes;
    QStringList events;

    // The path up to the last slash names the parent, so "A/a=1" hangs node "a" under "A". A
    // parent must come before its children, or nodes.at throws.
    explicit Fixture(const QStringList& entries) {
        tree.resize(300, 300);
        for (const QString& entry : entries) {
            const QString path = entry.section('=', 0, 0);
            const int cut = path.lastIndexOf('/');
            TTreeNode* parent = cut < 0 ? nullptr : nodes.at(path.left(cut));
            TTreeNode* n = tree.Items.AddChild(parent, path.mid(cut + 1));
            n->SetStateIndex(entry.section('=', 1).toInt());
            nodes[path] = n;
        }
        // Clicks are aimed at item rectangles, so every node has to be expanded and the tree on
        // screen before a test uses it.
        tree.FullExpand();
        tree.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&tree));
        // The allow flag is left as it came, so with this handler the changes go ahead.
        tree.OnStateChanging = [this](TTreeNode* n, int state, bool&) {
            events << QString("?%1=%2").arg(n->Text()).arg(state);
        };
        tree.OnStateChange = [this](TTreeNode* n) { events << QString("!%1=%2").arg(n->Text()).arg(n->StateIndex()); };
    }
    TTreeNode* at(const QString& path) const { return nodes.at(path); }
    void clickBox(const QString& path) {
        const QRect box = tree.StateImageRect(at(path));
        // A node without a box has no valid rectangle, and a click at its centre would land
        // somewhere arbitrary.
        ASSERT_TRUE(box.isValid()) << path.toStdString();
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, box.center());
    }
    void clickText(const QString& path) {
        const QRect r = tree.visualItemRect(at(path));
        // Five pixels in from the right end of the row is well clear of the box on the left.
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(r.right() - 5, r.center().y()));
    }
    // The map is sorted by path, so the result does not follow the order of the entries: "on, off,
    // none, partly" reads back as none, off, on, partly.
    QString states() const {
        QStringList out;
        for (auto& [path, n] : nodes)
            out << QString("%1=%2").arg(path).arg(n->StateIndex());
        return out.join(' ');
    }
};

} // namespace

TEST(CheckTree, StatesSetFromCodeChangeOneNodeAndFireNothing) {
    Fixture f({"A=1", "A/a=1", "A/b=1"});
    // Cascading is on to show that SetStateIndex bypasses it: A stays checked over a partly
    // checked and an unchecked child, a mix that clicks would not leave behind.
    f.tree.SetCascade(true);
    f.at("A")->SetStateIndex(csChecked);
    f.at("A/a")->SetStateIndex(csPartlyChecked);
    EXPECT_EQ(f.states(), "A=2 A/a=3 A/b=1");
    EXPECT_TRUE(f.events.isEmpty());
}

// A partly checked box goes to checked, not to unchecked. The question comes before each change
// and carries the new state.
TEST(CheckTree, ClickOnTheBoxTogglesAndAsksFirst) {
    Fixture f({"on=2", "off=1", "none=0", "partly=3"});
    f.tree.SetSelected(f.at("none"));
    f.clickBox("off");
    f.clickBox("on");
    f.clickBox("partly");
    EXPECT_EQ(f.events, QStringList({"?off=2", "!off=2", "?on=1", "!on=1", "?partly=2", "!partly=2"}));
    EXPECT_EQ(f.states(), "none=0 off=2 on=1 partly=2");
    // A click on a box leaves the selection alone; a click on the text moves
    // it and toggles nothing.
    EXPECT_EQ(f.tree.Selected(), f.at("none"));
    f.events.clear();
    f.clickText("off");
    EXPECT_EQ(f.tree.Selected(), f.at("off"));
    EXPECT_TRUE(f.events.isEmpty());
    // No box, nothing to click: the spot where a box would be selects.
    EXPECT_FALSE(f.tree.StateImageRect(f.at("none")).isValid());
    const QRect r = f.tree.visualItemRect(f.at("none"));
    QTest::mouseClick(f.tree.viewport(), Qt::LeftButton, {}, QPoint(r.left() + 4, r.center().y()));
    EXPECT_EQ(f.at("none")->StateIndex(), 0);
    EXPECT_TRUE(f.events.isEmpty());

    // Refused: the state stays and no change is reported.
    f.tree.OnStateChanging = [&](TTreeNode*, int, bool& allow) { allow = false; };
    f.clickBox("off");
    EXPECT_EQ(f.at("off")->StateIndex(), 2);
    EXPECT_TRUE(f.events.isEmpty());
}

// Both presses count as toggles, so the box goes 1, 2, 1 and ends as it began. The node must stay
// collapsed and OnDblClick silent, because the double click was spent on the box.
TEST(CheckTree, DoubleClickOnTheBoxTogglesTwiceWithoutExpanding) {
    Fixture f({"A=1", "A/a=1"});
    f.at("A")->SetExpanded(false);
    int dbl = 0;
    f.tree.OnDblClick = [&] { ++dbl; };
    const QPoint p = f.tree.StateImageRect(f.at("A")).center();
    // What the window system sends for a double click: a click, then the
    // double-click press.
    QTest::mouseClick(f.tree.viewport(), Qt::LeftButton, {}, p);
    QTest::mouseDClick(f.tree.viewport(), Qt::LeftButton, {}, p);
    QTest::mouseRelease(f.tree.viewport(), Qt::LeftButton, {}, p);
    EXPECT_EQ(f.events, QStringList({"?A=2", "!A=2", "?A=1", "!A=1"}));
    EXPECT_FALSE(f.at("A")->Expanded());
    EXPECT_EQ(dbl, 0);
}

TEST(CheckTree, SpaceTogglesTheSelectedNode) {
    Fixture f({"a=1", "b=0"});
    QStringList keys;
    // Only counts the presses; leaving the key unchanged lets the toggle go on.
    f.tree.OnKeyDown = [&](int& key, Qt::KeyboardModifiers) { keys << QString::number(key); };
    f.tree.SetFocus();
    f.tree.SetSelected(f.at("a"));
    QTest::keyClick(&f.tree, Qt::Key_Space);
    EXPECT_EQ(f.at("a")->StateIndex(), 2);
    QTest::keyClick(&f.tree, Qt::Key_Space);
    EXPECT_EQ(f.at("a")->StateIndex(), 1);
    EXPECT_EQ(keys.size(), 2);
    // A handler that swallows the key keeps the state.
    f.tree.OnKeyDown = [](int& key, Qt::KeyboardModifiers) { key = 0; };
    QTest::keyClick(&f.tree, Qt::Key_Space);
    EXPECT_EQ(f.at("a")->StateIndex(), 1);
    f.tree.OnKeyDown = nullptr;
    f.tree.SetSelected(f.at("b"));
    QTest::keyClick(&f.tree, Qt::Key_Space);
    // A node without a box ignores the space key even when it is selected.
    EXPECT_EQ(f.at("b")->StateIndex(), 0);
    EXPECT_EQ(f.events, QStringList({"?a=2", "!a=2", "?a=1", "!a=1"}));
}

TEST(CheckTree, WithoutCascadeOnlyTheClickedNodeChanges) {
    Fixture f({"A=1", "A/a=1", "A/b=1"});
    f.clickBox("A");
    f.clickBox("A/a");
    EXPECT_EQ(f.states(), "A=2 A/a=2 A/b=1");
}

// A parent is 2 when its boxed children are all 2, 1 when they are all 1, and otherwise 3.
TEST(CheckTree, CascadePassesStatesDownAndUp) {
    // R/A/n and R/C have no box. The first has a boxed child to be reached through it, the second
    // is a leaf that must not count in R's state.
    const QStringList tree = {"R=1", "R/A=1", "R/A/a=1", "R/A/b=1", "R/A/n=0", "R/A/n/x=1", "R/B=1", "R/C=0"};
    struct Case {
        QStringList clicks;
        QString states;
    };
    // Clicking R/A checks a, b and, through n, also x; R becomes 3 because B is still 1. Clicking
    // a and then b makes A checked although x is still 1: on the way up only A's own boxed
    // children count, and n has no box.
    const Case cases[] = {
        // Down through a box-less node to its boxed child; up to the root.
        {{"R/A"}, "R=3 R/A=2 R/A/a=2 R/A/b=2 R/A/n=0 R/A/n/x=2 R/B=1 R/C=0"},
        {{"R"}, "R=2 R/A=2 R/A/a=2 R/A/b=2 R/A/n=0 R/A/n/x=2 R/B=2 R/C=0"},
        {{"R", "R/A/a"}, "R=3 R/A=3 R/A/a=1 R/A/b=2 R/A/n=0 R/A/n/x=2 R/B=2 R/C=0"},
        {{"R/A/a", "R/A/b"}, "R=3 R/A=2 R/A/a=2 R/A/b=2 R/A/n=0 R/A/n/x=1 R/B=1 R/C=0"},
        {{"R/A/a", "R/A/a"}, "R=1 R/A=1 R/A/a=1 R/A/b=1 R/A/n=0 R/A/n/x=1 R/B=1 R/C=0"},
        {{"R/A", "R/B"}, "R=2 R/A=2 R/A/a=2 R/A/b=2 R/A/n=0 R/A/n/x=2 R/B=2 R/C=0"},
        {{"R", "R"}, "R=1 R/A=1 R/A/a=1 R/A/b=1 R/A/n=0 R/A/n/x=1 R/B=1 R/C=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicks.join(",").toStdString());
        // Built anew so that each case starts from the unchecked tree and not from the clicks
        // before it.
        Fixture f(tree);
        f.tree.SetCascade(true);
        for (const QString& click : c.clicks)
            f.clickBox(click);
        EXPECT_EQ(f.states(), c.states);
    }
}

TEST(CheckTree, CascadeAsksForEveryNodeItChanges) {
    Fixture f({"R=1", "R/a=1", "R/b=2", "R/c=1"});
    f.tree.SetCascade(true);
    // Keeps the fixture's logging handler, so the replacement below can still record each question
    // before it answers.
    auto asked = f.tree.OnStateChanging;
    f.tree.OnStateChanging = [&](TTreeNode* n, int state, bool& allow) {
        asked(n, state, allow);
        // Refusing c leaves it at 1 while a and b are 2. The root was already set to 2 and
        // therefore has to be corrected to 3 on the way up, with a second question of its own.
        allow = n->Text() != "c";
    };
    f.clickBox("R");
    // Clicked node first, then down (b already checked is not asked), then up.
    EXPECT_EQ(f.events, QStringList({"?R=2", "!R=2", "?a=2", "!a=2", "?c=2", "?R=3", "!R=3"}));
    EXPECT_EQ(f.states(), "R=3 R/a=2 R/b=2 R/c=1");
}

TEST(CheckTree, BoxesAreDrawnPerStateAndTextsTakeCustomColours) {
    Fixture f({"off=1", "on=2", "partly=3", "none=0"});
    f.tree.OnCustomDrawItem = [](TTreeNode* n, const TCustomDrawState&, TNodeDraw& draw) {
        if (n->Text() == "on")
            draw.BrushColor = QColor(0x12, 0x34, 0x56);
    };
    const QImage shot = f.tree.viewport()->grab().toImage();
    // The box rectangle is in viewport coordinates, the same as the grabbed picture, so it can be
    // cut out directly.
    auto boxOf = [&](const QString& path) { return shot.copy(f.tree.StateImageRect(f.at(path))); };
    const QImage off = boxOf("off"), on = boxOf("on"), partly = boxOf("partly");
    EXPECT_FALSE(off.isNull());
    EXPECT_NE(off, on);
    EXPECT_NE(off, partly);
    EXPECT_NE(on, partly);
    const QRect onRow = f.tree.visualItemRect(f.at("on"));
    // Sampled near the right end of the row, away from the glyphs, where only the brush colour
    // should show.
    EXPECT_EQ(shot.pixelColor(onRow.right() - 2, onRow.center().y()), QColor(0x12, 0x34, 0x56));
}

// ChangeState asks, reports and cascades, unlike SetStateIndex. Unchecking R afterwards asks about
// R and a only, because b never left state 1.
TEST(CheckTree, AChangeFromTheProgramGoesTheWayOfAClick) {
    Fixture f({"R=1", "R/a=1", "R/b=1", "R/n=0"});
    f.tree.SetCascade(true);
    f.tree.ChangeState(f.at("R/a"), csChecked);
    EXPECT_EQ(f.events, QStringList({"?a=2", "!a=2", "?R=3", "!R=3"}));
    f.events.clear();
    f.tree.ChangeState(f.at("R"), csUnchecked);
    EXPECT_EQ(f.events, QStringList({"?R=1", "!R=1", "?a=1", "!a=1"}));
    // The same state again, or a node without a box: nothing.
    f.events.clear();
    f.tree.ChangeState(f.at("R"), csUnchecked);
    f.tree.ChangeState(f.at("R/n"), csChecked);
    EXPECT_TRUE(f.events.isEmpty());
    EXPECT_EQ(f.states(), "R=1 R/a=1 R/b=1 R/n=0");
}
