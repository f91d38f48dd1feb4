// A device removed while a handler of its window still lets the window's
// events run (a progress strip, the wait that follows a new management
// address): each way the user removes a device (the toolbar's "Remove", the
// tree menu's "Delete", the tile's), asked from inside the wait. The
// program goes on, the handler ends where it stands, the device is removed
// (gone from Hubdesk.Dat) and nothing more reaches it. The sanitizer build
// runs the same rows: a window freed under its handler fails them there.
#include "DeviceWindowFixture.h"
#include "FakeMultiFunMux.h"
#include "FakeRegisterDevice.h"

#include "common/IPEdit.h"
#include "devmgr/core/StateFrame.h"
#include "devmgr/devices/DVB_C_8QAM_Form.h"
#include "devmgr/devices/FromIpm128.h"
#include "devmgr/devices/FromScm8.h"
#include "devmgr/devices/IP_To_TS_12.h"
#include "devmgr/devices/Multi_Fun_Mul.h"
#include "devmgr/tseditors/TSFrame.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "tests/support/FakeAllInOneMux.h"
#include "tests/support/ScriptedDialogs.h"

#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

using testsupport::ScriptedDialogs;

namespace devmgrtest {

enum class Removal { Toolbar, TreeMenu, Tile };

inline const char* RemovalName(Removal r) {
    switch (r) {
    case Removal::Toolbar:
        return "Toolbar";
    case Removal::TreeMenu:
        return "TreeMenu";
    case Removal::Tile:
        return "Tile";
    }
    return "";
}

inline const Removal kRemovals[] = {Removal::Toolbar, Removal::TreeMenu, Removal::Tile};

// A device window under test whose handler serves the window: a watcher,
// turning with every pass of the event loop, acts once when `waiting()`
// holds (the handler is inside its wait).
class RemovalWhileInUse : public DeviceWindowTest {
protected:
    QPointer<TBaseForm> window;
    int id = 0;
    bool acted = false;
    qsizetype receivedWhenAsked = -1;

    // The user's removal of the device by that path, answered Yes.
    void remove(Removal path) {
        ScriptedDialogs boxes;
        boxes.answer(plat::MsgResult::Yes);
        switch (path) {
        case Removal::Toolbar:
            form->ListTreeView->SetSelected(record->Node);
            QTest::mouseClick(form->ToolButton3, Qt::LeftButton);
            break;
        case Removal::TreeMenu: {
            const QRect r = form->ListTreeView->visualItemRect(record->Node);
            form->ListTreeViewMouseUp(Qt::RightButton, r.center().x(), r.center().y());
            EXPECT_TRUE(form->N5->isEnabled());
            form->PopupMenu1->hide();
            form->N5->trigger();
            break;
        }
        case Removal::Tile:
            record->StateTile->PopupMenu2Popup();
            record->StateTile->MenuItem3->trigger();
            break;
        }
        EXPECT_EQ(boxes.texts(), QStringList{" You sure you want to delete this?"});
    }

    // Acts once, from inside the event loop, as soon as `waiting` holds.
    std::unique_ptr<QTimer> actWhen(std::function<bool()> waiting, std::function<void()> act) {
        auto timer = std::make_unique<QTimer>();
        timer->setInterval(0);
        QObject::connect(timer.get(), &QTimer::timeout, [this, waiting, act, t = timer.get()] {
            if (acted || !waiting())
                return;
            acted = true;
            t->stop();
            act();
        });
        timer->start();
        return timer;
    }
    std::unique_ptr<QTimer> removeWhen(std::function<bool()> waiting, Removal path) {
        return actWhen(std::move(waiting), [this, path] {
            receivedWhenAsked = device.received().size();
            remove(path);
            // Not under the running handler: the window is still there.
            EXPECT_TRUE(window);
            EXPECT_TRUE(window && window->RemovalPending());
        });
    }
    // The removal carried out once the handler has returned.
    void expectRemoved() {
        ASSERT_TRUE(plat::pumpUntil([&] { return Glob->IndexOfDevice(id) < 0; }, 10000));
        EXPECT_TRUE(acted);
        EXPECT_FALSE(window);
        EXPECT_TRUE(dat.devices().isEmpty()) << dat.devices().join(' ').toStdString();
        // Nothing more went out, also once the channel would have had time.
        plat::pumpFor(50);
        EXPECT_EQ(device.received().size(), receivedWhenAsked);
    }
};

// ---- the multi-function multiplexer's fixed PID computation ----

QByteArray be32(quint32 v) {
    return QByteArray(1, char(v >> 24)) + char(v >> 16) + char(v >> 8) + char(v);
}

class StripRemoval : public RemovalWhileInUse, public ::testing::WithParamInterface<Removal> {
protected:
    FakeMultiFunMux mux{device};

