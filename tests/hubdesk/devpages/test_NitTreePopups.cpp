// The NIT trees of the QAM modulator 4 in 1, the DVB-T modulator and the
// low-rate encoder pages, filled from the device's stored NIT: a right click
// on every kind of node opens the page's menu with the items that fit the
// node, or no menu where none fits, and changes nothing.
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/DvbtModulatorPage.h"
#include "hubdesk/devpages/EncoderMuxPage.h"
#include "hubdesk/devpages/LowRateEncoderPage.h"
#include "hubdesk/devpages/Qam4ModulatorPage.h"
#include "hubdesk/nit/NitEditors.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/nit/NitTreeTestHelpers.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>

namespace {

using namespace nittests;

QStringList visibleItems(const QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        if (a->isVisible())
            out << a->objectName();
    return out;
}

QMenu* shownMenu() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible())
            return m;
    return nullptr;
}

// A node kind by its path below the top node, and the menu items it offers
// (names without the page's prefix; empty: no menu opens).
struct Row {
    const char* what;
    QStringList path;
    QStringList items;
};

// The output trees' rows below the top node, the same on every page but for
// the section node's text; the items with the page's prefix.
std::vector<Row> outputRows(const char* prefix, const QString& sectionText = QStringLiteral("section:0")) {
    const QStringList section{sectionText};
    const QStringList network = section + QStringList{"network_descriptor"};
    const QStringList loop = section + QStringList{"transport_stream_loop"};
    const QStringList stream = loop + QStringList{"transport_stream_id:5"};
    std::vector<Row> rows = {
        {"the section", section, {"delete"}},
        {"network_id", section + QStringList{"network_id:0002"}, {}},
        {"network_descriptor", network, {"privatedescriptor"}},
        {"network_name", network + QStringList{"network_name:default"}, {"delete"}},
        {"logical_channel_descriptor", network + QStringList{"logical_channel_descriptor"}, {"lnc", "delete"}},
        {"a logical channel", network + QStringList{"logical_channel_descriptor", "service_id:7"}, {"delete"}},
        {"a network user descriptor", network + QStringList{"user_descriptor:0XFE"}, {"delete"}},
        {"transport_stream_loop", loop, {"ts"}},
        {"a stream with every descriptor", stream, {"delete"}},
        {"a stream with a service list only", loop + QStringList{"transport_stream_id:9"},
         {"privatedescriptor", "qam", "qpsk", "COFDM", "delete"}},
        {"original_network_id", stream + QStringList{"original_network_id:0001"}, {}},
        {"a delivery descriptor", stream + QStringList{"QAM_descriptor"}, {}},
        {"service_list", stream + QStringList{"service_list"}, {"Serivicelist", "delete"}},
        {"a service", stream + QStringList{"service_list", "service_id:1->Digital-TV"}, {"delete"}},
        {"a stream user descriptor", stream + QStringList{"user_descriptor"}, {"privatedescriptor", "delete"}},
        {"a descriptor tag", stream + QStringList{"user_descriptor", "tag:0XFE"}, {"delete"}},
    };
    for (Row& r : rows)
        for (QString& item : r.items)
            item.prepend(QLatin1String(prefix));
    return rows;
}

// The same nodes on an input tree: the given items on every node.
std::vector<Row> inputRows(const QStringList& items, const QString& sectionText = QStringLiteral("section:0")) {
    std::vector<Row> rows = outputRows("", sectionText);
    for (Row& r : rows)
        r.items = items;
    return rows;
}

