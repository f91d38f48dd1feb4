/*
 * Checks plat::TTreeView from its node structure up to input and painting. The build helper makes
 * a tree from path strings and returns its nodes by path, and pathOf turns a node back into its
 * path, so expectations can be written as plain strings. The event tests append to a list from the
 * handlers and compare the whole list, which fixes the order of events as well as their number.
 * The tree owns its nodes, so a pointer kept in the map must not be used once that node has been
 * deleted.
 */
#include "platform/TreeView.h"
#include <QTreeWidgetItemIterator>
#include "tests/support/QtPrinters.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include <map>

using namespace plat;

namespace {

// Builds a tree from paths given parent first ("A", "A/a1", ...), so the
// paths are also the expected depth-first order.
std::map<QString, TTreeNode*> build(TTreeView& tree, const QStringList& paths) {
    std::map<QString, TTreeNode*> nodes;
    // Each path must be unique: a repeated one would add a second node and overwrite the first in
    // the map.
    for (const QString& path : paths) {
        const int cut = path.lastIndexOf('/');
        // For "A/a1/x" the cut is 4, giving parent "A/a1" and text "x". A path with no slash gives
        // -1, so it has no parent and keeps its whole text. A parent not listed earlier makes at()
        // throw.
        TTreeNode* parent = cut < 0 ? nullptr : nodes.at(path.left(cut));
        nodes[path] = tree.Items.AddChild(parent, path.mid(cut + 1));
    }
    return nodes;
}

// Climbs the Parent() links and puts each text in front; the node must not be null.
QString pathOf(const TTreeNode* node) {
    QString path = node->Text();
    for (TTreeNode* p = node->Parent(); p; p = p->Parent())
        path = p->Text() + "/" + path;
    return path;
}

// Goes through Item(i) and not through GetNext, so a wrong absolute index shows up as a wrong
// path.
QStringList walkByIndex(const TTreeView& tree) {
    QStringList out;
    for (int i = 0; i < tree.Items.Count(); ++i)
        out << pathOf(tree.Items.Item(i));
    return out;
}

// One flat colour, so that a painted image can be recognised by comparing single pixels.
QIcon solid(QColor c) {
    QPixmap p(16, 16);
    p.fill(c);
    return QIcon(p);
}

// Parents come before their children and siblings stay together, so a path's position here is also
// its node's AbsoluteIndex. Tests rely on this, so a new path must go in at its depth-first place.
const QStringList kPaths = {"A", "A/a1", "A/a1/x", "A/a1/y", "A/a2", "B", "C", "C/c1", "C/c1/z"};

} // namespace

TEST(TreeView, NodesKnowTheirPlaceInTheTree) {
    TTreeView tree;
    auto nodes = build(tree, kPaths);
    ASSERT_EQ(tree.Items.Count(), kPaths.size());
    for (int i = 0; i < kPaths.size(); ++i) {
        const QString& path = kPaths[i];
        SCOPED_TRACE(path.toStdString());
        TTreeNode* n = nodes.at(path);
        const QStringList parts = path.split('/');
        // For example "A/a1/y" is at position 3, so its absolute index is 3, its level 2 and its
        // parent "A/a1".
        EXPECT_EQ(n->AbsoluteIndex(), i);
        EXPECT_EQ(tree.Items.Item(i), n);
        EXPECT_EQ(n->Level(), parts.size() - 1);
        EXPECT_EQ(n->Parent(), parts.size() > 1 ? nodes.at(path.section('/', 0, -2)) : nullptr);
        // Index among siblings, and the sibling links agree with it.
        const QTreeWidgetItem* parent = n->parent() ? n->parent() : tree.invisibleRootItem();
        EXPECT_EQ(n->Index(), parent->indexOfChild(n));
        if (TTreeNode* next = n->getNextSibling()) {
            EXPECT_EQ(next->Index(), n->Index() + 1);
        }
        if (TTreeNode* prev = n->getPrevSibling()) {
            EXPECT_EQ(prev->Index(), n->Index() - 1);
        }
        // Depth-first neighbours may be on other levels: after "A/a1/y" comes "A/a2", and after
        // that "B". Both ends of the walk give null.
        EXPECT_EQ(n->GetNext(), i + 1 < kPaths.size() ? nodes.at(kPaths[i + 1]) : nullptr);
        EXPECT_EQ(n->GetPrev(), i > 0 ? nodes.at(kPaths[i - 1]) : nullptr);
    }
    EXPECT_EQ(tree.Items.GetFirstNode(), nodes.at("A"));
    EXPECT_EQ(nodes.at("A")->Count(), 2);
    EXPECT_EQ(nodes.at("A")->getFirstChild(), nodes.at("A/a1"));
    EXPECT_EQ(nodes.at("A")->GetLastChild(), nodes.at("A/a2"));
    // An index out of range gives null, for a node's children as for the whole tree below.
    EXPECT_EQ(nodes.at("A")->Item(5), nullptr);
    EXPECT_EQ(nodes.at("B")->getFirstChild(), nullptr);
    EXPECT_EQ(tree.Items.Item(kPaths.size()), nullptr);
    EXPECT_EQ(tree.Items.Item(-1), nullptr);

    QStringList iterated;
    for (TTreeNode* n : tree.Items)
        iterated << pathOf(n);
    EXPECT_EQ(iterated, kPaths);
}

