/*
 * Sets up a channel editor with its own layout record and adds two per-output options to the ASI
 * page. The overridden ChannelTreeBuilt sizes the two flag lists, AsiPageShown loads the boxes
 * from them, and a click writes the box back to the entry of the selected node's channel. The
 * lists hold one entry per output, at channel minus InputCount, so they must be sized before the
 * page shows an output.
 */
#include "devmgr/tseditors/TSForm_UnitScm8.h"

#include <QGridLayout>
#include <algorithm>
#include <QLabel>

TTsEditorLayout TTSFormScm8::EditorLayout() {
    TTsEditorLayout l;
    l.InputGroupSize = 8;
    l.OutputRootNeedsInputs = true;
    l.PairedOutputs = true;
    l.AutoSortMovesPids = false;
    l.WideAcIndex = true;
    l.KeepChannelValues = true;
    l.EmptyOutputsOnBuild = true;
    l.ExpandPmtGroup = true;
    l.SendPmtLabel = false;
    l.DefaultNetworkPid = QStringLiteral("0010");
    l.MaxOutputPrograms = 50;
    l.CaOfferComparesSystem = false;
    l.AcIndexByEcmPid = true;
    return l;
}

TTSFormScm8::TTSFormScm8(QWidget* parent) : TChannelTsForm(EditorLayout(), parent) {
    // The captions are registered before the binds below name them by key.
    siLang_Encoder2644in1Form.add({
        {"InsertTdtCaption", "插入 TDT", "Insert TDT"},
        {"InsertTotCaption", "插入 TOT", "Insert TOT"},
    });
    plat::Translator& t = siLang_Encoder2644in1Form;
    auto* grid = qobject_cast<QGridLayout*>(ASITab->layout());
    CheckBox10 = new plat::TCheckBox(ASITab);
    CheckBox10->setObjectName("CheckBox10");
    t.bind(CheckBox10, "InsertTdtCaption");
    CheckBox10->OnClick = [this] { CheckBox10Click(); };
    CheckBox9 = new plat::TCheckBox(ASITab);
    CheckBox9->setObjectName("CheckBox9");
    t.bind(CheckBox9, "InsertTotCaption");
    CheckBox9->OnClick = [this] { CheckBox9Click(); };
    Button1 = new plat::TButton(ASITab);
    Button1->setObjectName("Button1");
    Button1->setText(QStringLiteral("Button1"));
    Button1->OnClick = [this] { Button1Click(); };
    if (grid) {
        // Read once before adding: a widget placed in this row raises rowCount, and the next one
        // would land a row lower.
        const int row = grid->rowCount();
        grid->addWidget(CheckBox10, row, 0);
        grid->addWidget(CheckBox9, row, 1);
        grid->addWidget(Button1, row, 2);
    }
    Label27->setVisible(false);
    Edit4->SetHint("1--65535");
    Edit43->SetHint("1--65535");
}

void TTSFormScm8::ChannelTreeBuilt() {
    TChannelTsForm::ChannelTreeBuilt();
    InsertTdtFlags.assign(OutputCount, false);
    InsertTotFlags.assign(OutputCount, false);
}

void TTSFormScm8::AsiPageShown(plat::TTreeNode* node, int level, int channel) {
    TChannelTsForm::AsiPageShown(node, level, channel);
    const bool output = level > 0 && IsOutputChannel(channel);
    CheckBox10->setEnabled(output);
    CheckBox9->setEnabled(output);
    if (output) {
        CheckBox10->SetChecked(InsertTdtFlags[channel - InputCount]);
        CheckBox9->SetChecked(InsertTotFlags[channel - InputCount]);
    }
}

void TTSFormScm8::CheckBox10Click() {
    const int ch = selectedNodeChannel();
    // Until a tree is built the lists are empty, and the size test drops the click. With
    // InputCount 8, channel 10 is entry 2.
    if (IsOutputChannel(ch) && ch - InputCount < int(InsertTdtFlags.size()))
        InsertTdtFlags[ch - InputCount] = CheckBox10->Checked();
}

void TTSFormScm8::CheckBox9Click() {
    const int ch = selectedNodeChannel();
    if (IsOutputChannel(ch) && ch - InputCount < int(InsertTotFlags.size()))
        InsertTotFlags[ch - InputCount] = CheckBox9->Checked();
}

