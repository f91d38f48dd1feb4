#include "hubdesk/mux/PidDialogs.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

TPidDialogForm::TPidDialogForm(const QString& name, const QString& english, const QString& chinese)
    : TDialogForm(name, Qt::WindowStaysOnTopHint) {
    Lang.add({{QStringLiteral("Caption"), english, chinese},
              {QStringLiteral("Close"), QStringLiteral("Close"), QStringLiteral("关闭")}});
    Lang.bindWindowTitle(this, QStringLiteral("Caption"));
    Button2 = new plat::TButton;
    Button2->setObjectName(QStringLiteral("Button2"));
    Lang.bind(Button2, QStringLiteral("Close"));
    Button2->OnClick = [this] { close(); };
}

void TPidDialogForm::Finish(QLayout* body, bool chinese) {
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addWidget(Button2, 0, Qt::AlignRight);
    Lang.setChinese(chinese);
}

namespace {

template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

TForm6::TForm6(bool chinese) : TPidDialogForm(QStringLiteral("Form6"), QStringLiteral("PID"), QStringLiteral("PID")) {
    Edit1 = named(new plat::TEdit, "Edit1");
    Edit2 = named(new plat::TEdit, "Edit2");
    Edit3 = named(new plat::TEdit, "Edit3");
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Input PID"), Edit1);
    form->addRow(QStringLiteral("Output 1 PID"), Edit2);
    form->addRow(QStringLiteral("Output 2 PID"), Edit3);
    Finish(form, chinese);
}

TForm13::TForm13(bool chinese)
    : TPidDialogForm(QStringLiteral("Form13"), QStringLiteral("PID"), QStringLiteral("PID透传")) {
    Edit1 = named(new plat::TComboBox, "Edit1");
    Edit1->SetStyle(plat::TComboBox::csDropDownList);
    Edit2 = named(new plat::TEdit, "Edit2");
    Edit3 = named(new plat::TEdit, "Edit3");
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("CH"), Edit1);
    form->addRow(QStringLiteral("Input PID"), Edit2);
    form->addRow(QStringLiteral("Output PID"), Edit3);
    Finish(form, chinese);
}

TForm15::TForm15(bool chinese)
    : TPidDialogForm(QStringLiteral("Form15"), QStringLiteral("Add PID To PMT"), QStringLiteral("Add PID To PMT")) {
    StaticText2 = named(new QLabel, "StaticText2");
    s1 = named(new plat::TRadioButton(QStringLiteral("systen define:")), "s1");
    s3 = named(new plat::TRadioButton(QStringLiteral("Set Program Pcr PID")), "s3");
    ComboBox1 = named(new plat::TComboBox, "ComboBox1");
    ComboBox1->SetStyle(plat::TComboBox::csDropDownList);
    ComboBox1->Items.AddStrings({"MPEG-1 Video", "MPEG-2 Video", "MPEG-1 Audio", "MPEG-2 Audio", "Private Section",
                                 "Private PES"});
    Edit2 = named(new plat::TEdit, "Edit2");
    auto* form = new QFormLayout;
    form->addRow(StaticText2);
    form->addRow(s1, ComboBox1);
    form->addRow(QStringLiteral("Stream type"), Edit2);
    form->addRow(s3);
    Finish(form, chinese);
}
