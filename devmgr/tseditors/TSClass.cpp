/*
 * Ties one editor widget to a device's tab sheet: the constructor gives it the language, the
 * device and its tree node and places it in the sheet's layout, and later requests are passed
 * straight on to it. The editor is held through a QPointer, so once Qt has destroyed it the
 * forwarding calls do nothing.
 */
#include "devmgr/tseditors/TSClass.h"

#include "devmgr/core/Glob.h"
#include "devmgr/tseditors/TSForm_Unit.h"

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QVBoxLayout>

TTS_Class::TTS_Class(QWidget* tabSheet, plat::TTreeNode* deviceNode, TtreeDate* device)
    : TTS_Class(tabSheet, deviceNode, device, new TTSForm(tabSheet)) {}

TTS_Class::TTS_Class(QWidget* tabSheet, plat::TTreeNode* deviceNode, TtreeDate* device, TTSForm* editor)
    : TabSheet(tabSheet) {
    m_editor = editor;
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
    // Qt may already have destroyed the editor together with its tab sheet; the QPointer is then
    // null and the delete has no effect.
    delete m_editor.data();
}

void TTS_Class::BuildChannelTree() {
    if (m_editor)
        m_editor->BuildChannelTree();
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
