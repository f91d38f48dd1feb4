// The masked edit: the toolkit's mask text translated for Qt, the check
// when the user leaves a changed, incomplete entry, and exception handlers
// bound to a widget and everything inside it.
#include "platform/Application.h"
#include "platform/MaskEdit.h"
#include "tests/support/QtPrinters.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace plat;

namespace {

// Rethrowing is how the text is reached, since an exception_ptr cannot be looked into directly.
// The pointer must not be null, and an exception not derived from std::exception passes on to the
// caller.
QString messageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

// Records what reaches the application-wide handler while it lives.
struct AppHandler {
    QStringList caught;
    ExceptionHandler previous;
    AppHandler() {
        // The lambda keeps this, so the object must stay where it was built until the destructor
        // puts the previous handler back. Nested instances have to end in reverse order, as locals
        // do.
        previous = setApplicationExceptionHandler([this](std::exception_ptr e) { caught << messageOf(e); });
    }
    ~AppHandler() { setApplicationExceptionHandler(previous); }
};

// A window with the masked edit, a second field to move the focus to, and a button. The controls
// are created without a parent; adding them to the window's layout makes the window their owner,
// so nothing here deletes them.
struct Form {
    QWidget window;
    TMaskEdit* mac = new TMaskEdit;
    TEdit* other = new TEdit;
    TButton* button = new TButton("Go");
    QStringList log;

    Form() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(mac);
        layout->addWidget(other);
        layout->addWidget(button);
        mac->setObjectName("MaskEdit1");
        // Twelve letter or digit places in six pairs. Nothing follows the semicolon, so the
        // literals stay part of Text, as they do when the field is left out.
        mac->SetEditMask("!AA-AA-AA-AA-AA-AA;");
        mac->OnExit = [this] { log << "exit " + mac->Text(); };
    }
    // Gives the masked edit the focus with the cursor at the first place. Tests must stop on
    // false: without an active window the focus changes they rely on may not happen.
    bool start() {
        window.show();
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        mac->setFocus();
        mac->setCursorPosition(0);
        return mac->hasFocus();
    }
};

} // namespace

TEST(MaskEdit, ToolkitMasksTranslated) {
    struct Row {
        const char* mask;
        const char* qt;
        bool saveLiterals;
    };
    // The digit signs swap meaning between the two notations: in "!99/99/00;1;_" the toolkit's
    // optional 9 becomes Qt's 0 and its required 0 becomes Qt's 9, the leading "!" is dropped, and
    // "00/00/99;_" remains. The second field goes into saveLiterals, false only for "0" here, and
    // the third becomes Qt's blank character, "_" when absent. "<>" ends case conversion, which Qt
    // writes as "!", and an underscore in the mask turns into a space.
    const Row rows[] = {
        {"!AA-AA-AA-AA-AA-AA;", "NN-NN-NN-NN-NN-NN;_", true},
        {"!99/99/00;1;_", "00/00/99;_", true},
        {"LLL;0; ", "AAA; ", false},
        {">LL<ll", ">AA<aa;_", true},
        {"<>Cc", "!Xx;_", true},
        {"(000)_000", "(999) 999;_", true},
        // Letters that mean something to Qt stay literals.
        {"N-x-\\A", "\\N-\\x-\\A;_", true},
        {"#0;1;*", "#9;*", true},
        {"", "", true},
    };
    for (const Row& r : rows) {
        const TranslatedMask m = translateEditMask(r.mask);
        EXPECT_EQ(m.inputMask, QString::fromUtf8(r.qt)) << r.mask;
        EXPECT_EQ(m.saveLiterals, r.saveLiterals) << r.mask;
    }
}

TEST(MaskEdit, MacMaskTakesLettersAndDigitsAndKeepsTheDashes) {
    Form f;
    ASSERT_TRUE(f.start());
    // Only the twelve characters are typed; the dashes come from the mask.
    QTest::keyClicks(f.mac, "0a1B2c3D4e5F");
    EXPECT_EQ(f.mac->Text(), "0a-1B-2c-3D-4e-5F");
    EXPECT_TRUE(f.mac->Complete());
    EXPECT_TRUE(f.mac->Modified());
    // Text set by code clears the modified mark left by the typing, and that mark decides whether
    // leaving the edit is checked.
    f.mac->SetText("01-02-03-04-05-06");
    EXPECT_FALSE(f.mac->Modified());
    f.mac->SetText("01-02");
    // "01-02" fills four of the twelve places. The other eight read back as spaces, not as the
    // mask's underscore, with the dashes still between the pairs.
    EXPECT_EQ(f.mac->Text(), "01-02-  -  -  -  ");
    f.mac->SetText("01-02-03-04-05-06");
    EXPECT_EQ(f.mac->displayText(), "01-02-03-04-05-06");

    // Literals left out of Text by the mask's second field.
    TMaskEdit date;
    date.SetEditMask("00/00;0;_");
    date.SetText("12/34");
    EXPECT_EQ(date.Text(), "1234");
    date.SetText("1");
    // One place of four is filled, so three spaces follow; the slash is left out here too.
    EXPECT_EQ(date.Text(), "1   ");
    EXPECT_FALSE(date.Complete());
}

