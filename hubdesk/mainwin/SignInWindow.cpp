/*
 * Shows the sign-in form, checks the typed password against the digest in the settings file and
 * opens the main window when they match. The constructor builds and binds the controls, then
 * FormCreate opens Ini, which the button handlers read and write afterwards. Confirm either
 * compares digests or, with none stored, sets the first password; both ways end in OpenMainWindow.
 * Change replaces the digest after checking the old password. The form owns the main window, so it
 * hides itself after sign-in and has to outlive it.
 */
#include "hubdesk/mainwin/SignInWindow.h"

#include "hubdesk/mainwin/PageHost.h"
#include "hubdesk/mainwin/Passwords.h"
#include "platform/AppFolder.h"
#include "platform/Dialogs.h"
#include "platform/Translator.h"

#include <QKeyEvent>

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace {
const QString kSystem = QStringLiteral("system");
// The window's size on a 1024 x 768 screen.
constexpr QSize kDesignSize(320, 150);
} // namespace

TForm3::TForm3(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Form3"));
    Lang.add({
        {QStringLiteral("Caption"), QStringLiteral("User Sign In"), QStringLiteral("用户登录")},
        {QStringLiteral("User"), QStringLiteral("User Name:"), QStringLiteral("用户名")},
        {QStringLiteral("Password"), QStringLiteral("Password:"), QStringLiteral("密码")},
        {QStringLiteral("Confirm"), QStringLiteral("Confirm"), QStringLiteral("确定")},
        {QStringLiteral("Change"), QStringLiteral("Change"), QStringLiteral("改变")},
        {QStringLiteral("Cancel"), QStringLiteral("Cancel"), QStringLiteral("取消")},
    });
    ComboBox1 = new plat::TComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->SetStyle(plat::TComboBox::csDropDown);
    Edit1 = new plat::TEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    Button1 = new plat::TButton;
    Button2 = new plat::TButton;
    Button3 = new plat::TButton;
    Label1 = new QLabel;
    Label2 = new QLabel;
    Lang.bindWindowTitle(this, QStringLiteral("Caption"));
    Lang.bind(Label1, QStringLiteral("User"));
    Lang.bind(Label2, QStringLiteral("Password"));
    Lang.bind(Button1, QStringLiteral("Confirm"));
    Lang.bind(Button3, QStringLiteral("Change"));
    Lang.bind(Button2, QStringLiteral("Cancel"));
    Button1->setDefault(true);
    // Like every handler of the program: what a click throws (a settings
    // file that refuses the new digest) is dropped without a word.
    auto dropping = [this](void (TForm3::*handler)()) {
        // The member pointer is captured by value because the closure outlives this call.
        return [this, handler] {
            try {
                (this->*handler)();
            } catch (...) {
            }
        };
    };
    Button1->OnClick = dropping(&TForm3::Button1Click);
    Button2->OnClick = dropping(&TForm3::Button2Click);
    Button3->OnClick = dropping(&TForm3::Button3Click);

    // The controls are created without a parent; adding them to this layout makes them children of
    // the form, which then deletes them. The member pointers do not own them.
    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(ComboBox1, 0, 1, 1, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Edit1, 1, 1, 1, 2);
    grid->addWidget(Button1, 2, 0);
    grid->addWidget(Button3, 2, 1);
    grid->addWidget(Button2, 2, 2);
    // Comes last because it fills ComboBox1 and sets the language of the texts bound above.
    FormCreate();
}

// Defined here, where PageHost is a complete type, as the header only declares the class that
// m_main has to delete.
TForm3::~TForm3() = default;

