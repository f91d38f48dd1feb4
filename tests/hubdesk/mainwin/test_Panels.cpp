// The information panel and the alarm list as a new user meets them: whole
// texts, a few alarm rows in view, a selected alarm row that can be read.
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/QtPrinters.h"

#include <QHeaderView>
#include <QImage>
#include <QScrollBar>

#include <cstdlib>

namespace {

using testsupport::FakeTcpDevice;

// Adds one geometry check to the shared window fixture. It measures real pixel positions, so the
// tests that use it open the window with openShown.
class PanelsTest : public MainWindowFixture {
protected:
    // Whether the view shows this text whole in that column, without scrolling.
    static void expectWhole(QTreeWidget* view, int column, const QString& text) {
        // The width comes from the view's own font, so the check follows whatever font the window
        // uses.
        const int needed = view->fontMetrics().horizontalAdvance(text);
        EXPECT_GE(view->columnWidth(column), needed) << text.toStdString();
        // A wide enough column can still run past the right edge. A column starting at 300 with a
        // text of 120 needs a viewport at least 420 wide.
        EXPECT_LE(view->header()->sectionViewportPosition(column) + needed, view->viewport()->width())
            << text.toStdString();
    }
};

TEST_F(PanelsTest, TheInformationPanelShowsItsRowsWhole) {
    for (const char* language : {"0", "1"}) {
        SCOPED_TRACE(language);
        // Each language starts without a settings file, so no key of the previous pass is left.
        // The language has to be set after this removal.
        QFile::remove(settingsPath());
        set("system", "language", language);
        FakeTcpDevice mux;
        startTwoOutputMux(mux, "02 03");
        writeTree({"F", "\tTwo Separate Outputs Mux", "\t\tMux", "\tStand Alone Scrambler(2 in 1)", "\t\tScr"});
        openShown();
        set("Mux", "IP Address", mux.address());
        set("Scr", "IP Address", "192.168.100.200");
        for (const char* device : {"Mux", "Scr"}) {
            clickNode(device);
            const QStringList rows = infoPanel();
            // The QString makes this a text comparison; two plain char pointers would compare
            // addresses. The multiplexer has one row more than the scrambler.
            ASSERT_EQ(rows.size(), device == QString("Mux") ? 6 : 5) << device;
            for (const QString& row : rows)
                expectWhole(frm->frame.ListView7, 0, row);
        }
        // The window goes before mux, which dies at the end of the loop body, and before the next
        // pass removes the settings file.
        frm.reset();
    }
}

TEST_F(PanelsTest, TheAlarmListShowsSeveralRowsAndEveryColumnWhole) {
    for (const char* language : {"0", "1"}) {
        SCOPED_TRACE(language);
        QFile::remove(settingsPath());
        set("system", "language", language);
        writeTree({"F", "\tQAM Modulator", "\t\tModulator in the equipment room"});
        FakeTcpDevice refusing; // never started
        openShown();
        set("Modulator in the equipment room", "IP Address", refusing.address());
        // The refused connection adds the first of the two rows counted below; the other is added
        // directly.
        frm->link.ConnectTcpDevice("Modulator in the equipment room");
        frm->alarms.AddAlarmRow("Dev", "192.168.100.200", "Input CH8 no signal!");
        ASSERT_EQ(frm->alarms.ListView1->Items.Count(), 2);
        QCoreApplication::processEvents();

        const int rowHeight = frm->alarms.ListView1->visualItemRect(frm->alarms.ListView1->Items.Item(0)).height();
        // A row without height would let the next check pass for a viewport of any size.
        ASSERT_GT(rowHeight, 0);
        EXPECT_GE(frm->alarms.ListView1->viewport()->height(), 5 * rowHeight);
        for (int c = 0; c < 4; ++c)
            expectWhole(frm->alarms.ListView1, c, frm->alarms.ListView1->headerItem()->text(c));
        // The headings are checked above, the cells here: a column wide enough for its heading may
        // still cut a longer message.
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 4; ++c)
                expectWhole(frm->alarms.ListView1, c, frm->alarms.ListView1->Items.Item(r)->text(c));
        frm.reset();
    }
}

TEST_F(PanelsTest, ASelectedAlarmRowShowsItsText) {
    writeTree({"F"});
    openShown();
    frm->alarms.AddAlarmRow("Dev", "10.0.0.1", "Equipment Connecting failed!");
    frm->alarms.AddAlarmRow("Other", "10.0.0.2", "No TS");
    plat::TListItem* row = frm->alarms.ListView1->Items.Item(0);
    const QRect rect = frm->alarms.ListView1->visualItemRect(row);
    QTest::mouseClick(frm->alarms.ListView1->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_EQ(frm->alarms.ListView1->Selected(), row);
    QCoreApplication::processEvents();

    // In the selected row's message cell, the text's pixels stand out from
    // the cell's background (its most common colour).
    const QImage image = frm->alarms.ListView1->viewport()->grab().toImage();
    const int left = frm->alarms.ListView1->header()->sectionViewportPosition(2);
    // Two pixels are left out on each side to keep the cell's edges out of the count: a column at
    // 200 that is 100 wide is read from x 202 to 297.
    const QRect cell(left + 2, rect.top() + 2, frm->alarms.ListView1->columnWidth(2) - 4, rect.height() - 4);
    std::map<QRgb, int> counts;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            ++counts[image.pixel(x, y)];
    const QColor background = QColor::fromRgb(
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
    int contrasting = 0;
    for (const auto& [rgb, n] : counts) {
        const QColor c = QColor::fromRgb(rgb);
        // Lightness runs from 0 to 255 and the difference is absolute, so light text on dark and
        // dark text on light both count. Pixels are summed, not colours, and faint edge shades
        // stay out.
        if (std::abs(c.lightness() - background.lightness()) > 100)
            contrasting += n;
    }
    EXPECT_GT(contrasting, 30) << "selection background " << background.name().toStdString();
}

} // namespace
