// The NIT pages work on the device whose NIT they show. A key moves the
// equipment tree's selection without a click, and the page stays that
// device's: its edits, adds, deletes and copies then store nothing, in no
// section, and an edited row shows its old value again. With the selection
// where the click left it, the same commands store into the page's device.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/DvbtModulatorPage.h"
#include "hubdesk/devpages/Qam4ModulatorPage.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/devpages/EncoderMuxPage.h"
#include "hubdesk/nit/NitEditors.h"
#include "tests/hubdesk/GridUser.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/SelectionMoves.h"
#include "tests/hubdesk/devpages/FakeModulator.h"
#include "tests/hubdesk/nit/NitTreeTestHelpers.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QTabBar>
#include <QTabWidget>

namespace nitpagedevice {

using nittests::dump;
using nittests::pathNode;
using plat::TTreeNode;
using plat::TTreeView;

const QByteArray kCable = fakemod::hexBytes("04 74 00 00 FF F2 05 00 68 75 03"); // 474 MHz

// Network 0x0002, one cable stream 5.
QList<QByteArray> deviceNit() {
    return {fakemod::nitSection(0x0002, 0, 0, fakemod::descriptor(0x40, "Own"), {{5, fakemod::descriptor(0x44, kCable)}})};
}

// The input's NIT: network 0x0003, stream 6.
QByteArray inputNit() {
    return fakemod::nitSection(0x0003, 0, 0, fakemod::descriptor(0x40, "In"), {{6, fakemod::descriptor(0x44, kCable)}});
}

QString slots40(const QString& first) { return first + QString(39, ','); }

// How the selection leaves the page's device before the command.
enum class Move { None, SameKind, OtherKind };

const char* moveName(Move m) {
    return m == Move::None ? "not moved" : m == Move::SameKind ? "Down to the same kind" : "a letter to another kind";
}

class NitPageDeviceTest : public MainWindowFixture {
public:
    fakemod::FakeModulator dvbt{0x0D};
    fakemod::FakeModulator qam4{0x0E};

    void SetUp() override {
        MainWindowFixture::SetUp();
        // No kind node begins with the devices' letters: a typed letter
        // goes from device to device.
        writeTree({"F", "\tDVB-T Modulator", "\t\tTa", "\t\tTb", "\tQAM Modulator(4in1)", "\t\tKa", "\t\tKb",
                   "\tLow Rate Encoder(4 in 1)", "\t\tEa", "\t\tEb"});
        for (fakemod::FakeModulator* m : {&dvbt, &qam4}) {
            m->setNitArea(1, fakemod::nitPackets(deviceNit()));
            m->give(1, 0x05, 0x0010, 0x40, 0, 0, 0, inputNit());
            m->dev.start();
        }
        dvbt.setLocked(true);
        qam4.setChannelLocked(1, true);
    }

    NitEditors& nit() const { return frm->parts.nit(); }
    PageServices& window() const { return *frm; }

