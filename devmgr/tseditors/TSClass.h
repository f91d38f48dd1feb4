#pragma once
// The object through which a device window embeds one transport-stream
// editor on one of its tab sheets: it makes the editor, lays out its
// channels once the window has set their numbers, forwards the window's
// per-channel requests and frees the editor.
#include "devmgr/core/DeviceTypes.h"

#include <QPointer>

class QWidget;
class TTSForm;
namespace plat {
class TTreeNode;
}

class TTS_Class {
public:
    // Create: the editor on the tab sheet, filling it, for this device.
    TTS_Class(QWidget* tabSheet, plat::TTreeNode* deviceNode, TtreeDate* device);
    // The same with an editor of another layout, made on the tab sheet.
    TTS_Class(QWidget* tabSheet, plat::TTreeNode* deviceNode, TtreeDate* device, TTSForm* editor);
    virtual ~TTS_Class();
    TTS_Class(const TTS_Class&) = delete;
    TTS_Class& operator=(const TTS_Class&) = delete;

    QWidget* TabSheet = nullptr;
    TTSForm* Editor() const { return m_editor; }

    // Once, after the window has set InputCount, OutputCount (and ScrambleSelect).
    void BuildChannelTree();
    void ShowChannelTables(int channel);
    void ClearChannelTables(int channel);
    void RemoveChannelTableNodes(int channel);
    // Every program the output took from this input leaves it again.
    void RemoveInputProgramsFromOutput(int input, int output);

private:
    QPointer<TTSForm> m_editor;
};

// The owner of one of the editor's twins: the same owner, with the
// editor's own type.
template <class Form>
class TTS_ClassOf : public TTS_Class {
public:
    // The editor stays hidden until BuildChannelTree.
    TTS_ClassOf(QWidget* host, plat::TTreeNode* deviceNode, TtreeDate* device)
        : TTS_Class(host, deviceNode, device, new Form(host)) {
        Editor()->hide();
    }
    Form* Editor() const { return static_cast<Form*>(TTS_Class::Editor()); }
};