std::vector<Row> operator+(std::vector<Row> a, const std::vector<Row>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class NitTreePopupsTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F1", "\tQAM Modulator(4in1)", "\t\tQ", "\tDVB-T Modulator", "\t\tT", "\tLow Rate Encoder(4 in 1)",
                   "\t\tE"});
        openShown();
    }
    NitEditors& nit() const { return frm->parts.nit(); }
    // A section of every kind of node; prefix "in_" for the input keys.
    void storeRichSection(const QString& device, int s, const QString& prefix = QString()) const {
        for (const auto& [k, v] : std::initializer_list<std::pair<const char*, QString>>{
                 {"net_id", "0002"},
                 {"net_name", "64,7,64.65.66.61.75.6C.74.,|254,1,00.,|"},
                 {"net_lcn_des", "1,1,1,|7,0,3,|"},
                 {"qam_ts_id", "5,"},
                 {"qam_net_id", "0001,"},
                 {"service_list_ts_id", "5,9,"},
                 {"service_list_net_id", "0001,0009,"},
                 {"service_list", "65.3.00-01-01-.,65.3.00-04-03-.,"},
                 {"private_des_ts_id", "5,"},
                 {"private_des_net_id", "0001,"},
                 {"private_des", "254.1.00-.|,"}})
            set(device, prefix + QLatin1String(k), in(s, v));
    }
    DeviceParameterPages& pages() const { return frm->parts.devPages(); }

    // Every row on the tree below the top node `top`: the items the menu
    // shows, the selection and the tree kept.
    void sweep(plat::TTreeView* tree, const QString& top, const std::vector<Row>& rows) {
        tree->FullExpand();
        const QStringList before = dump(tree);
        for (const Row& r : rows) {
            SCOPED_TRACE(tree->objectName().toStdString() + ": " + r.what);
            TTreeNode* node = pathNode(tree, QStringList{top} + r.path);
            ASSERT_NE(node, nullptr) << dump(tree).join('\n').toStdString();
            rightClick(tree, node, r.items);
            EXPECT_EQ(dump(tree), before);
        }
    }
    void rightClick(plat::TTreeView* tree, TTreeNode* node, const QStringList& expected) {
        tree->scrollToItem(node);
        const QPoint at = tree->visualItemRect(node).center();
        ASSERT_TRUE(tree->visualItemRect(node).isValid());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(tree->viewport(), &e);
        QCoreApplication::processEvents();
        EXPECT_EQ(tree->Selected(), node);
        QMenu* menu = shownMenu();
        if (expected.isEmpty()) {
            EXPECT_EQ(menu, nullptr) << (menu ? visibleItems(menu).join(',').toStdString() : std::string());
        } else {
            ASSERT_NE(menu, nullptr);
            EXPECT_EQ(visibleItems(menu), expected);
        }
        if (menu)
            menu->hide();
    }
};

TEST_F(NitTreePopupsTest, Qam4NitTreesOfferWhatFitsEachNode) {
    clickNode("Q");
    storeRichSection("Q", 3);
    storeRichSection("Q", 2, "in_");
    select("Q");
    for (int s = 1; s <= 4; ++s) {
        nit().editor(NitPage::Qam4).BuildNitTree(s);
        nit().editor(NitPage::Qam4).BuildInputNitTree(s);
    }
    pages().qam4Page().PageControl17->SetActivePageIndex(1); // "NIT"
    nit().PageControl20->setCurrentIndex(1);                 // "Output"
    sweep(nit().TreeView12, "CH1", {{"a channel without a NIT", {}, {"q4Section"}}});
    sweep(nit().TreeView12, "CH3", std::vector<Row>{{"a channel with its NIT", {}, {}}} + outputRows("q4"));

    // The input tree: "Save to output" on a channel that holds a NIT only.
    nit().PageControl20->setCurrentIndex(0);
    sweep(nit().TreeView11, "CH1", {{"a channel without a NIT", {}, {}}});
    sweep(nit().TreeView11, "CH2", std::vector<Row>{{"a channel with its NIT", {}, {"MenuItem25"}}} + inputRows({}));
}

TEST_F(NitTreePopupsTest, DvbtNitTreesOfferWhatFitsEachNode) {
    clickNode("T");
    storeRichSection("T", 1);
    storeRichSection("T", 1, "in_");
    select("T");
    nit().editor(NitPage::Dvbt).BuildNitTree(1);
    nit().editor(NitPage::Dvbt).BuildInputNitTree(1);
    pages().dvbtPage().PageControl21->SetActivePageIndex(2); // "NIT"
    nit().DvbtNitPages->setCurrentIndex(1);                  // "Output"
    // "Read" and "enabled" on the top node.
    sweep(nit().tv2, "NIT", std::vector<Row>{{"the top node", {}, {"Treadnit", "Tenabled"}}} + outputRows("T", "Section"));

    // The input tree's "Read" is always there.
    nit().DvbtNitPages->setCurrentIndex(0);
    sweep(nit().tv1, "NIT",
          std::vector<Row>{{"the top node", {}, {"T_save_nit", "Treadinnit"}}} + inputRows({"Treadinnit"}, "Section"));
}

TEST_F(NitTreePopupsTest, LowRateEncoderNitTreeOffersWhatFitsEachNode) {
    clickNode("E");
    storeRichSection("E", 1);
    select("E");
    nit().editor(NitPage::EncoderMux).BuildNitTree();
    LowRateEncoderPage& page = pages().lowRatePage();
    page.PageControl10->SetActivePage(page.TabSheet54);          // "Multiplexer"
    pages().encoderMuxPage().PageControl12->setCurrentIndex(2);  // "NIT"
    sweep(nit().TreeView10, "NIT", std::vector<Row>{{"the top node", {}, {"N13", "g4send"}}} + outputRows("g4"));
}

} // namespace
