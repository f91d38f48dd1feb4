#pragma once
// A channel editor whose inputs 2, 5 and 9 are filled from the fixture
// (with CAT) and shown, so that the user can copy their programs, CA entries
// and NITs into the four outputs from the tree's popup.
#include "tests/devmgr/tseditors/ChannelHost.h"
#include "tests/devmgr/tseditors/EditorFixture.h"
#include "tests/devmgr/tseditors/InputFixture.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <tuple>

namespace fixtures {

struct Copies : Host {
    static constexpr int kInputs = 16;
    InputFixture in2{true}, in5{true}, in9{true};

    explicit Copies(Twin twin, int language = 2, bool scrambling = true)
        : Host(twin, language, kInputs, 4, scrambling) {
        for (auto [fixture, channel] : {std::pair{&in2, 1}, std::pair{&in5, 4}, std::pair{&in9, 8}}) {
            fixture->fill(*f, channel);
            f->CatLists[channel] = fixture->cats;
            PsiSet16(fixture->nits[0]->network_id, 0x2A);
            f->ShowChannelTables(channel);
            // The CAT sections are one chain now, freed from its head.
            fixture->cats.resize(1);
        }
    }
    // Output number k (1-based) as a channel.
    static int out(int k) { return kInputs + k - 1; }

    plat::TTreeNode* patEntry(int channel, int i = 0) const { return table(channel, "PAT")->Item(0)->Item(i); }
    plat::TTreeNode* program(int channel, int i = 0) const { return table(channel, "PMT")->Item(i); }
    plat::TTreeNode* service(int channel, int i = 0) const {
        return table(channel, "SDT_ACTUAL")->Item(0)->Item(i);
    }
    plat::TTreeNode* caEntry(int channel, int i) const { return table(channel, "CAT")->Item(0)->Item(i); }

    // The popup as a right click on the node builds it: each item's
    // caption, and whether it is enabled.
    std::vector<std::pair<QString, bool>> popup(plat::TTreeNode* node) const {
        f->PopupMenu1Popup(NodePoint(f->TSTreeView, node));
        std::vector<std::pair<QString, bool>> items;
        for (QAction* a : f->PopupMenu1->actions())
            items.emplace_back(a->text(), a->isEnabled());
        return items;
    }
    // Which of the four copy items are enabled.
    std::vector<bool> offered(plat::TTreeNode* node) const {
        std::vector<bool> on;
        for (const auto& [text, enabled] : popup(node))
            on.push_back(enabled);
        return on;
    }
    // The object names of the edit items the popup shows on an output node.
    QStringList editItems(plat::TTreeNode* node) const {
        f->PopupMenu1Popup(NodePoint(f->TSTreeView, node));
        QStringList names;
        for (QAction* a : f->PopupMenu1->actions())
            names << a->objectName();
        return names;
    }
    // A click on the node's box.
    void clickBox(plat::TTreeNode* node) const {
        node->MakeVisible();
        QCoreApplication::processEvents();
        QTest::mouseClick(f->TSTreeView->viewport(), Qt::LeftButton, {}, f->TSTreeView->StateImageRect(node).center());
        QCoreApplication::processEvents();
    }
    // The popup's item of that name on the node, clicked.
    void menu(plat::TTreeNode* node, const QString& item = QStringLiteral("MenuDelete")) const {
        f->PopupMenu1Popup(NodePoint(f->TSTreeView, node));
        for (QAction* a : f->PopupMenu1->actions())
            if (a->objectName() == item) {
                a->trigger();
                return;
            }
        ADD_FAILURE() << "no item " << item.toStdString() << " on " << node->Text().toStdString();
    }
    // The output's program map: (input channel, input number, output number).
    std::vector<std::tuple<int, int, int>> programMap(int k) const {
        std::vector<std::tuple<int, int, int>> out;
        const TProgramMap& map = f->ProgramMaps[k - 1];
        for (int i = 0; i < ProgramMapCount(map); ++i) {
            const TProgramMapEntry e = ProgramMapEntry(map, i);
            out.emplace_back(e.InputChannel, e.InputNumber, e.OutputNumber);
        }
        return out;
    }
    // The output's PAT list 0 as (program, PID) pairs.
    std::vector<std::pair<int, int>> pat(int channel) const {
        std::vector<std::pair<int, int>> out;
        if (!f->PatLists[channel].empty())
            for (const TPatInfo* p = f->PatLists[channel][0]; p; p = p->next)
                out.emplace_back(PsiGet16(p->program_number), PsiGet16(p->pid));
        return out;
    }
    QStringList nodes(int channel) const { return NodeTexts(f->ChannelNode(channel)); }
};

// Output 1 of a twin holding programs 101 and 102 of input 2 and 101 of
// input 5 (as 103), with input 2's first CA entry.
struct Built : Copies {
    const int o1 = Copies::out(1);
    explicit Built(Twin twin) : Copies(twin) {
        addToOutput(program(1), 1);
        addToOutput(program(1, 1), 1);
        addToOutput(program(4), 1);
        addToOutput(caEntry(1, 0), 1);
    }
    TCaAssociation association(uint16_t pid, uint16_t program, int set, uint16_t ecm, int ac) const {
        TCaAssociation a{};
        a[0] = uint8_t(pid >> 8);
        a[1] = uint8_t(pid);
        a[2] = uint8_t(ecm >> 8);
        a[3] = uint8_t(ecm);
        a[4] = 0;
        a[5] = uint8_t(set);
        const int at = f->Layout.WideAcIndex ? 8 : 7;
        if (f->Layout.WideAcIndex)
            a[7] = uint8_t(ac);
        else
            a[6] = uint8_t(ac);
        a[at] = uint8_t(program >> 8);
        a[at + 1] = uint8_t(program);
        return a;
    }
};

// An input of `count` programs 1..count with PMT PIDs 0100 + p, one video
// stream each on 0800 + p (its PCR too) and services without descriptors,
// so that a hundred fit one SDT section.
struct ManyPrograms {
    TPatInfo* pat = nullptr;
    std::vector<TPmtInfo*> pmts;
    TSdtInfo* sdt = nullptr;
    explicit ManyPrograms(int count) {
        TPatInfo** tail = &pat;
        TServiceInfo* services = nullptr;
        TServiceInfo** serviceTail = &services;
        for (int p = 1; p <= count; ++p) {
            *tail = patList({{uint16_t(p), uint16_t(0x100 + p)}});
            tail = &(*tail)->next;
            pmts.push_back(pmt(uint16_t(p), uint16_t(0x800 + p), nullptr, stream(0x02, uint16_t(0x800 + p))));
            *serviceTail = fixtures::service(uint16_t(p), 0, 0, 4, 0);
            serviceTail = &(*serviceTail)->next;
        }
        sdt = fixtures::sdt(1, 1, services);
    }
    ~ManyPrograms() {
        FreePatList(pat);
        for (TPmtInfo*& p : pmts)
            FreePmt(p);
        FreeSdt(sdt);
    }
    void fill(TTSForm& f, int channel) const {
        f.PatLists[channel] = {pat};
        f.PatTsIds[channel] = {1};
        f.PmtLists[channel] = pmts;
        f.SdtActual[channel] = {sdt};
    }
};

} // namespace fixtures
