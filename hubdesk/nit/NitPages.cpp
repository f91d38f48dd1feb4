// The NIT trees of the encoder multiplexer, DVB-T and QAM 4 in 1 pages,
// their fixed top items and their menus. Which commands a menu offers is
// decided on every selection change; the add and delete commands are
// connected by their own code.
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/WindowText.h"
#include <QMainWindow>
#include "hubdesk/SectionRecords.h"
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <functional>
#include <memory>
#include "platform/PopupMenu.h"

#include <QAction>
#include <QBoxLayout>
#include <QMenu>

#include <array>

namespace {

// A null parent puts each root at the top level, so the roots exist before any handler is attached
// and filling the tree reaches none of this page's code. The tree is returned without a parent; it
// gets one when besideGrid puts it into a layout.
plat::TTreeView* nitTree(const char* name, const QStringList& roots) {
    auto* tree = new plat::TTreeView;
    tree->setObjectName(QString::fromLatin1(name));
    tree->setMinimumHeight(320);
    for (const QString& root : roots)
        tree->Items.Add(nullptr, root);
    return tree;
}

// A tree with its property grid beside it.
QWidget* besideGrid(QWidget* tree, plat::TVerticalGrid* grid) {
    // Both widgets become children of this wrapper through its layout, so the caller only has to
    // place the wrapper. Equal stretch factors share the width evenly, as long as the grid keeps
    // its 260 pixel minimum.
    auto* pair = new QWidget;
    auto* layout = new QHBoxLayout(pair);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tree, 1);
    layout->addWidget(grid, 1);
    grid->setMinimumWidth(260);
    return pair;
}

// One root per channel for the QAM 4 in 1 trees; the encoder and DVB-T trees have the single NIT
// root below.
const QStringList kChannelRoots{"CH1", "CH2", "CH3", "CH4"};
const QStringList kNitRoot{"NIT"};

} // namespace

