// The modulators that read their inputs' programs through the shared input
// engine (the eight-channel QAM, the four-channel QAM, DVB-T), each reached
// by a click on its tree node: a program read whose captured table never
// comes (the device answers every get of the input's section with the
// completion alone) fails after its retries with the table's failure text;
// the user's next Read, answered whole, is judged by its own items and ends
// with the read text.
#include "DeviceWindowFixture.h"
#include "EightChannelQamCapture.h"
#include "FakeChecksummedModulator.h"
#include "FakeRegisterDevice.h"

#include "devmgr/devices/DVB_C_8QAM_Form.h"
#include "devmgr/devices/DVB_T.h"
#include "devmgr/devices/ModulatorInputs.h"
#include "devmgr/devices/QAM_4.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/hubdesk/PageValues.h"
#include "tests/support/ScriptedDialogs.h"

#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using devmgrtest::FakeChecksummedModulator;
using devmgrtest::FakeRegisterDevice;

namespace {

// What the test drives of the modulator's window, whichever class it is.
struct ModulatorWindow {
    TBaseForm* window;
    int* outstanding;
    TModulatorInputs* inputs;
    // The parameters' "Read", made with the content.
    std::function<plat::TButton*()> read;
};

template <class W>
ModulatorWindow modulatorOf(TBaseForm* form, plat::TButton* W::*read) {
    auto* w = dynamic_cast<W*>(form);
    if (!w)
        return {};
    return {w, &w->OutstandingCount, w->Inputs.get(), [w, read] { return w->*read; }};
}

struct ModulatorRow {
    const char* name;
    int category;
    int model;
    // The device: a plain register fake capturing the selected tables, or
    // the checksummed fake of this layout.
    std::optional<FakeChecksummedModulator::Layout> checksummed;
    // Input 1's section get, as its head goes out.
    QByteArray sectionGet;
    // Input 1 locked, for the windows whose read button follows the lock:
    // its register (0: none) and bytes.
    int lockRegister;
    QByteArray lock;
    std::function<ModulatorWindow(TBaseForm*)> window;
};

void PrintTo(const ModulatorRow& row, std::ostream* os) {
    *os << row.name;
}

std::vector<ModulatorRow> modulatorRows() {
    return {
        {"EightChannelQam", 7, 1, std::nullopt, QByteArray::fromHex("010200020106"), 0x1400,
         QByteArray::fromHex("0100000000000000"),
         [](TBaseForm* f) { return modulatorOf<TForm_DVB_C8QAM>(f, &TForm_DVB_C8QAM::Button5); }},
        {"FourChannelQam", 5, 5, FakeChecksummedModulator::Qam4, QByteArray::fromHex("010200070E0106"), 0x0103,
         QByteArray(1, char(1)), [](TBaseForm* f) { return modulatorOf<TForm4QAM>(f, &TForm4QAM::Button4); }},
        {"Dvbt", 5, 6, FakeChecksummedModulator::Dvbt, QByteArray::fromHex("010200070D0105"), 0, {},
         [](TBaseForm* f) { return modulatorOf<TFromDVB_T>(f, &TFromDVB_T::Button4); }},
    };
}

// The user clicks every tab on the way to `w`, the outer first.
void showPagesOf(QWidget* w) {
    std::vector<std::pair<QTabWidget*, QWidget*>> tabsOnTheWay;
    for (QWidget* page = w; page && page->parentWidget(); page = page->parentWidget())
        if (qobject_cast<QStackedWidget*>(page->parentWidget()))
            if (auto* tabs = qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget()))
                tabsOnTheWay.emplace_back(tabs, page);
    for (auto it = tabsOnTheWay.rbegin(); it != tabsOnTheWay.rend(); ++it) {
        testsupport::ClickTab(it->first, it->first->indexOf(it->second));
        plat::processMessages();
    }
}