    void SetUp() override {
        FakeRegisterDevice& fake = mux.regs;
        fake.set(0xFFF0, QByteArray::fromHex("020503010000"));
        fake.set(0xFFF5, QByteArray(65, char(0)));
        fake.set(0x1350, QByteArray::fromHex("0201000000000000"));
        fake.set(0x1360, QByteArray::fromHex("01000100"));
        fake.set(0x1310, QByteArray(60, char(0)));
        fake.set(0x1000, be32(11750) + be32(27500) + be32(10750) + QByteArray::fromHex("020104"));
        fake.set(0x1140, QByteArray(1316, char(0xFF)));
        for (int o = 0; o < 2; ++o) {
            fake.set(0x1300 + 3 * o, QByteArray::fromHex("3001"));
            fake.set(0x1301 + 3 * o, be32(30000 + o));
            fake.set(0x1302 + 3 * o, QByteArray(1, char(0)) + char(o + 5));
        }
        mux.setBuffer(0, mux.section(0x0000, 0x00));
        mux.setBuffer(1, mux.section(0x0011, 0x42));
        mux.setBuffer(2, mux.section(0x1000, 0x02, 1));
        mux.setBuffer(3, mux.section(0x1001, 0x02, 2));
    }
};

TEST_P(StripRemoval, RemovingTheDeviceDuringTheFixedPidStripEndsTheRenumberingAndRemovesItAfterwards) {
    auto* w = load<TForm_Multi_Fun_MuL>(2, 3);
    ASSERT_NE(w, nullptr);
    showByTreeClick();
    ASSERT_TRUE(turnUntil([&] {
        return w->OutstandingCount <= 0 && w->CommandQueue.Count() == 0 && channel->ReadyToSend &&
               !w->ReadingAllInputs && !w->Searching && w->OutputReadIndex == -1;
    }, 800));
    window = w;
    id = record->DeviceId;
    {
        ScriptedDialogs boxes;
        boxes.answer(plat::MsgResult::Yes);
        QTest::mouseClick(w->CheckBox1, Qt::LeftButton, {}, QPoint(6, w->CheckBox1->height() / 2));
    }
    ASSERT_TRUE(w->PidFixedOperation);
    ASSERT_FALSE(w->OutputEditors.empty());
    QPointer<TTS_TFrom> editor = w->OutputEditors[0];
    ASSERT_NO_FATAL_FAILURE(runChannelOnTestClock());

    const auto watcher = removeWhen([&] { return editor && editor->ProgressWindow->isVisible(); }, GetParam());
    plat::TTreeNode* input = w->InputNodes[1];
    QTest::mouseClick(w->ChanelList->viewport(), Qt::LeftButton, {}, w->ChanelList->visualItemRect(input).center());
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(expectRemoved());
    EXPECT_FALSE(editor);
}

INSTANTIATE_TEST_SUITE_P(EachPath, StripRemoval, ::testing::ValuesIn(kRemovals),
                         [](const auto& info) { return std::string(RemovalName(info.param)); });

} // namespace devmgrtest
