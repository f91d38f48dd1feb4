#pragma once
// A main window with one single-channel multiplexer "S", selected, and its
// fake on a loopback address of its own; the window's UDP socket binds
// another address on the same port.
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/UdpLink.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/FakeSingleMux.h"

#include <QAction>
#include <QMenu>

namespace singlemuxtest {

// A value of one "\"-ended entry per channel.
inline QString entries(const QStringList& channels, int total = 9) {
    QString v;
    for (int c = 0; c < total; ++c)
        v += channels.value(c) + QLatin1Char('\\');
    return v;
}

// Node texts below a node, two blanks of indent a level.
inline QStringList dump(const plat::TTreeNode* n, int indent = 0) {
    QStringList out;
    for (int i = 0; i < n->Count(); ++i) {
        out << QString(indent * 2, ' ') + n->Item(i)->Text();
        out << dump(n->Item(i), indent + 1);
    }
    return out;
}

// A map word as the device reports it: kind, channel, old and new PID.
inline QString word(uint32_t kind, uint32_t channel, uint32_t oldPid, uint32_t newPid) {
    return QString::number((kind << 30) | (channel << 26) | (oldPid << 13) | newPid) + ",";
}

// A grid's rows: categories as they read, an editor row as two blanks a
// level, caption, "=" and value ("<null>" when not set), a list's items
// after it.
inline QStringList gridRows(const plat::TVerticalGrid* grid) {
    QStringList out;
    for (plat::TGridRow* r : grid->Rows()) {
        int depth = 0;
        for (const plat::TGridRow* p = r->ParentRow(); p; p = p->ParentRow())
            ++depth;
        QString line = r->IsCategory() ? r->Caption()
                                       : QString(2 * depth, ' ') + r->Caption() + "=" + r->Value().value_or("<null>");
        if (r->IsList())
            line += " [" + r->Items().join('|') + "]";
        out << line;
    }
    return out;
}

// The names of a menu's visible items, a disabled one followed by "-".
inline QStringList visibleItems(const QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        if (a->isVisible())
            out << a->objectName() + (a->isEnabled() ? "" : "-");
    return out;
}

} // namespace singlemuxtest

class SingleMuxFixture : public MainWindowFixture {
protected:
    testsupport::FakeSingleMux device;
    // The window made in Chinese.
    bool chinese = false;
    // Lines of the equipment tree after "S".
    QStringList moreTree;

    void SetUp() override {
        MainWindowFixture::SetUp();
        device.start();
        if (chinese)
            set("system", "language", "1");
        writeTree(QStringList{"F", "\tsingle channel Mux", "\t\tS"} + moreTree);
        set("S", "IP Address", device.address());
        set("S", "port", QString::number(device.port()));
        open();
        frm->udp.UdpBindAddress = testsupport::LoopbackAddress::next();
        // Every wait finds the fake's answers in: no race with a busy machine.
        frm->link.OnWaitMs = [this](int) { device.settle(); };
        select("S");
        frm->tree.MapDeviceTypeCode(node("S"));
    }
};

// The single-channel multiplexers "S" and "Other", "S" selected; no device.
class SingleMuxValuesFixture : public MainWindowFixture {
protected:
    // The output tree's branch whose text begins with table ("SDT" reads
    // "SDT*" too).
    plat::TTreeNode* outputTable(const char* table) const {
        const plat::TTreeNode* root = frm->parts.singleMux().TreeView6->Items.GetFirstNode();
        for (int i = 0; i < root->Count(); ++i)
            if (root->Item(i)->Text().startsWith(table))
                return root->Item(i);
        return nullptr;
    }
    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F", "\tsingle channel Mux", "\t\tS", "\t\tOther"});
        open();
        select("S");
        frm->tree.MapDeviceTypeCode(node("S"));
    }
    SingleMux& mux() { return frm->parts.singleMux(); }
};