class ModulatorReadAfterProgramRead : public devmgrtest::DeviceWindowTest,
                                      public ::testing::WithParamInterface<ModulatorRow> {
protected:
    std::unique_ptr<FakeRegisterDevice> plain;
    std::unique_ptr<FakeChecksummedModulator> checksummed;
    ModulatorWindow m;

    void SetUp() override {
        const ModulatorRow& row = GetParam();
        if (row.checksummed) {
            checksummed = std::make_unique<FakeChecksummedModulator>(device, *row.checksummed);
            if (row.lockRegister)
                checksummed->set(row.lockRegister, row.lock);
        } else {
            plain = std::make_unique<FakeRegisterDevice>(device);
            devmgrtest::CaptureSelectedTables(*plain);
            plain->set(row.lockRegister, row.lock);
        }
    }
    void TearDown() override {
        devmgrtest::DeviceWindowTest::TearDown();
        // The device's thread answers through the fakes.
        device.stop();
    }
    void open() {
        const ModulatorRow& row = GetParam();
        TBaseForm* w = load<TBaseForm>(row.category, row.model);
        ASSERT_NE(w, nullptr);
        m = row.window(w);
        ASSERT_NE(m.window, nullptr);
        // Every register the window reads answered whole.
        device.setRegisterDefaults(devmgrtest::RegisterDefaults(*w, row.category, row.model));
        showByTreeClick();
        ASSERT_TRUE(w->ContentBuilt());
        ASSERT_TRUE(settled());
    }
    bool settled() {
        return turnUntil(
            [&] {
                return *m.outstanding <= 0 && !m.inputs->ProgramReadRunning && !m.inputs->SectionReadPending &&
                       linkIdle();
            },
            600);
    }
    bool linkIdle() { return m.window->CommandQueue.Count() == 0 && channel->ReadyToSend; }
};

INSTANTIATE_TEST_SUITE_P(Modulators, ModulatorReadAfterProgramRead, ::testing::ValuesIn(modulatorRows()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ModulatorReadAfterProgramRead, ANextWholeReadSaysItCameWhole) {
    const ModulatorRow& row = GetParam();
    open();
    EXPECT_EQ(logTexts().last(), "Read Complete!");
    // The table whose captures never come: the first (nothing of the input
    // came) or the last (its PAT and SDT came); in the read of input 1, or
    // in the read of all inputs, which then passes over the others (they
    // have no lock).
    struct TableCase {
        const char* table;
        int wholeGets;
        bool allInputs;
    };
    for (const TableCase& c : {TableCase{"PAT", 0, false}, TableCase{"NIT", 2, false}, TableCase{"NIT", 2, true}}) {
        SCOPED_TRACE(std::string(c.table) + (c.allInputs ? ", all inputs" : ""));
        if (c.allInputs && !m.inputs->Button7)
            continue;
        device.rules().setFault(testsupport::FaultSwitch{testsupport::ReplyFault::CompletionOnly, row.sectionGet,
                                                         1500, -1, c.wholeGets});
        const qsizetype programRead = logTexts().size();
        showPagesOf(m.inputs->IN_TS_TreeView);
        if (c.allInputs) {
            QTest::mouseClick(m.inputs->Button7, Qt::LeftButton);
        } else {
            // Input 1 selected by the user (from another input where there is one).
            if (plat::TTreeNode* other = m.inputs->InputRoot(1))
                fixtures::ClickNode(m.inputs->IN_TS_TreeView, other);
            fixtures::ClickNode(m.inputs->IN_TS_TreeView, m.inputs->InputRoot(0));
            ASSERT_TRUE(m.inputs->Button8->isEnabled());
            QTest::mouseClick(m.inputs->Button8, Qt::LeftButton);
        }
        ASSERT_TRUE(settled()) << logTexts().mid(programRead).join(" | ").toStdString();
        const QStringList readLines = logTexts().mid(programRead);
        EXPECT_EQ(readLines.last(), QString::fromLatin1(c.table) + " Read Failed!")
            << readLines.join(" | ").toStdString();
        // Answered every time: the table's get went once and once a retry.
        EXPECT_EQ(device.rules().spoiledCount(), m.inputs->Rules.retries + 1) << readLines.join(" | ").toStdString();

        device.rules().setFault(testsupport::ReplyFault::None);
        const qsizetype read = logTexts().size();
        showPagesOf(m.read());
        testsupport::ScriptedDialogs boxes;
        QTest::mouseClick(m.read(), Qt::LeftButton);
        EXPECT_GT(*m.outstanding, 0);
        ASSERT_TRUE(settled());
        const QStringList lines = logTexts().mid(read);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.last(), "Read Complete!");
        EXPECT_FALSE(lines.contains("Read Failed!")) << lines.join(" | ").toStdString();
        EXPECT_EQ(boxes.count(), 0u);
    }
}

} // namespace
