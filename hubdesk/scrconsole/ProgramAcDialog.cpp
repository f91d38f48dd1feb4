#include "hubdesk/scrconsole/ProgramAcDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

TForm16::TForm16(bool chinese) : TDialogForm(QStringLiteral("Form16")) {
    Lang.add({
        {QStringLiteral("Caption"), QStringLiteral("Program AC"), QStringLiteral("节目AC关联")},
        {QStringLiteral("Close"), QStringLiteral("Close"), QStringLiteral("关闭")},
    });
    Lang.bindWindowTitle(this, QStringLiteral("Caption"));
    name = new QLabel;
    name->setObjectName(QStringLiteral("name"));
    auto* grid = new QGridLayout;
    for (int n = 0; n < 4; ++n) {
        ac[n] = new plat::TComboBox;
        ac[n]->setObjectName(QStringLiteral("ac%1").arg(n + 1));
        ecm[n] = new plat::TComboBox;
        ecm[n]->setObjectName(QStringLiteral("ecm%1").arg(n + 1));
        grid->addWidget(new QLabel(QStringLiteral("CA%1").arg(n + 1)), n, 0);
        grid->addWidget(new QLabel(QStringLiteral("AC Index")), n, 1);
        grid->addWidget(ac[n], n, 2);
        grid->addWidget(new QLabel(QStringLiteral("ECM PID")), n, 3);
        grid->addWidget(ecm[n], n, 4);
    }
    Button1 = new plat::TButton;
    Button1->setObjectName(QStringLiteral("Button1"));
    Lang.bind(Button1, QStringLiteral("Close"));
    Button1->OnClick = [this] { close(); };
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(name);
    layout->addLayout(grid);
    layout->addWidget(Button1, 0, Qt::AlignRight);
    Lang.setChinese(chinese);
}
