/*
 * Exercises the sign-in window from typed password to opened main window, along with changing the
 * password and setting the first one. The password is stored as a digest under [system] pass, and
 * a successful confirmation creates the main window and hides the sign-in. Tests store the
 * settings first, then create the window, queue the answers for its input boxes and click. The
 * recorded boxes and the stored digest show which way it went. The last part covers the main
 * window's menu item that switches the sign-in on and off for the next start.
 */
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/Hubdesk.h"
#include "hubdesk/mainwin/SignInWindow.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/ScriptedDialogs.h"
#include "platform/Translator.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

// MD5 digests of known passwords ("密码" as its code page 936 bytes).
const char* const kSecret = "5eb65d433a752f20d1da4eb86c784c8a"; // "secret"
const char* const kChinese = "d2293e30f0c964c5f6242486aa8a483c"; // "密码"

// Adds the sign-in window and ways of operating it to the main window fixture. The helpers that
// enter a password report success by whether the form has a main window afterwards, so signIn()
// has to come before them.
class SignInTest : public MainWindowFixture {
protected:
    std::unique_ptr<TForm3> form;
    void TearDown() override {
        // The form goes before the base class cleans up what the window was using.
        form.reset();
        MainWindowFixture::TearDown();
    }
    TForm3& signIn() {
        // The new window is built before the assignment destroys the old one. Tests that need the
        // old one gone first, or its settings changed, reset form themselves.
        form = std::make_unique<TForm3>();
        form->show();
        return *form;
    }
    // Answers for the input boxes to come; nothing: cancelled.
    static void queue(testsupport::ScriptedDialogs& dialogs, const std::vector<std::optional<QString>>& answers) {
        // Order matters: the boxes take the answers in the order they are queued here.
        for (const auto& a : answers) {
            if (a)
                dialogs.answerInput(*a);
            else
                dialogs.cancelInput();
        }
    }
    // As the user does it: types into the password box and clicks "Confirm".
    bool typeAndConfirm(const QString& password) {
        form->Edit1->clear();
        QTest::keyClicks(form->Edit1, password);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        return form->MainWindow() != nullptr;
    }
    // Types into the password box and presses Enter there.
    bool typeAndEnter(const QString& password) {
        // A widget gets the keyboard focus only in an active window, so activation comes first.
        form->activateWindow();
        form->Edit1->setFocus();
        form->Edit1->clear();
        QTest::keyClicks(form->Edit1, password);
        QTest::keyClick(form->Edit1, Qt::Key_Return);
        return form->MainWindow() != nullptr;
    }
    // Sets the text directly instead of sending key presses, then clicks through the button's own
    // method. This is the short way for tests that are not about typing.
    bool confirm(const QString& password) {
        form->Edit1->SetText(password);
        form->Button1->Click();
        return form->MainWindow() != nullptr;
    }
};

TEST_F(SignInTest, DigestIsLowerCaseMd5OfTheAnsiBytes) {
    EXPECT_EQ(TForm3::PasswordDigest("secret"), kSecret);
    // In code page 936 the two characters are four bytes, in UTF-8 six, so the digest depends on
    // the conversion made before hashing. Stored digests match only as long as that conversion
    // stays.
    EXPECT_EQ(TForm3::PasswordDigest("密码"), kChinese);
    EXPECT_EQ(TForm3::PasswordDigest(""), "d47674ac2c7e54972b55dccb0338e717");
}

