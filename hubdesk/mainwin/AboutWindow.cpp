/*
 * Builds the About window, a top-level window that stays on top and shows a name, a version and an
 * OK button, with each text held in English and Chinese under a key that the widgets are bound to.
 */
#include "hubdesk/mainwin/AboutWindow.h"

#include <QLabel>
#include <QVBoxLayout>

TForm10::TForm10(bool chinese)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowMinimizeButtonHint) {
    setObjectName(QStringLiteral("Form10"));
    // Closing destroys the window, so it must be created with new, and no pointer to it may be
    // used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    Lang.add({
        {QStringLiteral("Caption"), QStringLiteral("About"), QStringLiteral("关于")},
        {QStringLiteral("Name"), QStringLiteral("VurErud Ozaravodad Erevuv"), QStringLiteral("网络管理系统")},
        {QStringLiteral("Version"), QStringLiteral("Soft version:V1.0.0.329"), QStringLiteral("软件版本：v1.0.0.329")},
        {QStringLiteral("OK"), QStringLiteral("&OK"), QStringLiteral("&确定")},
    });
    Label1 = new QLabel;
    Label2 = new QLabel;
    Button1 = new plat::TButton;
    Button1->setObjectName(QStringLiteral("Button1"));
    Lang.bindWindowTitle(this, QStringLiteral("Caption"));
    Lang.bind(Label1, QStringLiteral("Name"));
    Lang.bind(Label2, QStringLiteral("Version"));
    Lang.bind(Button1, QStringLiteral("OK"));
    Button1->OnClick = [this] { close(); };
    Button1->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    for (QLabel* l : {Label1, Label2}) {
        l->setAlignment(Qt::AlignCenter);
        layout->addWidget(l);
    }
    layout->addWidget(Button1, 0, Qt::AlignCenter);
    // Comes after the binds, when the title, both labels and the button are all tied to their
    // keys.
    Lang.setChinese(chinese);
}