TEST(TreeView, AddInsertAndDeleteKeepIndexesRight) {
    TTreeView tree;
    auto nodes = build(tree, {"A", "A/a1", "B"});
    int payload = 7;
    // The node passed in plays a different part in each call. For AddChildFirst it is the parent;
    // for AddObject and AddFirst it is a sibling whose level gets the new node last or first; for
    // Insert and InsertObject it is the node to go in front of. Add with null appends at the top
    // level.
    TTreeNode* a0 = tree.Items.AddChildFirst(nodes.at("A"), "a0");
    TTreeNode* a2 = tree.Items.AddObject(nodes.at("A/a1"), "a2", &payload);
    tree.Items.Insert(nodes.at("B"), "AB");
    tree.Items.AddFirst(nodes.at("B"), "0");
    tree.Items.Add(nullptr, "Z");
    tree.Items.InsertObject(a0, "a-", &payload);
    EXPECT_EQ(a2->Data(), &payload);
    EXPECT_EQ(walkByIndex(tree), QStringList({"0", "A", "A/a-", "A/a0", "A/a1", "A/a2", "AB", "B", "Z"}));

    tree.Items.Delete(nodes.at("A/a1"));
    // Left in front of a2 are "0", "A", "A/a-" and "A/a0", hence 4 in the whole tree and 2 among
    // its siblings.
    EXPECT_EQ(a2->AbsoluteIndex(), 4);
    EXPECT_EQ(a2->Index(), 2);
    // This also destroys a0 and a2, so neither pointer may be used from here on.
    nodes.at("A")->DeleteChildren();
    EXPECT_EQ(walkByIndex(tree), QStringList({"0", "A", "AB", "B", "Z"}));
    // Changes made through Qt directly are seen too.
    delete tree.takeTopLevelItem(0);
    tree.addTopLevelItem(new TTreeNode);
    // "A", "AB", "B" and "Z" are left, plus the new node with no text at the end.
    EXPECT_EQ(tree.Items.Count(), 5);
    EXPECT_EQ(nodes.at("B")->AbsoluteIndex(), 2);
    EXPECT_EQ(tree.Items.Item(4)->Text(), "");
    tree.Items.Clear();
    EXPECT_EQ(tree.Items.Count(), 0);
    EXPECT_EQ(tree.Items.GetFirstNode(), nullptr);
}

TEST(TreeView, ThousandsOfNodesWalkInAbsoluteOrder) {
    TTreeView tree;
    // Must be matched by the EndUpdate below, before the tree is checked.
    tree.Items.BeginUpdate();
    for (int f = 0; f < 20; ++f) {
        TTreeNode* point = tree.Items.AddChild(nullptr, QString("F%1").arg(f));
        for (int t = 0; t < 10; ++t) {
            TTreeNode* type = tree.Items.AddChild(point, "T");
            for (int d = 0; d < 25; ++d)
                tree.Items.AddChildObject(type, "D", reinterpret_cast<void*>(quintptr(d + 1)));
        }
    }
    tree.Items.EndUpdate();
    // 20 points, each with 10 types of 25 nodes: 20 * (1 + 10 * 26) = 5220.
    const int total = 20 * (1 + 10 * (1 + 25));
    ASSERT_EQ(tree.Items.Count(), total);
    int i = 0;
    // Compares three views of the order at each step: the GetNext walk, AbsoluteIndex and Item.
    for (TTreeNode* n = tree.Items.GetFirstNode(); n; n = n->GetNext(), ++i) {
        ASSERT_EQ(n->AbsoluteIndex(), i);
        ASSERT_EQ(tree.Items.Item(i), n);
    }
    // A walk that ended early would pass every check inside the loop, so the count is checked as
    // well.
    EXPECT_EQ(i, total);
}

