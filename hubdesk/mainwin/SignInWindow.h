#pragma once
// TForm3 "User Sign In": one user, one password kept in Setting.vqs only as
// its MD5 digest. A right password opens the main window.
#include "hubdesk/MyIniFiles.h"
#include "platform/Controls.h"
#include "platform/Translator.h"

#include <QWidget>

#include <memory>

class QLabel;
class PageHost;

class TForm3 : public QWidget {
public:
    explicit TForm3(QWidget* parent = nullptr);
    ~TForm3() override;

    void FormCreate();
    // "Confirm": checks the password and opens the main window. With no
    // password stored yet the typed one becomes it once typed again.
    void Button1Click();
    // "Cancel": closes the window, which ends the program.
    void Button2Click();
    // "Change": asks the old password and the new one twice.
    void Button3Click();

    // MD5 of the text's bytes in the ANSI code page, 32 lower-case hex digits.
    static QString PasswordDigest(const QString& password);

    // The main window a right password opened; null before.
    // Test seam: only the tests use it.
    PageHost* MainWindow() const { return m_main.get(); }

    plat::Translator Lang{2};
    plat::TComboBox* ComboBox1 = nullptr;
    plat::TEdit* Edit1 = nullptr; // the password, typed hidden
    plat::TButton* Button1 = nullptr;
    plat::TButton* Button2 = nullptr;
    plat::TButton* Button3 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    std::unique_ptr<TMyIniFile> Ini;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    // The digest stored now ([system] pass); empty when there is none.
    QString StoredDigest();
    void Say(const QString& text);
    // Creates and shows the main window once; hides this one.
    void OpenMainWindow();

    std::unique_ptr<PageHost> m_main;
};
