/*
 * Builds a small dialog with a network id, a frequency, a symbol rate and a drop-down list whose
 * meaning depends on the stream. The constructor creates the controls and captions once; Prepare
 * then fills them for a cable or satellite stream and has to run before the dialog shows useful
 * values. The two derived forms differ only in name and in the Chinese caption of the satellite
 * list.
 */
#include "hubdesk/nitstore/NitEditDialogs.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

TNitEditForm::TNitEditForm(const QString& name, bool chinese, const QString& satelliteChinese)
    : TDialogForm(name, Qt::WindowStaysOnTopHint) {
    Lang.add({
        {QStringLiteral("Caption"), QStringLiteral("NIT Edit"), QStringLiteral("NIT Edit")},
        {QStringLiteral("Satellite"), QStringLiteral("Polarize Mode:"), satelliteChinese},
        {QStringLiteral("Cable"), QStringLiteral("QAM Number:"), QStringLiteral("QAM参数:")},
        {QStringLiteral("Close"), QStringLiteral("Close"), QStringLiteral("关闭")},
    });
    Lang.bindWindowTitle(this, QStringLiteral("Caption"));
    ComboBox1 = new plat::TComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->SetStyle(plat::TComboBox::csDropDownList);
    Edit2 = new plat::TEdit;
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit3 = new plat::TEdit;
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit4 = new plat::TEdit;
    Edit4->setObjectName(QStringLiteral("Edit4"));
    Label5 = new QLabel;
    Label5->setObjectName(QStringLiteral("Label5"));
    Label6 = new QLabel;
    Label6->setObjectName(QStringLiteral("Label6"));
    Button2 = new plat::TButton;
    Button2->setObjectName(QStringLiteral("Button2"));
    Lang.bind(Button2, QStringLiteral("Close"));
    Button2->OnClick = [this] { close(); };

    // The controls are created without a parent. Once the grid is part of the dialog's own layout,
    // Qt makes them children of the dialog, which then deletes them.
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Network ID:")), 0, 0);
    grid->addWidget(Edit2, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Frequency:")), 1, 0);
    grid->addWidget(Edit3, 1, 1);
    grid->addWidget(Label6, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Symbol rate:")), 2, 0);
    grid->addWidget(Edit4, 2, 1);
    grid->addWidget(Label5, 3, 0);
    grid->addWidget(ComboBox1, 3, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(Button2, 0, Qt::AlignRight);
    Lang.setChinese(chinese);
}

void TNitEditForm::Prepare(bool satellite, const QString& networkId) {
    // Prepare can run again on the same dialog, and without this the new choices would be added to
    // the old ones.
    ComboBox1->Items.Clear();
    Edit2->SetText(networkId);
    Edit3->SetText(QStringLiteral("100"));
    Edit4->SetText(QStringLiteral("6.875"));
    // The label and the choices are set as plain texts for the language of this moment, so after a
    // language change they need another Prepare.
    const bool cn = Lang.isChinese();
    if (satellite) {
        Label5->setText(Lang.text(QStringLiteral("Satellite")));
        Label6->setText(QStringLiteral("GHZ"));
        ComboBox1->Items.AddStrings(cn ? QStringList{"线性-水平", "线性-垂直", "环型-左半圆", "环型-右半圆"}
                                       : QStringList{"linearity-plane", "linearity-plumb", "repetition_left",
                                                     "repetition_right"});
        ComboBox1->SetItemIndex(0);
    } else {
        Label5->setText(Lang.text(QStringLiteral("Cable")));
        Label6->setText(QStringLiteral("MHZ"));
        ComboBox1->Items.AddStrings({"16QAM", "32QAM", "64QAM", "128QAM", "256QAM"});
        // Index 2 is "64QAM"; it has to follow any change to the order of the list.
        ComboBox1->SetItemIndex(2);
    }
}

TForm8::TForm8(bool chinese) : TNitEditForm(QStringLiteral("Form8"), chinese, QStringLiteral("调制模式:")) {}

TForm12::TForm12(bool chinese) : TNitEditForm(QStringLiteral("Form12"), chinese, QStringLiteral("极化方式:")) {}
