#pragma once
// A channel editor of the IP-to-QAM unit or of the scrambling multiplexer
// in a host widget, as its device window embeds it, with the program's
// settings in a temporary folder.
#include "devmgr/core/Glob.h"
#include "devmgr/tseditors/TSClass12.h"
#include "devmgr/tseditors/TSClassScm8.h"
#include "tests/devmgr/core/DatFixture.h"
#include "tests/devmgr/tseditors/EditorInput.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

namespace fixtures {

enum class Twin { Qam12, Scm8 };

// The program's settings with [Setting] Lag, read by every editor made.
struct Program {
    devmgrtest::DatFolder dat;
    explicit Program(int language) {
        dat.ini().writeInteger("Setting", "Lag", language);
        Glob = new TGlobClass(nullptr);
    }
    ~Program() {
        delete Glob;
        Glob = nullptr;
    }
};

// A twin as its device window makes it: counts, scrambling, then the tree.
struct Host {
    Program program;
    QWidget tab;
    std::unique_ptr<TTS_Class> owner;
    TChannelTsForm* f = nullptr;

    Host(Twin twin, int language, int inputs, int outputs, bool scrambling = true) : program(language) {
        tab.resize(1000, 700);
        if (twin == Twin::Qam12) {
            auto* o = new TTS_Class12(&tab, nullptr, nullptr);
            f = o->Editor();
            owner.reset(o);
        } else {
            auto* o = new TTS_ClassScm8(&tab, nullptr, nullptr);
            f = o->Editor();
            owner.reset(o);
        }
        f->InputCount = inputs;
        f->OutputCount = outputs;
        f->ScrambleSelect = scrambling;
        f->SetDefaultCaSets();
        EXPECT_TRUE(f->isHidden());
        owner->BuildChannelTree();
        EXPECT_FALSE(f->isHidden());
        tab.show();
    }
    plat::TTreeNode* table(int channel, const QString& key) const {
        return f->ChildByText(f->ChannelNode(channel), f->Text(key));
    }
    void select(plat::TTreeNode* node) const {
        ASSERT_NE(node, nullptr);
        f->TSTreeView->SetSelected(node);
        QCoreApplication::processEvents();
    }
    QStringList roots() const {
        QStringList out;
        for (plat::TTreeNode* n = f->TSTreeView->Items.GetFirstNode(); n; n = n->getNextSibling())
            out << n->Text();
        return out;
    }
    QStringList addTo() const {
        QStringList out;
        for (QAction* a : f->AddTO->actions())
            out << a->text();
        return out;
    }
    // The tree's popup on the node, its item "Add to (&k) Out".
    void addToOutput(plat::TTreeNode* node, int k) const {
        f->PopupMenu1Popup(NodePoint(f->TSTreeView, node));
        const QString item = QString("Add to (&%1) Out").arg(k);
        for (QAction* a : f->PopupMenu1->actions())
            if (a->text() == item) {
                a->trigger();
                return;
            }
        ADD_FAILURE() << "no item " << item.toStdString();
    }
    QStringList pidLines(int channel) const {
        QStringList out;
        if (plat::TTreeNode* t = table(channel, "PIDList"))
            for (int i = 0; i < t->Count(); ++i)
                out << t->Item(i)->Text();
        return out;
    }
};

const Twin kTwins[] = {Twin::Qam12, Twin::Scm8};

inline const char* name(Twin t) {
    return t == Twin::Qam12 ? "TTSForm12" : "TTSFormScm8";
}

} // namespace fixtures