// Runs one confirmation per row. The blank check comes before the comparison, so an empty entry is
// refused even where the stored digest belongs to the empty text. The blank message is in English
// in either language, whereas the wrong-password message follows the setting and is Chinese when
// no language is stored.
TEST_F(SignInTest, ConfirmOutcomes) {
    struct Case {
        const char* what;
        const char* stored; // nullptr: no [system] pass
        const char* language;
        const char* typed;
        bool opens;
        const char* message;
        const char* caption;
    } cases[] = {
        {"right", kSecret, "0", "secret", true, nullptr, nullptr},
        {"right, Chinese password", kChinese, "1", "密码", true, nullptr, nullptr},
        {"any user name will do", kSecret, "0", "secret", true, nullptr, nullptr},
        {"wrong, English", kSecret, "0", "Secret", false, "Password error!", "VurErud Ozaravodad Erevuv"},
        {"wrong, Chinese", kSecret, "1", "x", false, "密码错误！", "提示"},
        {"wrong, no language", kSecret, nullptr, "x", false, "密码错误！", "提示"},
        {"empty", kSecret, "1", "", false, "Password can＇t be blank!", "VurErud Ozaravodad Erevuv"},
        {"stored digest of the empty text", "d47674ac2c7e54972b55dccb0338e717", "0", "", false,
         "Password can＇t be blank!", "VurErud Ozaravodad Erevuv"},
    };
    // The English boxes are expected to carry the application's name as their caption, so it is
    // set before the rows run.
    QCoreApplication::setApplicationName("VurErud Ozaravodad Erevuv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each row from an empty file. Otherwise the row without a language would find the
        // one stored by the row before.
        QFile::remove(settingsPath());
        set("system", "user", "admin");
        if (c.stored)
            set("system", "pass", c.stored);
        if (c.language)
            set("system", "language", c.language);
        // Differs from the stored user "admin" in every row, so the rows that open show that the
        // name is not compared.
        signIn().ComboBox1->SetText("someone else");
        testsupport::ScriptedDialogs dialogs;
        EXPECT_EQ(confirm(c.typed), c.opens);
        EXPECT_EQ(form->isVisible(), !c.opens);
        if (c.message) {
            ASSERT_EQ(dialogs.count(), 1u);
            EXPECT_EQ(dialogs.last().text, c.message);
            EXPECT_EQ(dialogs.last().caption, c.caption);
        } else {
            EXPECT_EQ(dialogs.count(), 0u);
            // The global pointer and the form must agree on the main window, as the form is what
            // created it.
            EXPECT_EQ(FrmMain, form->MainWindow());
            EXPECT_TRUE(form->MainWindow()->isVisible());
        }
        form.reset();
    }
}

TEST_F(SignInTest, WindowShowsTheUserAndHidesThePassword) {
    set("system", "user", "操作员");
    set("system", "language", "0");
    signIn();
    EXPECT_EQ(form->ComboBox1->Text(), "操作员");
    // The list offers just the stored user.
    EXPECT_EQ(form->ComboBox1->Items.Count(), 1);
    EXPECT_EQ(form->Edit1->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form->windowTitle(), "User Sign In");
    EXPECT_EQ(form->Button3->text(), "Change");
    // The language is read when the window is created, so the other one needs a new window.
    form.reset();
    set("system", "language", "1");
    signIn();
    EXPECT_EQ(form->windowTitle(), "用户登录");
    EXPECT_EQ(form->Button1->text(), "确定");
}

// The change asks for the old password, the new one and the new one again, each in a box that
// hides the typing. The new digest is in effect at once, in the same window.
TEST_F(SignInTest, ChangeAsksThreeHiddenAnswersAndTheNewPasswordWins) {
    set("system", "pass", kSecret);
    signIn();
    testsupport::ScriptedDialogs dialogs;
    dialogs.answerInput("secret").answerInput("n1").answerInput("n1");
    form->Button3->Click();
    ASSERT_EQ(dialogs.count(), 3u);
    const char* prompts[] = {"Input old password：    ", "Input new password：    ", "Input new password again：    "};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dialogs.shown()[i].caption, "Change password");
        EXPECT_EQ(dialogs.shown()[i].text, prompts[i]);
        EXPECT_EQ(dialogs.shown()[i].echo, plat::EchoMode::Password);
    }
    // Written out rather than computed with PasswordDigest, so a fault in the digest would show
    // here as well.
    EXPECT_EQ(value("system", "pass"), "c82561ec215a6e31807ceedf3b3bd25e");
    dialogs.clear();
    // The refused attempt leaves the window usable, so the next line can confirm in the same form.
    EXPECT_FALSE(confirm("secret"));
    EXPECT_TRUE(confirm("n1"));
}