// Builds the widgets first, then attaches the tree and grid handlers, and creates the editors
// last. Keep that order: the handler loops dereference the tree and grid members, which are
// assigned only in the first part.
NitEditors::NitEditors(const PageServices& f) : Subsystem(f) {
    // Menus are children of the main window and not of the tree they serve, so the window deletes
    // them.
    auto menu = [this](const char* name) { return Named(new QMenu(&frm.window), name); };
    // An item made without onClick gets no handler from this call. nitItems relies on that and
    // makes its own connection afterwards.
    auto item = [this](QMenu* m, const char* name, const char* caption, std::function<void()> onClick = {}) {
        return MenuItem(m, name, QString::fromLatin1(caption), std::move(onClick));
    };
    // The add and delete items of an output tree's menu, named by the page's
    // prefix, each with its handler; they stay hidden until a selection
    // offers them.
    using Handler = void (NitEditors::*)();
    // Holds the address of the member that will receive the action, so one loop can fill
    // differently named members such as g4ts, q4ts and Tts.
    struct NitItem {
        QAction** item;
        Handler handler;
    };
    // Pairs items with kItems purely by position. With prefix "g4", index 1 creates an action
    // named "g4ts" with the caption "Add TS", stores it in g4ts and connects g4tsClick. Two
    // swapped entries in a caller's list still compile, but put a handler under the wrong caption,
    // so change the table and the three lists together.
    auto nitItems = [&](QMenu* m, const char* prefix, const char* deleteCaption, std::array<NitItem, 10> items) {
        static const std::pair<const char*, const char*> kItems[] = {
            {"Section", "Add Section"},
            {"ts", "Add TS"},
            {"netname", "Add network_name"},
            {"privatedescriptor", "Add private_descriptor"},
            {"lnc", "Add Logical Channel Descriptor"},
            {"qam", "Add QAM_descriptor"},
            {"qpsk", "Add QPSK_descriptor"},
            {"COFDM", "Add COFDM_descriptor"},
            {"Serivicelist", "Add serivice_list"},
            {"delete", nullptr}};
        // The array type fixes the count at ten, which matches the ten rows of kItems; a new row
        // needs a larger array as well. The null caption in the last row selects deleteCaption,
        // since the pages spell it differently.
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Kept in a local because item receives only a pointer into its data.
            const QByteArray name = QByteArray(prefix) + kItems[i].first;
            QAction* a = item(m, name.constData(), kItems[i].second ? kItems[i].second : deleteCaption);
            *items[i].item = a;
            // The handler is captured by value, as items is gone once nitItems returns. Using the
            // action as context object ends the connection together with the action.
            QObject::connect(a, &QAction::triggered, a, [this, handler = items[i].handler] {
                frm.text.Guarded([this, handler] { (this->*handler)(); });
            });
        }
    };

    // Low-rate encoder multiplexer.
    TreeView10 = nitTree("TreeView10", kNitRoot);
    // All five grids are made here, although only cxVerticalGrid5 belongs to this page: 6 and 7 go
    // beside the QAM trees, 8 and 9 beside the DVB-T trees.
    cxVerticalGrid5 = Named(new plat::TVerticalGrid, "cxVerticalGrid5");
    cxVerticalGrid6 = Named(new plat::TVerticalGrid, "cxVerticalGrid6");
    cxVerticalGrid7 = Named(new plat::TVerticalGrid, "cxVerticalGrid7");
    cxVerticalGrid8 = Named(new plat::TVerticalGrid, "cxVerticalGrid8");
    cxVerticalGrid9 = Named(new plat::TVerticalGrid, "cxVerticalGrid9");
    frm.frame.PageLayout(QStringLiteral("TabSheet52"))->addWidget(besideGrid(TreeView10, cxVerticalGrid5));
    PopupMenu8 = menu("PopupMenu8");
    nitItems(PopupMenu8, "g4", "Delete",
             {{{&g4Section, &NitEditors::g4SectionClick},
               {&g4ts, &NitEditors::g4tsClick},
               {&g4netname, &NitEditors::g4netnameClick},
               {&g4privatedescriptor, &NitEditors::g4privatedescriptorClick},
               {&g4lnc, &NitEditors::g4lncClick},
               {&g4qam, &NitEditors::g4qamClick},
               {&g4qpsk, &NitEditors::g4qpskClick},
               {&g4COFDM, &NitEditors::g4COFDMClick},
               {&g4Serivicelist, &NitEditors::g4SerivicelistClick},
               {&g4delete, &NitEditors::g4deleteClick}}});
    // Read and send are specific to this page and stay outside the shared table; this constructor
    // gives them no handler.
    N13 = item(PopupMenu8, "N13", "Read");
    g4send = item(PopupMenu8, "g4send", "send");
    plat::SetPopupMenu(TreeView10, PopupMenu8);

    // QAM modulator 4 in 1: input and output trees on one page control,
    // whose menu is the output tree's.
    PageControl20 = Named(new plat::TPageControl, "PageControl20");
    TreeView11 = nitTree("TreeView11", kChannelRoots);
    TreeView12 = nitTree("TreeView12", kChannelRoots);
    // The tabs are added with an empty title and bound to a language key that supplies it. Input
    // comes first, so it has tab index 0 and output index 1.
    for (auto [tree, grid, key, en, zh] : {std::tuple{TreeView11, cxVerticalGrid6, "Qam4NitInput", "Input", "输入"},
                                           std::tuple{TreeView12, cxVerticalGrid7, "Qam4NitOutput", "Output", "输出"}}) {
        auto* tab = new QWidget;
        (new QVBoxLayout(tab))->addWidget(besideGrid(tree, grid));
        PageControl20->addTab(tab, QString());
        frm.text.Lang.add(QString::fromLatin1(key), QString::fromUtf8(en), QString::fromUtf8(zh));
        frm.text.Lang.bindTab(PageControl20, tab, QString::fromLatin1(key));
    }
    // Index 0 places the trees ahead of whatever the page's layout already holds, whereas the
    // other two pages append theirs.
    frm.frame.PageLayout(QStringLiteral("TabSheet78"))->insertWidget(0, PageControl20);
    PopupMenu9 = menu("PopupMenu9");
    nitItems(PopupMenu9, "q4", "delete",
             {{{&q4Section, &NitEditors::q4SectionClick},
               {&q4ts, &NitEditors::q4tsClick},
               {&q4netname, &NitEditors::q4netnameClick},
               {&q4privatedescriptor, &NitEditors::q4privatedescriptorClick},
               {&q4lnc, &NitEditors::q4lncClick},
               {&q4qam, &NitEditors::q4qamClick},
               {&q4qpsk, &NitEditors::q4qpskClick},
               {&q4COFDM, &NitEditors::q4COFDMClick},
               {&q4Serivicelist, &NitEditors::q4SerivicelistClick},
               {&q4delete, &NitEditors::q4deleteClick}}});
    plat::SetPopupMenu(PageControl20, PopupMenu9);
    PopupMenu10 = menu("PopupMenu10");
    MenuItem25 = item(PopupMenu10, "MenuItem25", "Save to output", [this] { MenuItem25Click(); });
    // The input tree gets a menu of its own, because the one on the page control offers commands
    // for the output tree.
    plat::SetPopupMenu(TreeView11, PopupMenu10);

    // DVB-T modulator.
    DvbtNitPages = Named(new plat::TPageControl, "DvbtNitPages");
    tv1 = nitTree("tv1", kNitRoot);
    tv2 = nitTree("tv2", kNitRoot);
    // Reuses the two language keys registered for the QAM tabs, so a changed text there changes
    // these tabs too. Here tv1 is the input tree and tv2 the output tree.
    for (auto [tree, grid, key] :
         {std::tuple{tv1, cxVerticalGrid8, "Qam4NitInput"}, std::tuple{tv2, cxVerticalGrid9, "Qam4NitOutput"}}) {
        auto* tab = new QWidget;
        (new QVBoxLayout(tab))->addWidget(besideGrid(tree, grid));
        DvbtNitPages->addTab(tab, QString());
        frm.text.Lang.bindTab(DvbtNitPages, tab, QString::fromLatin1(key));
    }
    frm.frame.PageLayout(QStringLiteral("TabSheet76"))->addWidget(DvbtNitPages);
    PopupMenu11 = menu("PopupMenu11");
    nitItems(PopupMenu11, "T", "Delete",
             {{{&TSection, &NitEditors::TSectionClick},
               {&Tts, &NitEditors::TtsClick},
               {&Tnetname, &NitEditors::TnetnameClick},
               {&Tprivatedescriptor, &NitEditors::TprivatedescriptorClick},
               {&Tlnc, &NitEditors::TlncClick},
               {&Tqam, &NitEditors::TqamClick},
               {&Tqpsk, &NitEditors::TqpskClick},
               {&TCOFDM, &NitEditors::TCOFDMClick},
               {&TSerivicelist, &NitEditors::TSerivicelistClick},
               {&Tdelete, &NitEditors::TdeleteClick}}});
    Treadnit = item(PopupMenu11, "Treadnit", "Read");
    Tenabled = item(PopupMenu11, "Tenabled", "enabled");
    // Each DVB-T tree carries its own menu, and the page control has none.
    plat::SetPopupMenu(tv2, PopupMenu11);
    PopupMenu12 = menu("PopupMenu12");
    T_save_nit = item(PopupMenu12, "T_save_nit", "Save to output", [this] { T_save_nitClick(); });
    Treadinnit = item(PopupMenu12, "Treadinnit", "Read");
    plat::SetPopupMenu(tv1, PopupMenu12);

    // Selecting a node shows it in the page's grid; the DVB-T trees show it
    // again on a click on the selected node.
    auto guarded = [this](Handler handler) {
        return [this, handler] { frm.text.Guarded([this, handler] { (this->*handler)(); }); };
    };
    // The handlers take no node, so the wrapper drops the argument of OnChange and they must find
    // the selection themselves.
    for (auto [tree, handler] : {std::pair{TreeView12, &NitEditors::TreeView12Change},
                                 std::pair{TreeView11, &NitEditors::TreeView11Change},
                                 std::pair{TreeView10, &NitEditors::TreeView10Change},
                                 std::pair{tv2, &NitEditors::tv2Change}, std::pair{tv1, &NitEditors::tv1Change}})
        tree->OnChange = [changed = guarded(handler)](plat::TTreeNode*) { changed(); };
    tv2->OnClick = guarded(&NitEditors::tv2Click);
    // The output grids store what the user types; the DVB-T input grid
    // puts every edit back.
    using Editing = void (NitEditors::*)(plat::TGridRow*, const std::optional<QString>&);
    using Edited = void (NitEditors::*)(plat::TGridRow*, const QString&, int, const std::optional<QString>&);
    // cxVerticalGrid6, the QAM input grid, is not in this list and gets no edit handlers here.
    for (auto [grid, editing, edited] :
         {std::tuple{cxVerticalGrid7, Editing(&NitEditors::cxVerticalGrid7Editing), Edited(&NitEditors::cxVerticalGrid7Edited)},
          std::tuple{cxVerticalGrid9, Editing(&NitEditors::cxVerticalGrid9Editing), Edited(&NitEditors::cxVerticalGrid9Edited)},
          std::tuple{cxVerticalGrid5, Editing(&NitEditors::cxVerticalGrid5Editing), Edited(&NitEditors::cxVerticalGrid5Edited)},
          std::tuple{cxVerticalGrid8, Editing(&NitEditors::cxVerticalGrid8Editing), Edited(&NitEditors::cxVerticalGrid8Edited)}}) {
        // The init-capture copies the member pointer; the loop's binding no longer exists when the
        // grid calls back.
        grid->OnEditing = [this, editing = editing](plat::TGridRow* row, const std::optional<QString>& old) {
            (this->*editing)(row, old);
        };
        grid->OnEdited = [this, edited = edited](plat::TGridRow* row, const QString& category, int index,
                                                 const std::optional<QString>& value) {
            frm.text.Guarded([&] { (this->*edited)(row, category, index, value); });
        };
    }
    tv1->OnClick = guarded(&NitEditors::tv1Click);
    // Editors is indexed by the numeric value of NitPage, so it must have room for the largest
    // one. Scrambler and SingleMux get an editor as well, although their trees are not built here.
    for (NitPage page : {NitPage::Scrambler, NitPage::EncoderMux, NitPage::Qam4, NitPage::Dvbt, NitPage::SingleMux})
        Editors[std::size_t(page)] = std::make_unique<NitEditor>(frm, *this, NitPageTable::of(page));
}