TEST(TreeView, SelectionFromCodeFiresChangeAndAsksChanging) {
    TTreeView tree;
    auto nodes = build(tree, kPaths);
    QStringList events;
    tree.OnChange = [&](TTreeNode* n) { events << "change:" + (n ? pathOf(n) : QString("none")); };
    tree.SetSelected(nodes.at("A/a2"));
    tree.SetSelected(nodes.at("A/a2")); // same node: nothing
    nodes.at("B")->SetSelected(true);
    EXPECT_EQ(events, QStringList({"change:A/a2", "change:B"}));
    EXPECT_EQ(tree.Selected(), nodes.at("B"));
    EXPECT_TRUE(nodes.at("B")->Selected());

    // Refuses only "C". The handler reads n without a null check, so it is removed before the
    // selection is cleared further down.
    tree.OnChanging = [&](TTreeNode* n, bool& allow) {
        events << "changing:" + pathOf(n);
        allow = n->Text() != "C";
    };
    events.clear();
    tree.SetSelected(nodes.at("C"));
    tree.SetSelected(nodes.at("A"));
    // The refused "C" leaves a question but no change event; "A" is asked about first and reported
    // after.
    EXPECT_EQ(events, QStringList({"changing:C", "changing:A", "change:A"}));
    EXPECT_EQ(tree.Selected(), nodes.at("A"));

    events.clear();
    tree.OnChanging = nullptr;
    tree.SetSelected(nullptr);
    EXPECT_EQ(events, QStringList({"change:none"}));
    EXPECT_EQ(tree.Selected(), nullptr);
}

TEST(TreeView, DeletingTheSelectedNodeMovesTheSelectionWithAnEvent) {
    struct Row {
        const char* selected;
        const char* deleted;
    };
    // The selected node goes by itself, with its parent, with its grandparent, and with a
    // top-level node of another branch.
    const Row rows[] = {{"A/a1/x", "A/a1/x"}, {"A/a1/x", "A/a1"}, {"A/a1/x", "A"}, {"C/c1/z", "C"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.selected) + " deleting " + r.deleted);
        TTreeView tree;
        auto nodes = build(tree, kPaths);
        tree.SetSelected(nodes.at(r.selected));
        std::vector<TTreeNode*> told;
        int partNodes = 0; // nodes met that are no longer whole
        tree.OnChange = [&](TTreeNode* n) {
            told.push_back(n);
            // The handler walks the whole tree while the deletion is under way. A node whose
            // TTreeNode part has already been destroyed is only a QTreeWidgetItem, so the cast
            // gives null and it is counted.
            for (QTreeWidgetItemIterator it(&tree); *it; ++it)
                partNodes += dynamic_cast<TTreeNode*>(*it) == nullptr;
        };
        nodes.at(r.deleted)->Delete();
        EXPECT_EQ(partNodes, 0);
        // One event per deletion, however many nodes go: deleting "A" removes five.
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0], tree.Selected());
        ASSERT_NE(told[0], nullptr);
        EXPECT_GE(told[0]->AbsoluteIndex(), 0);
        // The new selection must lie outside the deleted branch; a node inside it would be gone as
        // soon as the call ends.
        EXPECT_FALSE(pathOf(told[0]).startsWith(r.deleted));
    }
    // The last node going leaves nothing selected.
    TTreeView tree;
    auto nodes = build(tree, {"only"});
    tree.SetSelected(nodes.at("only"));
    std::vector<TTreeNode*> told;
    tree.OnChange = [&](TTreeNode* n) { told.push_back(n); };
    tree.Items.Clear();
    // The braces make a vector with one null element, not an empty one: exactly one event,
    // reporting no node.
    EXPECT_EQ(told, std::vector<TTreeNode*>{nullptr});
}

