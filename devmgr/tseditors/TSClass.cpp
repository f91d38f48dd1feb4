#include "devmgr/tseditors/TSClass.h"

#include "devmgr/core/Glob.h"
#include "devmgr/tseditors/TSForm_Unit.h"

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QVBoxLayout>

TTS_Class::TTS_Class(QWidget* tabSheet, plat::TTreeNode* deviceNode, TtreeDate* device) : TabSheet(tabSheet) {
    m_editor = new TTSForm(tabSheet);
    if (Glob)
        m_editor->siLang_Encoder2644in1Form.setLanguage(Glob->GetLanguage() == 1 ? 1 : 2);
    m_editor->Device = device;
    m_editor->DeviceNode = deviceNode;
    if (tabSheet) {
        // No border, filling its parent.
        QLayout* layout = tabSheet->layout();
        if (!layout) {
            layout = new QVBoxLayout(tabSheet);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        layout->addWidget(m_editor);
    }
}

TTS_Class::~TTS_Class() {
    delete m_editor.data();
}

void TTS_Class::BuildChannelTree() {
    TTSForm* f = m_editor;
    if (!f)
        return;
    const int n = f->ChannelCount();
    // What the lists held is dropped: the records belong to who made them.
    f->PatLists.assign(n, {});
    f->PatTsIds.assign(n, {});
    f->CatLists.assign(n, {});
    f->SdtActual.assign(n, {});
    f->SdtOther.assign(n, {});
    f->PmtLists.assign(n, {});
    f->NitActual.assign(n, {});
    f->NitOther.assign(n, {});
    f->EitActual.assign(n, {});
    f->EitActualSchedule.assign(n, {});
    f->EitOther.assign(n, {});
    f->EitOtherSchedule.assign(n, {});
    f->Versions.assign(n, 0);
    f->Rates.assign(n, 0);
    f->PidLists.assign(n, {});

    plat::TTreeView* tree = f->TSTreeView;
    tree->Items.BeginUpdate();
    tree->Items.Clear();
    f->m_inputRoot = f->m_outputRoot = nullptr;
    auto add = [&](plat::TTreeNode* parent, const QString& text, int image) {
        plat::TTreeNode* node = tree->Items.AddChild(parent, text);
        node->SetStateIndex(0);
        node->SetImageIndex(image);
        node->SetSelectedIndex(image);
        return node;
    };
    const QString channelFormat = f->Text("int");
    if (f->InputCount > 0) {
        f->m_inputRoot = add(nullptr, f->Text("TSIN"), TsImageInputRoot);
        for (int k = 1; k <= f->InputCount; ++k)
            add(f->m_inputRoot, QString(channelFormat).replace("%d", QString::number(k)), TsImageInputChannel);
    }
    if (f->OutputCount > 0)
        f->m_outputRoot = add(nullptr, f->Text("TSOUT"), TsImageOutputRoot);

    f->AddTO->clear();
    if (f->m_outputRoot) {
        const TTableKind tables[] = {TTableKind::Pat,       TTableKind::Cat,       TTableKind::Pmt,
                                     TTableKind::SdtActual, TTableKind::NitActual, TTableKind::PidList};
        for (int k = 1; k <= f->OutputCount; ++k) {
            f->AddTO->addAction(QString(f->Text("addto")).replace("%d", QString::number(k)));
            plat::TTreeNode* channel = add(f->m_outputRoot, QString(channelFormat).replace("%d", QString::number(k)),
                                           TsImageOutputChannel);
            for (TTableKind kind : tables)
                add(channel, f->TableText(kind), TsImageTable);
        }
    }
    tree->Items.EndUpdate();

    TProgramMap empty{};
    f->ProgramMaps.assign(f->OutputCount, empty);
    f->PidMaps.assign(f->OutputCount, {});
    f->SendSdt.assign(f->OutputCount, true);
    f->SendNit.assign(f->OutputCount, true);
    f->SendPmt.assign(f->InputCount, true);
    f->Label23->setVisible(f->ScrambleSelect);

    f->show();
    if (f->m_outputRoot)
        f->m_outputRoot->Expand(false);
    if (f->m_inputRoot)
        f->m_inputRoot->Expand(false);
}

void TTS_Class::ShowChannelTables(int channel) {
    if (m_editor)
        m_editor->ShowChannelTables(channel);
}

void TTS_Class::ClearChannelTables(int channel) {
    if (m_editor)
        m_editor->ClearChannelTables(channel);
}

void TTS_Class::RemoveChannelTableNodes(int channel) {
    if (m_editor)
        m_editor->RemoveChannelTableNodes(channel);
}

void TTS_Class::RemoveInputProgramsFromOutput(int input, int output) {
    if (m_editor)
        m_editor->RemoveProgramsOfInput(input, output);
}