// Whatever step the change stops at, the stored digest stays as it was. Cancelling is silent, and
// a wrong, empty or differing answer brings one message.
TEST_F(SignInTest, ChangeThatStopsLeavesThePassword) {
    struct Case {
        const char* what;
        std::vector<std::optional<QString>> answers; // nothing: cancelled
        const char* message;                         // nullptr: silent
    } cases[] = {
        {"old password wrong", {QString("nope")}, "Password error!"},
        {"cancelled at the old one", {std::nullopt}, nullptr},
        {"new one empty", {QString("secret"), QString("")}, "Password can＇t be blank!"},
        {"cancelled at the new one", {QString("secret"), std::nullopt}, nullptr},
        {"twice different", {QString("secret"), QString("a"), QString("b")}, "Different password in twice input!"},
        {"cancelled at the second", {QString("secret"), QString("a"), std::nullopt}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set("system", "pass", kSecret);
        signIn();
        testsupport::ScriptedDialogs dialogs;
        queue(dialogs, c.answers);
        form->Button3->Click();
        // Input boxes and messages are counted together: "twice different" shows 3 inputs and 1
        // message, 4 in all, while a cancelled first question makes 1. A question asked after the
        // stop would raise the count.
        const std::size_t boxes = c.answers.size() + (c.message ? 1 : 0);
        ASSERT_EQ(dialogs.count(), boxes);
        if (c.message) {
            EXPECT_EQ(dialogs.last().text, c.message);
        }
        EXPECT_EQ(value("system", "pass"), kSecret);
        form.reset();
    }
}

TEST_F(SignInTest, ASettingsFileThatRefusesTheNewDigestIsNoCrash) {
    // Reads go to the file, writes are refused.
    struct RefusingIni : TMyIniFile {
        using TMyIniFile::TMyIniFile;
        // Overriding this one method is enough, as the digest is saved through WriteString. The
        // reads stay those of the base class.
        void WriteString(const QString&, const QString&, const QString&) override {
            throw EIniFileException(QStringLiteral("Unable to write to ") + FileName());
        }
    };
    set("system", "pass", kSecret);
    signIn();
    // Swapped in after the window is built, so the window has started normally and only the saving
    // of the new digest fails.
    form->Ini = std::make_unique<RefusingIni>(settingsPath());
    testsupport::ScriptedDialogs dialogs;
    dialogs.answerInput("secret").answerInput("n1").answerInput("n1");
    EXPECT_NO_THROW(form->Button3->Click());
    // The three are the input boxes, so the failed save brings no message of its own.
    EXPECT_EQ(dialogs.count(), 3u); // nothing said
    EXPECT_EQ(value("system", "pass"), kSecret);
    dialogs.clear();
    // The old digest is still in the file, so the old password still opens the window.
    EXPECT_TRUE(confirm("secret"));
}

TEST_F(SignInTest, WithoutAStoredDigestTheChangeCannotStart) {
    signIn();
    testsupport::ScriptedDialogs dialogs;
    dialogs.answerInput("");
    form->Button3->Click();
    // One input box and one message: without a stored digest even an empty old password is turned
    // down, and no new one is asked for.
    ASSERT_EQ(dialogs.count(), 2u);
    EXPECT_EQ(dialogs.last().text, "Password error!");
    EXPECT_EQ(value("system", "pass", "none"), "none");
}

// A fresh install has no password: the one typed into the sign-in box is
// the new one once typed again in one box, and Enter is all it takes.
TEST_F(SignInTest, AFreshInstallTakesTheTypedPasswordOnceConfirmed) {
    using Answers = std::vector<std::optional<QString>>; // nothing: cancelled
    struct Case {
        const char* what;
        const char* language;
        QString typed;
        Answers answers;
        bool opens;
        const char* message; // nullptr: nothing said
    } cases[] = {
        {"confirmed, English", "0", "n1", {QString("n1")}, true, nullptr},
        {"confirmed, Chinese", "1", "n1 b", {QString("n1 b")}, true, nullptr},
        {"with blanks and signs", "0", "p@ss w0rd", {QString("p@ss w0rd")}, true, nullptr},
        {"confirmed differently", "1", "n1", {QString("n2")}, false, "Different password in twice input!"},
        {"nothing typed", "0", "", {}, false, "Password can＇t be blank!"},
        {"confirmation cancelled", "1", "n1", {std::nullopt}, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the password set by an earlier row would still be stored, and the row would
        // no longer be a first start.
        QFile::remove(settingsPath());
        set("system", "language", c.language);
        signIn();
        testsupport::ScriptedDialogs dialogs;
        queue(dialogs, c.answers);
        EXPECT_EQ(typeAndEnter(c.typed), c.opens);
        // A row shows its confirmation box, if it gets that far, plus a message, if there is one.
        // "nothing typed" makes 0 + 1, and "confirmation cancelled" 1 + 0.
        ASSERT_EQ(dialogs.count(), c.answers.size() + (c.message ? 1 : 0));
        // The question goes straight to "again", since the text in the sign-in box counts as the
        // first entry.
        if (!c.answers.empty()) {
            EXPECT_EQ(dialogs.shown()[0].caption, "Change password");
            EXPECT_EQ(dialogs.shown()[0].text, "Input new password again：    ");
            EXPECT_EQ(dialogs.shown()[0].echo, plat::EchoMode::Password);
        }
        if (c.message) {
            EXPECT_EQ(dialogs.last().text, c.message);
        }
        EXPECT_EQ(form->isVisible(), !c.opens);
        if (!c.opens) {
            // A first password that was not confirmed must not be stored, or the next start would
            // demand it.
            EXPECT_EQ(value("system", "pass", "none"), "none");
            form.reset();
            continue;
        }
        EXPECT_EQ(value("system", "pass"), TForm3::PasswordDigest(c.typed));
        EXPECT_TRUE(form->MainWindow()->isVisible());
        // The next start checks the password set now, as always.
        form.reset();
        signIn();
        dialogs.clear();
        // No row uses "typed" as its password, so this is a wrong one. The single box is the
        // refusal: with a digest stored, no confirmation is asked for.
        EXPECT_FALSE(typeAndEnter("typed"));
        EXPECT_EQ(dialogs.count(), 1u);
        EXPECT_TRUE(typeAndEnter(c.typed));
        form.reset();
    }
}

// Enter in the password box presses "Confirm", and every box the window
// shows has its buttons in the window's language, before any main window
// has set them.
TEST_F(SignInTest, EnterConfirmsAndTheBoxesSpeakTheWindowsLanguage) {
    // The standard button texts are shared by the whole program. Each row first sets them to the
    // opposite of its own language, so the expected text appears only if the sign-in window sets
    // them itself.
    struct Case {
        const char* language;
        const char* typed;
        bool opens;
        const char* ok; // the box's button, as Qt names it at that moment
    } cases[] = {
        {"1", "x", false, "确定"},
        {"0", "x", false, "OK"},
        {"1", "secret", true, nullptr},
        {"0", "secret", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.typed);
        set("system", "pass", kSecret);
        set("system", "language", c.language);
        // Whatever a window before it set.
        plat::setStandardTextsChinese(QString(c.language) == "0");
        signIn();
        testsupport::ScriptedDialogs dialogs;
        QString button;
        // Called while a box is being shown. It builds a message box of its own to learn how Qt
        // names the OK button at that moment.
        dialogs.service().onShown = [&](const plat::ScriptedDialogService::Shown&) {
            QMessageBox box;
            box.setStandardButtons(QMessageBox::Ok);
            // Takes out the shortcut marks: "确定(&O)" becomes "确定" and "&OK" becomes "OK". The
            // bracketed form has to go first, as removing the & alone would leave "(O)" behind.
            button = box.button(QMessageBox::Ok)->text().remove(QRegularExpression("\\(&.\\)")).remove('&');
        };
        EXPECT_EQ(typeAndEnter(c.typed), c.opens);
        if (c.ok) {
            ASSERT_EQ(dialogs.count(), 1u);
            EXPECT_EQ(button, QString::fromUtf8(c.ok));
        } else {
            EXPECT_EQ(dialogs.count(), 0u);
        }
        form.reset();
    }
}

// Switching the sign-in on without a stored password has to obtain one first, or the next start
// would ask for a password nobody has set. If the question is cancelled or the answers differ, the
// switch goes back and nothing is stored.
TEST_F(SignInTest, AutoRegisterSwitchingTheSignInOnWithoutAPasswordAsksForOne) {
    struct Case {
        const char* what;
        std::vector<std::optional<QString>> answers;
        bool signInOn;
    } cases[] = {
        {"set", {QString("n1"), QString("n1")}, true},
        {"cancelled", {std::nullopt}, false},
        {"two different", {QString("n1"), QString("n2")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(settingsPath());
        set("system", "auto", "0");
        open();
        testsupport::ScriptedDialogs dialogs;
        dialogs.allowUnusedAnswers();
        queue(dialogs, c.answers);
        frm->frame.N10->trigger();
        // An assertion, because front() below must not be called on an empty list.
        ASSERT_FALSE(dialogs.shown().empty());
        EXPECT_EQ(dialogs.shown().front().text, "Input new password：    ");
        // Checked means that no sign-in is asked for, so the item is unchecked exactly when auto
        // is "1".
        EXPECT_EQ(frm->frame.N10->isChecked(), !c.signInOn);
        EXPECT_EQ(value("system", "auto"), c.signInOn ? "1" : "0");
        EXPECT_EQ(value("system", "pass", "none"), c.signInOn ? TForm3::PasswordDigest("n1") : "none");
        frm.reset();
        if (!c.signInOn)
            continue;
        // The next start's sign-in lets the user in with it.
        signIn();
        EXPECT_TRUE(typeAndConfirm("n1"));
        form.reset();
    }
    // Switching the sign-in off never asks.
    set("system", "auto", "1");
    // The last row stored no password, so this shows that switching off asks nothing even without
    // one.
    open();
    testsupport::ScriptedDialogs dialogs;
    frm->frame.N10->trigger();
    EXPECT_EQ(dialogs.count(), 0u);
    EXPECT_EQ(value("system", "auto"), "0");
}

TEST_F(SignInTest, TheWindowOpensAtItsDesignedSize) {
    signIn();
    // Lets the pending layout and resize events run, so that the sizes read below are the final
    // ones.
    QCoreApplication::processEvents();
    const QSize size = form->size();
    const QSize screen = form->screen()->size();
    // 320 x 150 on a 1024 x 768 screen, scaled with the screen; never below
    // what its controls need.
    const int wide = std::max(320 * screen.width() / 1024, form->minimumSizeHint().width());
    // On a 1920 x 1080 screen the scaling gives 600 x 210, in whole numbers. The larger of that
    // and the minimum size counts, and the checks allow 2 pixels more.
    const int high = std::max(150 * screen.height() / 768, form->minimumSizeHint().height());
    EXPECT_LE(size.width(), wide + 2);
    EXPECT_LE(size.height(), high + 2);
    EXPECT_GE(size.width(), form->minimumSizeHint().width());
    // The controls stay together: the buttons sit just under the password box.
    EXPECT_LT(form->Button1->geometry().top() - form->Edit1->geometry().bottom(), 30);
}

// Leaving by Cancel must not create a main window.
TEST_F(SignInTest, CancelClosesTheWindow) {
    signIn().Button2->Click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->MainWindow(), nullptr);
}

// With a digest stored, the item switches back and forth without asking for a password, so no
// answers are queued here.
TEST_F(SignInTest, AutoRegisterTogglesTheSignInOfTheNextStart) {
    set("system", "auto", "0");
    set("system", "pass", kSecret);
    open();
    EXPECT_TRUE(frm->frame.N10->isChecked());
    frm->frame.N10->trigger();
    EXPECT_FALSE(frm->frame.N10->isChecked());
    EXPECT_EQ(value("system", "auto"), "1");
    frm->frame.N10->trigger();
    EXPECT_TRUE(frm->frame.N10->isChecked());
    EXPECT_EQ(value("system", "auto"), "0");
}

} // namespace