// The tree of kPaths, all expanded, on screen.
struct ShownTree {
    QWidget window;
    // Owned by the window, which is declared first because it must exist before its child is made.
    TTreeView* tree = new TTreeView(&window);
    std::map<QString, TTreeNode*> nodes;
    ShownTree() {
        tree->resize(300, 300);
        nodes = build(*tree, kPaths);
        // Must follow the building, as only nodes that exist can be expanded; the mouse tests need
        // every row laid out to find its rectangle.
        tree->FullExpand();
        window.show();
    }
};

TEST(TreeView, MouseAndKeys) {
    ShownTree shown;
    TTreeView* tree = shown.tree;
    auto& nodes = shown.nodes;

    QStringList events;
    tree->OnChange = [&](TTreeNode* n) { events << "change:" + pathOf(n); };
    tree->OnClick = [&] { events << "click"; };
    tree->OnDblClick = [&] { events << "dblclick"; };
    tree->OnMouseDown = [&](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
        TTreeNode* n = tree->GetNodeAt(x, y);
        events << QString("down%1:%2").arg(b == Qt::RightButton ? "R" : "L", n ? pathOf(n) : "none");
    };
    tree->OnMouseUp = [&](Qt::MouseButton, Qt::KeyboardModifiers, int, int) { events << "up"; };

    // visualItemRect gives viewport coordinates, which is why the clicks go to the viewport and
    // not to the tree.
    const QPoint b = tree->visualItemRect(nodes.at("B")).center();
    const QPoint c1 = tree->visualItemRect(nodes.at("C/c1")).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, b);
    // The selection has already moved when OnMouseDown runs, and the click is reported before the
    // button's up event.
    EXPECT_EQ(events, QStringList({"change:B", "downL:B", "click", "up"}));

    // The right button does not move the selection.
    events.clear();
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, c1);
    // The right button reports down and up but no click.
    EXPECT_EQ(events, QStringList({"downR:C/c1", "up"}));
    EXPECT_EQ(tree->Selected(), nodes.at("B"));

    // A click on empty space clicks but keeps the selection.
    events.clear();
    // This point lies near the bottom of the 300 pixel high tree, below the last row.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(150, 290));
    EXPECT_EQ(events, QStringList({"downL:none", "click", "up"}));
    EXPECT_EQ(tree->Selected(), nodes.at("B"));

    events.clear();
    // What a real double click delivers: press, release, press, double click, release.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, b);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, b);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, b);
    EXPECT_TRUE(events.contains("dblclick")) << events.join(" ").toStdString();
    // count() matches whole entries, so "dblclick" is not taken for a "click". The release that
    // ends the double click must not add a second one.
    EXPECT_EQ(events.count("click"), 1) << events.join(" ").toStdString();

    // Keys move the selection, asking OnChanging first.
    events.clear();
    tree->OnChanging = [&](TTreeNode* n, bool& allow) { allow = n != nodes.at("C/c1"); };
    // From "B" the first key reaches "C"; the second would reach "C/c1" and is refused, so only
    // one change is reported.
    QTest::keyClick(tree, Qt::Key_Down);
    QTest::keyClick(tree, Qt::Key_Down);
    EXPECT_EQ(events, QStringList({"change:C"}));
    EXPECT_EQ(tree->Selected(), nodes.at("C"));
    // A refused click leaves the selection too.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, c1);
    EXPECT_EQ(tree->Selected(), nodes.at("C"));
}