void TForm3::FormCreate() {
    const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize(1024, 768);
    // Either measure alone is enough to keep the design size unscaled.
    if (screen.width() == 1440 || screen.height() == 900) {
        resize(kDesignSize);
        move(533, 311);
    } else {
        // Multiplying before the integer division keeps the fraction until the end: a 1920 x 1080
        // screen gives 320 * 1920 / 1024 = 600 by 150 * 1080 / 768 = 210, rounded down.
        resize(kDesignSize.width() * screen.width() / 1024, kDesignSize.height() * screen.height() / 768);
        move(240, 175);
    }
    // Stays open as long as the form does; StoredDigest and the handlers use it without a null
    // check.
    Ini = std::make_unique<TMyIniFile>(plat::appFile(QStringLiteral("Setting.vqs")));
    const QString user = Ini->ReadString(kSystem, QStringLiteral("user"), QString());
    ComboBox1->Items.Clear();
    ComboBox1->Items.Add(user);
    ComboBox1->SetText(user);
    // Chinese unless the file says English; the boxes' own buttons too, as
    // the main window that sets them comes later.
    const bool chinese = Ini->ReadString(kSystem, QStringLiteral("language"), QString()) != QLatin1String("0");
    // Only the exact text "0" selects English, so a missing key means Chinese.
    Lang.setChinese(chinese);
    plat::setStandardTextsChinese(chinese);
}

QString TForm3::PasswordDigest(const QString& password) {
    return passwords::Digest(password);
}

// Read again at each call, so a digest just written by Button3Click is the one the next sign-in is
// compared with.
QString TForm3::StoredDigest() {
    return Ini->ReadString(kSystem, QStringLiteral("pass"), QString());
}

void TForm3::Say(const QString& text) {
    passwords::SayEnglish(this, text);
}

void TForm3::Button1Click() {
    const QString stored = StoredDigest();
    if (stored.isEmpty()) {
        // A fresh install has no password yet: what was typed becomes it
        // once typed again, and the user is in.
        const std::optional<QString> digest = passwords::ConfirmNewPassword(this, Edit1->Text());
        if (!digest)
            return;
        // Written before the main window opens: if the write throws, the click ends here and the
        // user stays at the sign-in form.
        Ini->WriteString(kSystem, QStringLiteral("pass"), *digest);
        OpenMainWindow();
        return;
    }
    const QString typed = Edit1->Text();
    // Reached only with a password stored; on the first sign-in ConfirmNewPassword makes the blank
    // check.
    if (typed.isEmpty()) {
        Say(QStringLiteral("Password can＇t be blank!"));
        return;
    }
    // The digests are compared as text, case included, so the stored one must be in the lower-case
    // form that Digest gives.
    if (PasswordDigest(typed) != stored) {
        if (Ini->ReadString(kSystem, QStringLiteral("language"), QString()) != QLatin1String("0"))
            plat::messageBox(QStringLiteral("密码错误！"), QStringLiteral("提示"), plat::MsgIcon::Information,
                             plat::MsgButtons::OK, this);
        else
            Say(QStringLiteral("Password error!"));
        return;
    }
    OpenMainWindow();
}

void TForm3::OpenMainWindow() {
    // A second call creates nothing and only hides the form. If creation throws, m_main stays null
    // and the form stays visible, so another click can try again.
    if (!m_main) {
        m_main = NewMainWindow();
        m_main->showMaximized();
    }
    hide();
}

void TForm3::keyPressEvent(QKeyEvent* e) {
    // Enter anywhere in the window presses its default button, "Confirm".
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && Button1->isEnabled()) {
        e->accept();
        Button1->click();
        return;
    }
    // Other keys, and Enter while the button is disabled, get the default handling.
    QWidget::keyPressEvent(e);
}

void TForm3::Button2Click() {
    close();
}

void TForm3::Button3Click() {
    const std::optional<QString> old = passwords::AskHidden(this, QStringLiteral("Input old password：    "));
    if (!old)
        return;
    const QString stored = StoredDigest();
    // With nothing stored there is no old password to match, so the first one can only be set
    // through Confirm.
    if (stored.isEmpty() || PasswordDigest(*old) != stored) {
        Say(QStringLiteral("Password error!"));
        return;
    }
    const std::optional<QString> digest = passwords::AskNewPassword(this);
    if (!digest)
        return;
    // Reached only after two equal, non-blank answers; until then the old digest stays in force.
    Ini->WriteString(kSystem, QStringLiteral("pass"), *digest);
}
