// An edit's exit event runs synchronously when the focus moves to another
// control, before that control's own click or change handler: the windows
// commit a typed value on exit and expect the value committed when the
// next handler reads it.
#include "platform/Controls.h"
#include "platform/TreeView.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include <gtest/gtest.h>

using namespace plat;

namespace {

// The controls start without a parent and pass to window when the layout takes them. window is the
// first member and so is destroyed last: node and log are gone before its destructor deletes the
// controls.
struct Form {
    QWidget window;
    TEdit* edit1 = new TEdit;
    TEdit* edit2 = new TEdit;
    TTreeView* tree = new TTreeView;
    TButton* button = new TButton("Send");
    QToolButton* tool = new QToolButton;
    TTreeNode* node = nullptr;
    QStringList log;

    Form() {
        auto* layout = new QVBoxLayout(&window);
        // Adding order matters to the Tab case below, which expects edit2 to follow edit1.
        for (QWidget* w : std::initializer_list<QWidget*>{edit1, edit2, tree, button, tool})
            layout->addWidget(w);
        tool->setText("Tool");
        tree->Items.AddChild(nullptr, "first");
        node = tree->Items.AddChild(nullptr, "device");
        edit1->OnEnter = [this] { log << "edit1.enter"; };
        edit1->OnExit = [this] { log << "edit1.exit"; };
        edit2->OnEnter = [this] { log << "edit2.enter"; };
        edit2->OnExit = [this] { log << "edit2.exit"; };
        tree->OnEnter = [this] { log << "tree.enter"; };
        tree->OnChange = [this](TTreeNode* n) { log << "tree.change:" + n->Text(); };
        tree->OnClick = [this] { log << "tree.click"; };
        button->OnEnter = [this] { log << "button.enter"; };
        button->OnClick = [this] { log << "button.click"; };
        QObject::connect(tool, &QToolButton::clicked, [this] { log << "tool.click"; });
        window.resize(300, 400);
    }

    // Shown, active, the focus in edit1, nothing logged yet.
    bool start() {
        // Focus events need an active window, so a false return means the platform did not
        // activate it, and callers assert on that. The log is cleared after setFocus because
        // taking the focus already runs edit1's OnEnter.
        window.show();
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        edit1->setFocus();
        log.clear();
        return edit1->hasFocus();
    }

    // The rectangle is in viewport coordinates, which is why clicks on the node are sent to
    // tree->viewport() and not to the tree itself.
    QPoint nodePoint() const { return tree->visualItemRect(node).center(); }
};

} // namespace

TEST(FocusEvents, ExitRunsAtOnceAndBeforeTheNextControlsHandlers) {
    struct Row {
        const char* what;
        std::function<void(Form&)> act;
        QStringList expected;
    };
    const std::vector<Row> rows = {
        {"click on a tree node",
         [](Form& f) { QTest::mouseClick(f.tree->viewport(), Qt::LeftButton, {}, f.nodePoint()); },
         {"edit1.exit", "tree.enter", "tree.change:device", "tree.click"}},
        {"click on a button", [](Form& f) { QTest::mouseClick(f.button, Qt::LeftButton); },
         {"edit1.exit", "button.enter", "button.click"}},
        {"code moves the focus", [](Form& f) { f.edit2->SetFocus(); }, {"edit1.exit", "edit2.enter"}},
        {"Tab key", [](Form& f) { QTest::keyClick(f.edit1, Qt::Key_Tab); }, {"edit1.exit", "edit2.enter"}},
        {"tool button takes no focus", [](Form& f) { QTest::mouseClick(f.tool, Qt::LeftButton); }, {"tool.click"}},
        {"click inside the edit itself", [](Form& f) { QTest::mouseClick(f.edit1, Qt::LeftButton); }, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A fresh form per row gives each action the same start: edit1 focused and the log empty.
        Form f;
        ASSERT_TRUE(f.start());
        r.act(f); // no event loop turn in between: all of it is synchronous
        EXPECT_EQ(f.log, r.expected);
    }
}

TEST(FocusEvents, ExitHandlerCanRejectWithABoxAndTakeTheFocusBack) {
    // The PID field: a bad value is reported, reset and focused again.
    Form f;
    ASSERT_TRUE(f.start());
    // Answers the message box raised from the exit handler, which would otherwise block the test,
    // and counts it for the check at the end.
    testsupport::ScriptedDialogs dialogs;
    f.edit1->SetText("1fff");
    f.edit1->OnExit = [&] {
        f.log << "edit1.exit";
        // A text comparison, so the case has to be made equal first: "1fff" becomes "1FFF", which
        // sorts after "1FFE" at the last character. The replacement "0020" passes, so a second
        // exit would raise no second box.
        if (f.edit1->Text().toUpper() > "1FFE") {
            plat::messageBox("Please enter the correct Pid!", "Prompt", plat::MsgIcon::Error);
            f.log << "box";
            f.edit1->SetText("0020");
            f.edit1->SelectAll();
            f.edit1->SetFocus();
        }
    };
    f.tree->OnChange = [&](TTreeNode* n) { f.log << "tree.change:" + n->Text() + " edit=" + f.edit1->Text(); };
    QTest::mouseClick(f.tree->viewport(), Qt::LeftButton, {}, f.nodePoint());
    // Just the first two entries have a fixed order here. Giving the focus back in the middle of a
    // focus change may log more, so the rest is searched for the tree's entry, which must already
    // see the reset text.
    EXPECT_EQ(f.log.mid(0, 2), QStringList({"edit1.exit", "box"}));
    EXPECT_TRUE(f.log.contains("tree.change:device edit=0020"));
    EXPECT_TRUE(f.edit1->hasFocus());
    EXPECT_EQ(dialogs.count(), 1u);
}

TEST(FocusEvents, WindowActivationIsNotAControlFocusChange) {
    Form f;
    ASSERT_TRUE(f.start());
    QWidget other;
    auto* otherEdit = new TEdit(&other);
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    otherEdit->setFocus();
    EXPECT_FALSE(f.edit1->hasFocus());
    QApplication::setActiveWindow(&f.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
    // Qt remembers the focus widget of a window and gives it the focus again on activation, so
    // edit1 loses and regains it while neither of its handlers runs.
    EXPECT_TRUE(f.edit1->hasFocus());
    EXPECT_EQ(f.log, QStringList());
}

TEST(FocusEvents, DestroyingTheActiveWindowRaisesNoEvents) {
    // A window's own members are gone by the time its controls are deleted.
    int events = 0;
    auto form = std::make_unique<Form>();
    ASSERT_TRUE(form->start());
    // The handlers set by Form write to its log, which dies before the controls. These
    // replacements count in a local declared ahead of form, so a late event would be counted and
    // not touch a dead member.
    for (TEdit* e : {form->edit1, form->edit2}) {
        e->OnEnter = [&] { ++events; };
        e->OnExit = [&] { ++events; };
        e->OnChange = [&] { ++events; };
    }
    form->tree->OnEnter = [&] { ++events; };
    form->tree->OnChange = [&](TTreeNode*) { ++events; };
    form->button->OnEnter = [&] { ++events; };
    // edit1 still has the focus here, the state in which deleting the controls would be most
    // likely to raise an exit or move the focus on.
    form.reset();
    EXPECT_EQ(events, 0);
}