// Every path asks OnChanging once, before the move where it can: a typed
// letter first, a move made on the widget itself after, put back when
// refused without a change event; a node going away is never put back.
TEST(TreeView, EveryPathAsksChangingOnceAndARefusalLeavesTheSelection) {
    ShownTree shown;
    TTreeView* tree = shown.tree;
    auto& nodes = shown.nodes;
    // Done before the handlers are set, so it leaves no events.
    tree->SetSelected(nodes.at("A"));

    QStringList events;
    bool refuse = true;
    tree->OnChange = [&](TTreeNode* n) { events << "change:" + (n ? pathOf(n) : QString("none")); };
    tree->OnChanging = [&](TTreeNode* n, bool& allow) {
        // Records the node asked about and the text of the node selected at that moment.
        // "changing:B:A" means the question came while "A" was still selected, that is, before the
        // move.
        events << "changing:" + (n ? pathOf(n) : QString("none")) + ":" +
                      (tree->Selected() ? tree->Selected()->Text() : QString("none"));
        allow = !refuse;
    };
    // Each move starts from "A" and is run twice, first refused and then allowed; target is where
    // it leads when allowed.
    const struct {
        const char* what;
        std::function<void()> move;
        const char* target;
    } paths[] = {
        {"Down", [&] { QTest::keyClick(tree, Qt::Key_Down); }, "A/a1"},
        {"End", [&] { QTest::keyClick(tree, Qt::Key_End); }, "C/c1/z"},
        {"click", [&] { QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                                         tree->visualItemRect(nodes.at("C")).center()); }, "C"},
        {"SetSelected", [&] { tree->SetSelected(nodes.at("A/a2")); }, "A/a2"},
        {"setCurrentItem", [&] { tree->setCurrentItem(nodes.at("A/a1/y")); }, "A/a1/y"},
        {"typed letter", [&] { QTest::keyClicks(tree, "B"); }, "B"},
    };
    for (const auto& p : paths) {
        SCOPED_TRACE(p.what);
        // The return to "A" must itself be allowed, or the previous path's target would stay
        // selected.
        refuse = false;
        tree->SetSelected(nodes.at("A"));
        refuse = true;
        events.clear();
        p.move();
        ASSERT_FALSE(events.isEmpty());
        // The widget's own move asks once the node is current; the others before.
        const QString asked = QString("changing:") + p.target + ":" +
                              (QString(p.what) == "setCurrentItem" ? nodes.at(p.target)->Text() : QString("A"));
        // The whole list is compared, so a second question or any change event after a refusal
        // fails here.
        EXPECT_EQ(events, QStringList{asked});
        EXPECT_EQ(tree->Selected(), nodes.at("A"));
        // Asks the nodes as well as the tree, so a refused node left highlighted would be noticed.
        EXPECT_TRUE(nodes.at("A")->Selected());
        EXPECT_FALSE(nodes.at(p.target)->Selected());

        refuse = false;
        tree->SetSelected(nodes.at("A"));
        events.clear();
        p.move();
        // "changing:" does not contain "change:", so the two filters count separate events.
        EXPECT_EQ(events.filter("change:").size(), 1) << events.join(' ').toStdString();
        EXPECT_EQ(events.filter("changing:").size(), 1) << events.join(' ').toStdString();
        EXPECT_EQ(pathOf(tree->Selected()), p.target) << events.join(" ").toStdString();
    }
    // Deleting the selected node moves the selection whatever OnChanging says.
    refuse = false;
    tree->SetSelected(nodes.at("B"));
    refuse = true;
    events.clear();
    nodes.at("B")->Delete();
    // Refusal is switched on, yet the selection must still leave the node being deleted, with its
    // one change event.
    ASSERT_NE(tree->Selected(), nullptr);
    EXPECT_NE(tree->Selected()->Text(), "B");
    EXPECT_EQ(events.filter("change:").size(), 1) << events.join(' ').toStdString();
}

TEST(TreeView, FocusWithNothingSelectedSelectsNothing) {
    QWidget window;
    auto* edit = new TEdit(&window);
    auto* tree = new TTreeView(&window);
    build(*tree, kPaths);
    window.show();
    QApplication::setActiveWindow(&window);
    // Keyboard focus is only given to widgets of an active window, so the focus checks depend on
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Focus starts in the edit so that the tree really gains it later and OnEnter has something to
    // report.
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    int changes = 0, enters = 0;
    tree->OnChange = [&](TTreeNode*) { ++changes; };
    tree->OnEnter = [&] { ++enters; };
    // Qt's item views may make an item current when focus arrives and there is none; here that
    // must neither select a node nor fire OnChange.
    tree->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(tree->hasFocus());
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(tree->Selected(), nullptr);
}