TEST(MaskEdit, ChangedIncompleteEntryThrowsBeforeExit) {
    struct Row {
        const char* what;
        const char* typed;   // by the user; null: set by code
        const char* code;    // text set by code first
        bool throws;
    };
    const Row rows[] = {
        {"typed half", "0102", "", true},
        {"typed whole", "010203040506", "", false},
        {"set by code, incomplete, untouched", nullptr, "01-02", false},
        {"set by code, complete", nullptr, "01-02-03-04-05-06", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        AppHandler handler;
        Form f;
        ASSERT_TRUE(f.start());
        f.mac->SetText(r.code);
        if (r.typed) {
            f.mac->setCursorPosition(0);
            // Key events, unlike SetText, mark the text as modified. "0102" fills four places of
            // twelve and is refused on leaving; all twelve digits pass.
            QTest::keyClicks(f.mac, r.typed);
        }
        // The check runs inside this focus change. Its exception ends up in the application-wide
        // handler instead of coming out of setFocus, and OnExit is not called for a refused entry.
        f.other->setFocus();
        // Refused: the user is back in the edit once the move has ended.
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), r.throws ? static_cast<QWidget*>(f.mac) : f.other);
        if (r.throws) {
            EXPECT_EQ(handler.caught, QStringList{"Invalid input value in MaskEdit1"});
            EXPECT_TRUE(f.log.isEmpty()) << f.log.join(", ").toStdString();
            // Called directly, the same check throws to its caller. The entry is still changed and
            // incomplete, so it can be repeated.
            EXPECT_THROW(f.mac->ValidateEdit(), EMaskEditError);
            try {
                f.mac->ValidateEdit();
            } catch (const EMaskEditError& e) {
                EXPECT_EQ(e.Edit, f.mac);
            }
        } else {
            EXPECT_TRUE(handler.caught.isEmpty());
            EXPECT_EQ(f.log, QStringList{"exit " + f.mac->Text()});
        }
    }
}

TEST(MaskEdit, HandlerBoundToASubtreeLeavesTheApplicationsOwn) {
    AppHandler app;
    Form inner;
    Form outer;
    QStringList bound;
    bindExceptionHandler(&inner.window, [&](std::exception_ptr e) { bound << messageOf(e); });
    // f is captured by value because the loop variable changes; inner outlives both clicks, so a
    // reference will do.
    for (Form* f : {&inner, &outer})
        f->button->OnClick = [f, &inner] {
            throw std::runtime_error(f == &inner ? "inner" : "outer");
        };
    QTest::mouseClick(inner.button, Qt::LeftButton);
    QTest::mouseClick(outer.button, Qt::LeftButton);
    EXPECT_EQ(bound, QStringList{"inner"});
    EXPECT_EQ(app.caught, QStringList{"outer"});

    // A handler bound nearer to the control wins; unbinding gives the
    // control back to the next one out.
    QStringList nearer;
    auto* box = new QWidget(&inner.window);
    auto* button = new TButton("Inside", box);
    button->OnClick = [] { throw std::runtime_error("deep"); };
    bindExceptionHandler(box, [&](std::exception_ptr e) { nearer << messageOf(e); });
    QTest::mouseClick(button, Qt::LeftButton);
    // An empty handler removes the binding. The first click went to nearer, so this second "deep"
    // must land in bound, the handler of the enclosing window.
    bindExceptionHandler(box, {});
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(nearer, QStringList{"deep"});
    EXPECT_EQ(bound, (QStringList{"inner", "deep"}));

    // The binding ends with its widget.
    {
        QWidget gone;
        bindExceptionHandler(&gone, [&](std::exception_ptr) { bound << "gone"; });
    }
    QTest::mouseClick(outer.button, Qt::LeftButton);
    EXPECT_EQ(app.caught, (QStringList{"outer", "outer"}));
    // bound was declared after inner and is destroyed before it, so the handler that refers to it
    // is taken off while both still exist.
    bindExceptionHandler(&inner.window, {});
}
