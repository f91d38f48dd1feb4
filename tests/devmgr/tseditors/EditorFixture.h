#pragma once
// The transport-stream editor as a device window embeds it, shown offscreen.
#include "devmgr/tseditors/TSClass.h"
#include "devmgr/tseditors/TSForm_Unit.h"

#include <QCoreApplication>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace fixtures {

// Texts of the nodes below `node` as "parent/child" paths, depth first.
inline QStringList NodeTexts(plat::TTreeNode* node, const QString& prefix = {}) {
    QStringList out;
    for (int i = 0; i < node->Count(); ++i) {
        const QString path = prefix + node->Item(i)->Text();
        out << path;
        out << NodeTexts(node->Item(i), path + "/");
    }
    return out;
}

// The editor as a device window embeds it: 8 inputs and 1 output (channel 8).
struct Editor {
    QWidget tab;
    std::unique_ptr<TTS_Class> owner;
    TTSForm* f = nullptr;

    explicit Editor(int language = 2, int inputs = 8, int outputs = 1) {
        tab.resize(900, 600);
        owner = std::make_unique<TTS_Class>(&tab, nullptr, nullptr);
        f = owner->Editor();
        f->siLang_Encoder2644in1Form.setLanguage(language);
        f->InputCount = inputs;
        f->OutputCount = outputs;
        owner->BuildChannelTree();
        tab.show();
    }

    // Level-1 and deeper texts as "parent/child" paths under a channel node.
    QStringList dump(plat::TTreeNode* node) const { return NodeTexts(node); }
    plat::TTreeNode* table(int channel, const QString& key) const {
        return f->ChildByText(f->ChannelNode(channel), f->Text(key));
    }
    void select(plat::TTreeNode* node) const {
        f->TSTreeView->SetSelected(node);
        // Lets the shown page lay out before the test clicks into it.
        QCoreApplication::processEvents();
    }
};

} // namespace fixtures