TEST(TreeView, ExpandCollapseAndSort) {
    TTreeView tree;
    // The map tells "b" from "B", so both nodes can be looked up although they sort as equal.
    auto nodes = build(tree, {"b", "b/z", "b/Y", "B", "a", "a/2", "a/1", "C"});
    QStringList expanded;
    tree.OnExpanded = [&](TTreeNode* n) { expanded << pathOf(n); };
    tree.OnCollapsed = [&](TTreeNode* n) { expanded << "-" + pathOf(n); };
    tree.FullExpand();
    // Only nodes with children report, in tree order; "B" and "C" have none.
    EXPECT_EQ(expanded, QStringList({"b", "a"}));
    EXPECT_TRUE(nodes.at("a")->Expanded());
    nodes.at("a")->Collapse(false);
    EXPECT_FALSE(nodes.at("a")->Expanded());
    EXPECT_EQ(expanded.last(), "-a");

    tree.SetSelected(nodes.at("a/2"));
    // Sorts every level, not just the top: "b/z", "b/Y" become "b/Y", "b/z".
    tree.AlphaSort();
    // Without regard to case; "b" and "B" keep their order.
    EXPECT_EQ(walkByIndex(tree), QStringList({"a", "a/1", "a/2", "b", "b/Y", "b/z", "B", "C"}));
    // The selection stays with the node and not with its position: "a/2" moves from absolute index
    // 5 to 2.
    EXPECT_EQ(tree.Selected(), nodes.at("a/2"));
    EXPECT_EQ(nodes.at("a/2")->AbsoluteIndex(), 2);
}

TEST(TreeView, ImagesAndCustomDrawingReachThePaint) {
    // The tree is given pointers to these lists, so they are declared before it and outlive it.
    TImageList images({solid(Qt::red), solid(Qt::green)});
    TImageList states({solid(Qt::blue)});
    TTreeView tree;
    tree.resize(200, 100);
    tree.SetImages(&images);
    auto nodes = build(tree, {"one", "two"});
    for (auto& [path, n] : nodes) {
        // Image 0 is red and image 1 green, so the colour in a row tells whether the normal or the
        // selected image was painted.
        n->SetImageIndex(0);
        n->SetSelectedIndex(1);
    }
    nodes.at("two")->SetStateIndex(0);
    tree.SetStateImages(&states);
    tree.SetSelected(nodes.at("one"));

    std::vector<std::pair<QString, bool>> drawn;
    // The handler answers through draw: the colours set there are used to paint the node.
    tree.OnCustomDrawItem = [&](TTreeNode* n, const TCustomDrawState& st, TNodeDraw& draw) {
        drawn.emplace_back(n->Text(), st.Selected);
        if (n->Text() == "two")
            draw.BrushColor = QColor(0xEA, 0xEA, 0xEA);
        draw.FontColor = Qt::blue;
    };
    // grab() paints the widget into a pixmap without it being shown, which also runs the drawing
    // handler.
    const QImage shot = tree.grab().toImage();
    ASSERT_FALSE(drawn.empty());
    // Looks for each pair anywhere in the list, as a node may be painted more than once.
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), std::make_pair(QString("one"), true)), drawn.end());
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), std::make_pair(QString("two"), false)), drawn.end());

    auto rowHas = [&](TTreeNode* n, QColor colour) {
        // The rectangle is relative to the viewport but the picture is of the whole tree, so it is
        // moved by the viewport's position.
        const QRect r = tree.visualItemRect(n).translated(tree.viewport()->pos());
        const int y = r.center().y();
        // Scans one line of pixels through the middle of the row for an exact match, so blended
        // edge pixels do not count.
        for (int x = r.left(); x < r.right(); ++x)
            if (shot.pixelColor(x, y) == colour)
                return true;
        return false;
    };
    EXPECT_TRUE(rowHas(nodes.at("one"), Qt::green)); // selected: the selected image
    // The selected image replaces the normal one; it is not drawn on top of it.
    EXPECT_FALSE(rowHas(nodes.at("one"), Qt::red));
    EXPECT_TRUE(rowHas(nodes.at("two"), Qt::red));
    EXPECT_TRUE(rowHas(nodes.at("two"), Qt::blue)); // state image
    EXPECT_TRUE(rowHas(nodes.at("two"), QColor(0xEA, 0xEA, 0xEA)));
}
