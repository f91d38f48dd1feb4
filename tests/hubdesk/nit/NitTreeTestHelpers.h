#pragma once
// Helpers of the NIT tree tests: stored values by section, trees as lines,
// nodes by their path of texts.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/nit/NitEditors.h"
#include "platform/TreeView.h"
#include "tests/hubdesk/MainWindowFixture.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>

inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << "\n" << l.join('\n').toStdString() << "\n";
}

namespace nittests {

// A window over one QAM modulator 4 in 1, "Dev", selected.
class NitDeviceFixture : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F1", "\tQAM Modulator(4in1)", "\t\tDev"});
        open();
        select("Dev");
    }
    NitEditors& nit() const { return frm->parts.nit(); }
    void put(std::initializer_list<std::pair<const char*, QString>> values) const {
        for (const auto& [key, v] : values)
            set("Dev", key, v);
    }
};

using plat::TTreeNode;
using plat::TTreeView;

// Sections of a value, each followed by "\".
inline QString secs(const QStringList& parts) {
    QString out;
    for (const QString& p : parts)
        out += p + "\\";
    return out;
}
// Section s (1-4) holding text, the other three empty.
inline QString in(int s, const QString& text, int count = 4) {
    QStringList parts(count);
    parts[s - 1] = text;
    return secs(parts);
}

// The tree as indented lines, with the check state when asked.
inline QStringList dump(const TTreeView* tree, bool states = false) {
    QStringList out;
    for (TTreeNode* n : tree->Items)
        out << QString(n->Level() * 2, ' ') + n->Text() + (states ? QString(" [%1]").arg(n->StateIndex()) : "");
    return out;
}
// One node and what lies below it, indented from that node.
inline QStringList below(const TTreeNode* node) {
    QStringList out;
    std::function<void(const TTreeNode*, int)> walk = [&](const TTreeNode* n, int depth) {
        out << QString(depth * 2, ' ') + n->Text();
        for (int i = 0; i < n->Count(); ++i)
            walk(n->Item(i), depth + 1);
    };
    walk(node, 0);
    return out;
}
// The node at a path of texts from a top node; null when there is none.
inline TTreeNode* pathNode(const TTreeView* tree, const QStringList& path) {
    TTreeNode* n = nullptr;
    for (const QString& text : path) {
        TTreeNode* next = n ? n->getFirstChild() : tree->Items.GetFirstNode();
        while (next && next->Text() != text)
            next = next->getNextSibling();
        if (!next)
            return nullptr;
        n = next;
    }
    return n;
}

} // namespace nittests