    // Every device's NIT as another device of the tree holds it.
    void storeOthers() const {
        for (const char* device : {"Ta", "Tb", "Ka", "Kb", "Ea", "Eb"}) {
            set(device, "net_id", "0777\\\\\\\\");
            set(device, "net_name", "64,3,41.42.43.,|\\\\\\\\");
            set(device, "qam_ts_id", slots40("5,") + "\\\\\\\\");
            set(device, "qam_rf", slots40("600,") + "\\\\\\\\");
            set(device, "qam_net_id", slots40("0777,") + "\\\\\\\\");
            set(device, "in_net_id", "0888\\\\\\\\");
        }
    }
    void openAndClick(const char* device) {
        storeOthers();
        // The encoder's page shows what its section holds.
        set("Ea", "net_id", "0002\\\\\\\\");
        set("Ea", "net_name", "64,3,4F.77.6E.,|\\\\\\\\");
        set("Ea", "qam_ts_id", slots40("5,") + "\\\\\\\\");
        set("Ea", "qam_rf", slots40("474,") + "\\\\\\\\");
        set("Ea", "qam_net_id", slots40("0001,") + "\\\\\\\\");
        openShown();
        frm->link.IdTCPClient.setReadTimeout(200);
        set("Ta", "IP Address", dvbt.dev.address());
        set("Ka", "IP Address", qam4.dev.address());
        // The operator has every kind open.
        frm->tree.TreeView1->expandAll();
        clickNode(device);
    }
    QByteArray sectionBytes(const char* device) const { return selectionmoves::SectionBytes(settingsPath(), device); }
    void move(Move m, const char* target) const {
        if (m == Move::None)
            return;
        frm->tree.TreeView1->setFocus();
        selectionmoves::Apply(frm->tree.TreeView1,
                              m == Move::SameKind ? selectionmoves::Move::Down : selectionmoves::Move::Letter, target);
        QCoreApplication::processEvents();
    }
    // The tabs that hold the widget brought to the front.
    static void showTabsOf(QWidget* w) {
        for (QWidget* child = w; child && child->parentWidget(); child = child->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(child->parentWidget()->parentWidget()))
                tabs->setCurrentWidget(child);
        QCoreApplication::processEvents();
    }
    static void clickTreeNode(TTreeView* tree, TTreeNode* n) {
        showTabsOf(tree);
        tree->scrollToItem(n);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(n).center());
        QCoreApplication::processEvents();
    }
    static void clickTab(plat::TPageControl* pages, int index) {
        QTabBar* bar = pages->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
};

// One page: its device, where each move goes, its trees, grid and items.
struct PageRow {
    const char* device;
    const char* sameKind;  // the device below it
    const char* otherKind; // a device of another kind, reached by its letter
    QStringList section;   // path of the output section node
    std::function<void(NitPageDeviceTest&)> show;
    TTreeView* (*tree)(NitEditors&);
    plat::TVerticalGrid* (*grid)(NitEditors&);
    QAction* (*addTs)(NitEditors&);
    QAction* (*addQam)(NitEditors&);
    QAction* (*del)(NitEditors&);
    // Copy of the input NIT: its tree, the path of the node it needs, the item.
    TTreeView* (*inputTree)(NitEditors&) = nullptr;
    QStringList inputPath;
    QAction* (*copy)(NitEditors&) = nullptr;
};

// One command, used as the user does on the page's trees and grid.
struct CommandRow {
    const char* name;
    // Runs it; the grid's row that must show its old value when it stores
    // nothing, else empty.
    std::function<QString(NitPageDeviceTest&, const PageRow&, NitEditors&)> run;
};

TEST_F(NitPageDeviceTest, CommandsStoreOnlyIntoTheDeviceThePageShows) {
    const QStringList qamSection{"CH1", "section:0"};
    const QStringList dvbtSection{"NIT", "Section"};
    const QStringList encoderSection{"NIT", "section:0"};
    const std::vector<PageRow> pages{
        {"Ka", "Kb", "Ta", qamSection,
         [](NitPageDeviceTest& t) {
             // "Read Setting" on the NIT tab's output, then on its input.
             NitEditors& e = t.nit();
             t.clickTab(t.window().parts.devPages().qam4Page().PageControl17, 1);
             for (int tab : {1, 0}) {
                 t.clickTab(e.PageControl20, tab);
                 t.window().frame.ReadButton->trigger();
             }
         },
         [](NitEditors& e) { return e.TreeView12; }, [](NitEditors& e) { return e.cxVerticalGrid7; },
         [](NitEditors& e) { return e.q4ts; }, [](NitEditors& e) { return e.q4qam; },
         [](NitEditors& e) { return e.q4delete; }, [](NitEditors& e) { return e.TreeView11; }, {"CH1"},
         [](NitEditors& e) { return e.MenuItem25; }},
        {"Ta", "Tb", "Ka", dvbtSection,
         [](NitPageDeviceTest& t) {
             // The NIT tab's reads of the output and the input.
             NitEditors& e = t.nit();
             t.clickTab(t.window().parts.devPages().dvbtPage().PageControl21, 2);
             e.Treadnit->trigger();
             e.Treadinnit->trigger();
         },
         [](NitEditors& e) { return e.tv2; }, [](NitEditors& e) { return e.cxVerticalGrid9; },
         [](NitEditors& e) { return e.Tts; }, [](NitEditors& e) { return e.Tqam; },
         [](NitEditors& e) { return e.Tdelete; }, [](NitEditors& e) { return e.tv1; }, {"NIT"},
         [](NitEditors& e) { return e.T_save_nit; }},
        {"Ea", "Eb", "Ta", encoderSection, [](NitPageDeviceTest&) {},
         [](NitEditors& e) { return e.TreeView10; }, [](NitEditors& e) { return e.cxVerticalGrid5; },
         [](NitEditors& e) { return e.g4ts; }, [](NitEditors& e) { return e.g4qam; },
         [](NitEditors& e) { return e.g4delete; }},
    };
    const auto node = [](NitPageDeviceTest& t, const PageRow& p, NitEditors& e, const QStringList& rest) {
        TTreeNode* n = pathNode(p.tree(e), p.section + rest);
        EXPECT_NE(n, nullptr) << (p.section + rest).join('/').toStdString() << "\n"
                              << dump(p.tree(e)).join('\n').toStdString();
        if (n)
            t.clickTreeNode(p.tree(e), n);
        return n;
    };
    const auto typeRow = [](NitPageDeviceTest&, const PageRow& p, NitEditors& e, const QString& caption,
                            const QString& text) {
        const GridUser grid{p.grid(e)};
        const QString old = grid.shown(caption);
        grid.type(caption, text);
        return old;
    };
    const QStringList ts{"transport_stream_loop", "transport_stream_id:5"};
    const std::vector<CommandRow> commands{
        {"edit a delivery row",
         [&](NitPageDeviceTest& t, const PageRow& p, NitEditors& e) {
             node(t, p, e, ts + QStringList{"QAM_descriptor"});
             return typeRow(t, p, e, "1.Frequency(MHz)", "500") + "|1.Frequency(MHz)";
         }},
        {"edit network_id",
         [&](NitPageDeviceTest& t, const PageRow& p, NitEditors& e) {
             node(t, p, e, {"network_id:0002"});
             return typeRow(t, p, e, "network_id", "0009") + "|network_id";
         }},
        {"add a stream with its delivery",
         [&](NitPageDeviceTest& t, const PageRow& p, NitEditors& e) {
             if (node(t, p, e, {"transport_stream_loop"}))
                 p.addTs(e)->trigger();
             if (TTreeNode* loop = pathNode(p.tree(e), p.section + QStringList{"transport_stream_loop"});
                 loop && loop->Count() > 1) {
                 t.clickTreeNode(p.tree(e), loop->Item(loop->Count() - 1));
                 p.addQam(e)->trigger();
             }
             return QString();
         }},
        {"delete a stream",
         [&](NitPageDeviceTest& t, const PageRow& p, NitEditors& e) {
             if (node(t, p, e, ts))
                 p.del(e)->trigger();
             return QString();
         }},
        {"delete the section",
         [&](NitPageDeviceTest& t, const PageRow& p, NitEditors& e) {
             if (node(t, p, e, {}))
                 p.del(e)->trigger();
             return QString();
         }},
        {"copy the input NIT",
         [&](NitPageDeviceTest& t, const PageRow& p, NitEditors& e) {
             if (!p.copy)
                 return QString();
             TTreeNode* n = pathNode(p.inputTree(e), p.inputPath);
             EXPECT_NE(n, nullptr);
             if (n) {
                 t.clickTreeNode(p.inputTree(e), n);
                 p.copy(e)->trigger();
             }
             return QString();
         }},
    };

    for (const PageRow& p : pages)
        for (const CommandRow& c : commands)
            for (Move m : {Move::SameKind, Move::OtherKind, Move::None}) {
                SCOPED_TRACE(std::string(p.device) + ", " + c.name + ", " + moveName(m));
                if (!p.copy && std::string(c.name) == "copy the input NIT")
                    continue;
                frm.reset();
                openAndClick(p.device);
                ASSERT_EQ(frm->tree.SelectedNodeText(), p.device);
                {
                    testsupport::ScriptedDialogs reads;
                    p.show(*this);
                    reads.allowUnusedAnswers();
                }
                NitEditors& e = nit();
                const char* other = m == Move::OtherKind ? p.otherKind : p.sameKind;
                move(m, other);
                ASSERT_EQ(frm->tree.SelectedNodeText(), m == Move::None ? p.device : other);
                const QByteArray own = sectionBytes(p.device);
                const QByteArray others = sectionBytes(other);
                const QByteArray file = readBytes(settingsPath());
                // The copy's question is answered Yes.
                testsupport::ScriptedDialogs dialogs;
                const QString shown = c.run(*this, p, e);
                if (m == Move::None) {
                    EXPECT_NE(sectionBytes(p.device), own);
                    EXPECT_EQ(sectionBytes(other), others);
                    continue;
                }
                EXPECT_EQ(sectionBytes(other), others);
                EXPECT_EQ(readBytes(settingsPath()), file);
                if (!shown.isEmpty()) {
                    const QStringList parts = shown.split('|');
                    EXPECT_EQ(GridUser{p.grid(e)}.shown(parts[1]), parts[0]);
                }
            }
}

} // namespace nitpagedevice
