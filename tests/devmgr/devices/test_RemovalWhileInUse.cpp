// A device removed while a handler of its window still lets the window's
// events run (a progress strip, the wait that follows a new management
// address): each way the user removes a device (the toolbar's "Remove", the
// tree menu's "Delete", the tile's), asked from inside the wait. The
// program goes on, the handler ends where it stands, the device is removed
// (gone from Hubdesk.Dat) and nothing more reaches it. The sanitizer build
// runs the same rows: a window freed under its handler fails them there.
#include "DeviceRemoval.h"
#include "DeviceWindowFixture.h"
#include "FakeMultiFunMux.h"
#include "FakeRegisterDevice.h"

#include "common/IPEdit.h"
#include "devmgr/core/DeviceDialog.h"
#include "devmgr/core/StateFrame.h"
#include "devmgr/devices/DVB_C_8QAM_Form.h"
#include "devmgr/devices/FromIpm128.h"
#include "devmgr/devices/FromScm8.h"
#include "devmgr/devices/IP_To_TS_12.h"
#include "devmgr/devices/Multi_Fun_Mul.h"
#include "devmgr/tseditors/TSFrame.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "platform/Modal.h"
#include "tests/support/FakeAllInOneMux.h"
#include "tests/support/ScriptedDialogs.h"

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <typeinfo>

using testsupport::ScriptedDialogs;

namespace devmgrtest {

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
    void remove(Removal path) { RemoveByUser(*form, record, path); }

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
            noteReceivedWhenAsked();
            remove(path);
            // Not under the running handler: the window is still there.
            EXPECT_TRUE(window);
            EXPECT_TRUE(window && window->RemovalPending());
        });
    }
    // What the channel wrote before the removal is taken in by the device
    // first (it reads on its own thread): only what goes out from the
    // removal on counts.
    void noteReceivedWhenAsked() {
        EXPECT_TRUE(device.settle());
        receivedWhenAsked = device.received().size();
    }
    // The removal carried out once the handler has returned.
    void expectRemoved() {
        ASSERT_TRUE(plat::pumpUntil([&] { return Glob->IndexOfDevice(id) < 0; }, 10000));
        EXPECT_TRUE(acted);
        EXPECT_FALSE(window);
        EXPECT_TRUE(dat.devices().isEmpty()) << dat.devices().join(' ').toStdString();
        // Nothing more went out: the channel ended with the window, and the
        // device has taken in all it was sent.
        plat::processMessages();
        ASSERT_TRUE(device.settle());
        EXPECT_EQ(device.received().size(), receivedWhenAsked) << receivedHex().toStdString();
    }
};

// ---- the multi-function multiplexer's fixed PID computation ----

QByteArray be32(quint32 v) {
    return QByteArray(1, char(v >> 24)) + char(v >> 16) + char(v >> 8) + char(v);
}

// A multi-function multiplexer with two outputs and two programs on each
// of its two inputs.
class MultiFunWaits : public RemovalWhileInUse {
protected:
    FakeMultiFunMux mux{device};
    TForm_Multi_Fun_MuL* w = nullptr;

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
    bool settled() {
        return w->OutstandingCount <= 0 && w->CommandQueue.Count() == 0 && channel->ReadyToSend &&
               !w->ReadingAllInputs && !w->Searching && w->OutputReadIndex == -1;
    }
    // Shown and read, "fixed PID computation" ticked, the channel on its
    // own thread from here.
    void openWithFixedPids() {
        w = load<TForm_Multi_Fun_MuL>(2, 3);
        ASSERT_NE(w, nullptr);
        showByTreeClick();
        ASSERT_TRUE(turnUntil([&] { return settled(); }, 800));
        window = w;
        id = record->DeviceId;
        {
            ScriptedDialogs boxes;
            boxes.answer(plat::MsgResult::Yes);
            QTest::mouseClick(w->CheckBox1, Qt::LeftButton, {}, QPoint(6, w->CheckBox1->height() / 2));
        }
        ASSERT_TRUE(w->PidFixedOperation);
        ASSERT_FALSE(w->OutputEditors.empty());
        ASSERT_NO_FATAL_FAILURE(runChannelOnTestClock());
    }
    // "Read" of the second input: the renumbering follows its last program.
    void readSecondInput() {
        plat::TTreeNode* input = w->InputNodes[1];
        QTest::mouseClick(w->ChanelList->viewport(), Qt::LeftButton, {},
                          w->ChanelList->visualItemRect(input).center());
        QTest::mouseClick(w->Button1, Qt::LeftButton);
    }
    static std::vector<int> pmtPids(TTS_TFrom* e) {
        std::vector<int> pids;
        for (int input = 0; input < 2; ++input)
            for (int k = 0; k < e->InputNode(input)->Count(); ++k)
                pids.push_back(PsiGet16(e->ProgramDataOf(e->InputNode(input)->Item(k))->OutputPat->pid));
        return pids;
    }
};

class StripRemoval : public MultiFunWaits, public ::testing::WithParamInterface<Removal> {};

TEST_P(StripRemoval, RemovingTheDeviceDuringTheFixedPidStripEndsTheRenumberingAndRemovesItAfterwards) {
    ASSERT_NO_FATAL_FAILURE(openWithFixedPids());
    QPointer<TTS_TFrom> editor = w->OutputEditors[0];
    const auto watcher = removeWhen([&] { return editor && editor->ProgressWindow->isVisible(); }, GetParam());
    readSecondInput();
    ASSERT_NO_FATAL_FAILURE(expectRemoved());
    EXPECT_FALSE(editor);
}

INSTANTIATE_TEST_SUITE_P(EachPath, StripRemoval, ::testing::ValuesIn(kRemovals),
                         [](const auto& info) { return std::string(RemovalName(info.param)); });

// Another device clicked, or the same read asked again, while the strip
// runs: the renumbering goes on for its own device to the end, the other
// device is shown, and the read is not started twice.
TEST_F(MultiFunWaits, AnotherDeviceClickedOrTheReadAskedAgainDuringTheStripLeaveTheRenumberingWhole) {
    testsupport::FakeTcpDevice second;
    devmgrtest::FakeRegisterDevice secondFake{second};
    second.start();
    otherDevices = {"Other|" + second.address() + "|8192|6|1"};
    ASSERT_NO_FATAL_FAILURE(openWithFixedPids());
    TREquClass* other = Glob->Devices.at(1);
    QPointer<TTS_TFrom> editor = w->OutputEditors[0];
    int reads = 0;
    const auto watcher = actWhen([&] { return editor && editor->ProgressWindow->isVisible(); }, [&] {
        reads = int(mux.regs.frames().size());
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        ShowByTreeClick(form->ListTreeView, other->Node);
    });
    readSecondInput();
    ASSERT_TRUE(plat::pumpUntil([&] { return acted && settled() && !editor->ProgressWindow->isVisible(); }, 10000));
    EXPECT_EQ(pmtPids(editor), (std::vector<int>{0x2A, 0x2E, 0x31, 0x35}));
    EXPECT_TRUE(other->DeviceForm->isVisible());
    EXPECT_FALSE(w->isVisible());
    // The read went on as one: the click found its button disabled.
    const QStringList after = mux.regs.frames().mid(reads);
    EXPECT_EQ(after.filter("01010005").size(), 0) << after.join(' ').toStdString();
    EXPECT_EQ(Glob->IndexOfDevice(id), 0);
}

// The output editors are made one by one, each letting events run: a
// removal asked for meanwhile is carried out once they are made.
class EditorsRemoval : public MultiFunWaits, public ::testing::WithParamInterface<Removal> {};

TEST_P(EditorsRemoval, RemovingTheDeviceWhileItsOutputEditorsAreMadeRemovesItAfterwards) {
    w = load<TForm_Multi_Fun_MuL>(2, 3);
    ASSERT_NE(w, nullptr);
    window = w;
    id = record->DeviceId;
    const auto watcher = removeWhen([&] { return window && w->OutputEditors.size() == 1; }, GetParam());
    showByTreeClick();
    ASSERT_TRUE(turnUntil([&] { return acted; }, 800));
    ASSERT_NO_FATAL_FAILURE(expectRemoved());
}

INSTANTIATE_TEST_SUITE_P(EachPath, EditorsRemoval, ::testing::ValuesIn(kRemovals),
                         [](const auto& info) { return std::string(RemovalName(info.param)); });

// ---- the wait that follows a new management address ----

enum class Follower { Gateway, EightChannelQam, IpOutputMux, ScramblingMux };

struct FollowCase {
    Follower kind;
    Removal path;
};

QByteArray dotted(const QString& address) {
    QByteArray out;
    for (const QString& part : address.split('.'))
        out += char(part.toInt());
    return out;
}

class FollowWaits : public RemovalWhileInUse {
protected:
    std::unique_ptr<FakeRegisterDevice> registers;
    std::unique_ptr<testsupport::FakeAllInOneMux> allInOne;
    testsupport::FakeTcpDevice moved;

    void SetUp() override {
        TBaseForm::AddressFollowUpWaitMs = 150;
        moved.start();
    }
    void TearDown() override {
        TBaseForm::AddressFollowUpWaitMs = 1000;
        DeviceWindowTest::TearDown();
    }

    // The window of that kind shown and read: its management address and
    // that group's "Save" button.
    std::pair<TIPEdit*, QWidget*> open(Follower kind) {
        switch (kind) {
        case Follower::Gateway: {
            registers = std::make_unique<FakeRegisterDevice>(device);
            registers->set(0x0100, QByteArray::fromHex("0A000005" "001122334455" "0A000001" "FFFFFF00"));
            registers->set(0x0110, QByteArray::fromHex("C0A80164" "0A0B0C0D0E0F"));
            registers->set(0x0120, QByteArray::fromHex("01000210"));
            registers->set(0x0200, QByteArray(144, char(0)));
            registers->set(0x0300, QByteArray(12, char(0)));
            registers->set(0x0400, QByteArray(60, char(0)));
            TFrom_Net_GateWay* w = nullptr;
            openWindow(w, 6, 1, 2);
            return {w->Ports->ServiceIP, w->Button1};
        }
        case Follower::EightChannelQam: {
            registers = std::make_unique<FakeRegisterDevice>(device);
            registers->set(0x1100, QByteArray::fromHex("0A000005" "001122334455" "0A000001" "FFFFFF00"));
            registers->set(0x1110, QByteArray::fromHex("C0A80164" "0A0B0C0D0E0F"));
            registers->set(0x1120, QByteArray::fromHex("01000210"));
            TForm_DVB_C8QAM* w = nullptr;
            openWindow(w, 7, 1, 2);
            w->PageControl1->SetActivePage(w->TabSheet3);
            return {w->Ports->ServiceIP, w->Button1};
        }
        case Follower::IpOutputMux:
        case Follower::ScramblingMux: {
            const bool ipOutput = kind == Follower::IpOutputMux;
            allInOne = std::make_unique<testsupport::FakeAllInOneMux>(device);
            allInOne->SetRegister(0xFFF0, QByteArray::fromHex("0102030405"));
            allInOne->SetRegister(0xFFF2, dotted("10.0.0.2") + dotted("255.255.255.0") + dotted("10.0.0.1"));
            QByteArray identity(65, char(0));
            identity[1] = 7;
            identity[2] = char(ipOutput ? 4 : 3);
            allInOne->SetRegister(0xFFF5, identity);
            if (ipOutput) {
                TForm_Ipm128* w = nullptr;
                openWindow(w, 7, 4, 2);
                w->PageControl1->SetActivePage(w->TabSheet7);
                return {w->ServiceIP, w->Button16};
            }
            TFrom_Scm8* w = nullptr;
            openWindow(w, 7, 3, 2);
            w->PageControl1->SetActivePage(w->TabSheet5);
            // Its open does not read the management address: the mask and
            // gateway are typed too, or the save leaves the register out.
            for (TIPEdit* edit : {w->IPEdit3, w->IPEdit1})
                if (QLineEdit* octet = edit->findChild<QLineEdit*>()) {
                    octet->setFocus();
                    octet->selectAll();
                    QTest::keyClicks(octet, octet->text());
                }
            return {w->ServiceIP, w->Button9};
        }
        }
        return {};
    }

    // Opened, the channel on its own thread, the new address typed.
    QWidget* openToFollow(Follower kind) {
        const auto [address, save] = open(kind);
        EXPECT_TRUE(address && save);
        if (!address || !save)
            return nullptr;
        window = record->DeviceForm;
        id = record->DeviceId;
        plat::processMessages();
        runChannelOnTestClock();
        address->SetIPString(moved.address());
        // Typed by the user, as a new address is: the save sends it also
        // where the device's own address has not been read.
        if (QLineEdit* octet = address->findChild<QLineEdit*>()) {
            octet->setFocus();
            octet->selectAll();
            QTest::keyClicks(octet, octet->text());
        }
        EXPECT_EQ(address->GetIPString(), moved.address());
        return save;
    }
    bool following() const { return window && window->FollowingAddress(); }
};

class FollowRemoval : public FollowWaits, public ::testing::WithParamInterface<FollowCase> {};

TEST_P(FollowRemoval, RemovingTheDeviceWhileItsWindowFollowsANewAddressRemovesItAfterTheWait) {
    QWidget* save = openToFollow(GetParam().kind);
    ASSERT_TRUE(save);
    const auto watcher = removeWhen([&] { return following(); }, GetParam().path);
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(expectRemoved());
    // The device was not applied again at its new address.
    EXPECT_EQ(moved.connectionCount(), 0);
}

std::vector<FollowCase> followCases() {
    std::vector<FollowCase> cases;
    for (Follower kind : {Follower::Gateway, Follower::EightChannelQam, Follower::IpOutputMux, Follower::ScramblingMux})
        for (Removal path : kRemovals)
            cases.push_back({kind, path});
    return cases;
}

const char* followerName(Follower f) {
    switch (f) {
    case Follower::Gateway:
        return "Gateway";
    case Follower::EightChannelQam:
        return "EightChannelQam";
    case Follower::IpOutputMux:
        return "IpOutputMux";
    case Follower::ScramblingMux:
        return "ScramblingMux";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(EachWindowAndPath, FollowRemoval, ::testing::ValuesIn(followCases()),
                         [](const auto& info) {
                             return std::string(followerName(info.param.kind)) + RemovalName(info.param.path);
                         });

// Another device clicked, or "Save" clicked again, while the window waits
// for its device on the new address: the wait ends as it would have, the
// device followed to its new address (the other one shown), the second
// save refused.
enum class FollowAct { ClickOther, SaveAgain };

class FollowOtherActs : public FollowWaits, public ::testing::WithParamInterface<std::tuple<Follower, FollowAct>> {};

TEST_P(FollowOtherActs, TheFollowUpEndsForItsOwnDevice) {
    const auto [kind, act] = GetParam();
    testsupport::FakeTcpDevice second;
    FakeRegisterDevice secondFake{second};
    second.start();
    otherDevices = {"Other|" + second.address() + "|8192|6|1"};
    QWidget* save = openToFollow(kind);
    ASSERT_TRUE(save);
    TREquClass* other = Glob->Devices.at(1);
    QStringList boxes;
    const auto watcher = actWhen([&] { return following(); }, [&] {
        if (act == FollowAct::ClickOther) {
            ShowByTreeClick(form->ListTreeView, other->Node);
            return;
        }
        ScriptedDialogs shown;
        QTest::mouseClick(save, Qt::LeftButton);
        boxes = shown.texts();
    });
    QTest::mouseClick(save, Qt::LeftButton);
    // A hang guard only.
    ASSERT_TRUE(plat::pumpUntil([&] { return acted && !following() && moved.connectionCount() > 0; }, 30000))
        << "acted " << acted << ", following " << following() << ", at "
        << record->TreeDate->IP().toStdString() << ": " << logTexts().join(" | ").toStdString();
    EXPECT_EQ(record->TreeDate->IP(), moved.address());
    EXPECT_EQ(dat.devices().value(0).section('|', 1, 1), moved.address());
    if (act == FollowAct::ClickOther) {
        EXPECT_TRUE(other->DeviceForm->isVisible());
        EXPECT_EQ(other->TreeDate->IP(), second.address());
    } else {
        EXPECT_EQ(boxes, QStringList{"Other Operation is in Progress, Please hold on..."});
    }
    // One management write went out.
    const QString write = kind == Follower::Gateway           ? "0101001601000012"
                          : kind == Follower::EightChannelQam ? "0101001611000012"
                                                              : "01010010FFF2000C";
    EXPECT_EQ(receivedHex().count(write), 1);
}

INSTANTIATE_TEST_SUITE_P(EachWindow, FollowOtherActs,
                         ::testing::Combine(::testing::Values(Follower::Gateway, Follower::EightChannelQam,
                                                              Follower::IpOutputMux, Follower::ScramblingMux),
                                            ::testing::Values(FollowAct::ClickOther, FollowAct::SaveAgain)),
                         [](const auto& info) {
                             return std::string(followerName(std::get<0>(info.param))) +
                                    (std::get<1>(info.param) == FollowAct::ClickOther ? "ClickOther" : "SaveAgain");
                         });

// ---- a modal dialog and a box while the window serves ----

// The device dialog of "Modify" is modal; a device before it in the list
// removed while it is open: its OK changes the device it was opened for.
TEST_F(FollowWaits, ADeviceDialogChangesTheDeviceItWasOpenedForAfterAnEarlierOneIsRemoved) {
    testsupport::FakeTcpDevice second, third;
    FakeRegisterDevice secondFake{second}, thirdFake{third};
    second.start();
    third.start();
    otherDevices = {"B|" + second.address() + "|8192|6|1", "C|" + third.address() + "|8192|6|1"};
    ASSERT_NO_FATAL_FAILURE(open(Follower::Gateway));
    TREquClass* b = Glob->Devices.at(1);
    int opened = 0;
    const plat::ModalRunner previous = plat::setModalRunner([&](QDialog& d) {
        ++opened;
        auto* dialog = dynamic_cast<TAddFromS*>(&d);
        EXPECT_TRUE(dialog);
        if (!dialog)
            return int(QDialog::Rejected);
        remove(Removal::Toolbar);
        dialog->Edit1->SetText("B2");
        dialog->Button1Click();
        return int(dialog->result());
    });
    {
        ScriptedDialogs boxes;
        b->StateTile->PopupMenu2Popup();
        b->StateTile->MenuItem2->trigger();
        EXPECT_EQ(boxes.texts(), QStringList{"Successfully modified!"});
    }
    plat::setModalRunner(previous);
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(Glob->Devices.size(), 2);
    EXPECT_EQ(Glob->Devices.at(0)->Name, "B2");
    EXPECT_EQ(Glob->Devices.at(1)->Name, "C");
    EXPECT_EQ(dat.devices(), (QStringList{"B2|" + second.address() + "|8192|6|1",
                                          "C|" + third.address() + "|8192|6|1"}));
}

// A box shown inside the window's channel event (the model check of the
// IP-output multiplexer): the device removed while it is open is removed
// once the event is over.
class BoxRemoval : public FollowWaits, public ::testing::WithParamInterface<Removal> {};

TEST_P(BoxRemoval, RemovingTheDeviceFromABoxOfItsChannelEventRemovesItAfterTheEvent) {
    ASSERT_TRUE(openToFollow(Follower::IpOutputMux));
    QByteArray identity(65, char(0));
    identity[1] = 7;
    identity[2] = 3;
    allInOne->SetRegister(0xFFF5, identity);
    ScriptedDialogs boxes;
    boxes.service().onShown = [&](const plat::ScriptedDialogService::Shown& box) {
        if (acted || !box.text.contains("not paired"))
            return;
        acted = true;
        noteReceivedWhenAsked();
        remove(GetParam());
        EXPECT_TRUE(window && window->RemovalPending());
    };
    QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(expectRemoved());
}

INSTANTIATE_TEST_SUITE_P(EachPath, BoxRemoval, ::testing::ValuesIn(kRemovals),
                         [](const auto& info) { return std::string(RemovalName(info.param)); });

// ---- the window's own teardown ----

// Ending a device's channel lets events run. A removal of a shown window
// whose trees and lists are about to paint (custom-drawn nodes call into
// the window): what runs meanwhile finds the whole window, never a part of
// it already gone.
struct WindowKind {
    const char* name;
    int category;
    int model;
};

// Each paint of a part of the window finds the window whole.
struct PaintWatch : QObject {
    TBaseForm* window = nullptr;
    const std::type_info* type = nullptr;
    std::set<QObject*> parts;
    std::atomic<int> paints{0};
    // Rounds of events the window's thread served since the watch began.
    std::atomic<int> served{0};
    // One mark at a time is out, so a round counts once however many
    // events it serves.
    std::atomic<bool> markOut{false};
    int torn = 0;
    explicit PaintWatch(TBaseForm* w) : window(w), type(&typeid(*w)) {
        for (QWidget* part : w->findChildren<QWidget*>())
            if (part->isVisible())
                parts.insert(part);
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    static QEvent::Type servedMark() {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == servedMark()) {
            ++served;
            markOut = false;
        }
        if (e->type() == QEvent::Paint && parts.count(o)) {
            ++paints;
            if (typeid(*window) != *type)
                ++torn;
        }
        return false;
    }
};

class TeardownRemoval : public RemovalWhileInUse, public ::testing::WithParamInterface<WindowKind> {
protected:
    // Ending the channel serves events only while its thread has not ended
    // yet; a thread that ends at once would let the teardown pass without
    // a paint. Held in its clock until a paint arrives (or the teardown has
    // served many rounds of events without one: counted in rounds, not
    // time, so a loaded machine slow to schedule either thread still gets
    // its paint), the thread makes the teardown meet the pending paints
    // every time.
    static constexpr int kServedRounds = 500;
    std::atomic<bool> holdAsked{false};
    std::atomic<bool> held{false};
    // The watch whose first paint lets the thread go.
    std::atomic<PaintWatch*> releasedBy{nullptr};
    std::atomic<QWindow*> shownWindow{nullptr};
    // Shown by a click, its channel on its thread as in the program (ending
    // it waits for it), every part of it to be painted again.
    TBaseForm* showToPaint() {
        const WindowKind kind = GetParam();
        TBaseForm* w = load<TBaseForm>(kind.category, kind.model);
        EXPECT_NE(w, nullptr);
        if (!w)
            return nullptr;
        window = w;
        id = record->DeviceId;
        showByTreeClick();
        EXPECT_TRUE(w->isVisible());
        channel->Now = [this] {
            if (holdAsked.exchange(false)) {
                held = true;
                // Only against a hang: a teardown that serves no events at all.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
                while (std::chrono::steady_clock::now() < until) {
                    PaintWatch* watch = releasedBy;
                    if (watch && (watch->paints > 0 || watch->served >= kServedRounds))
                        break;
                    // Asked again until it paints: events served before
                    // the window is exposed paint nothing.
                    if (QWindow* top = shownWindow.load())
                        QCoreApplication::postEvent(top, new QEvent(QEvent::UpdateRequest));
                    if (watch && !watch->markOut.exchange(true))
                        QCoreApplication::postEvent(qApp, new QEvent(PaintWatch::servedMark()));
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
            return std::chrono::steady_clock::now();
        };
        const QString loggedIn = w->WindowTexts.text("ConOK");
        const qsizetype logIns = logTexts().count(loggedIn);
        channel->Resume();
        // The thread connects afresh and logs in again; windows that hide
        // their pages while the device is away show them once the window
        // has taken the log-in, and only then have parts to paint.
        EXPECT_TRUE(plat::pumpUntil([&] { return logTexts().count(loggedIn) > logIns; }, 10000));
        // Woken until it holds: a wake that comes while the window takes
        // one of its events is dropped.
        holdAsked = true;
        EXPECT_TRUE(plat::pumpUntil(
            [&] {
                channel->Wake();
                return held.load();
            },
            60000));
        for (QWidget* part : w->findChildren<QWidget*>())
            part->update();
        // The window system asks for the paint only on its next frame
        // timer, which a quick teardown may not reach; asked now, the first
        // events the teardown lets run paint every part.
        if (QWindow* top = w->window()->windowHandle()) {
            QCoreApplication::postEvent(top, new QEvent(QEvent::UpdateRequest));
            shownWindow = top;
        }
        return w;
    }
};

TEST_P(TeardownRemoval, RemovingAShownWindowWhosePartsAreAboutToPaintRemovesItWhole) {
    TBaseForm* w = showToPaint();
    ASSERT_NE(w, nullptr);
    noteReceivedWhenAsked();
    acted = true;
    {
        PaintWatch watch(w);
        releasedBy = &watch;
        remove(Removal::Toolbar);
        EXPECT_GT(watch.paints, 0);
        EXPECT_EQ(watch.torn, 0) << "of " << watch.paints;
    }
    ASSERT_NO_FATAL_FAILURE(expectRemoved());
}

TEST_P(TeardownRemoval, ClosingTheProgramWithTheWindowShownEndsItWhole) {
    TBaseForm* w = showToPaint();
    ASSERT_NE(w, nullptr);
    PaintWatch watch(w);
    releasedBy = &watch;
    form.reset();
    EXPECT_GT(watch.paints, 0);
    EXPECT_EQ(watch.torn, 0) << "of " << watch.paints;
}

const WindowKind kWindowKinds[] = {
    {"Encoder4", 1, 1},      {"Encoder2644", 1, 4}, {"Mpeg2Encoder", 1, 6},    {"MultiFunction", 2, 3},
    {"Scrambler", 4, 1},     {"QamOne", 5, 1},      {"Qpsk", 5, 2},            {"FourQam", 5, 5},
    {"DvbT", 5, 6},          {"Gateway", 6, 1},     {"EightChannelQam", 7, 1}, {"IpQam", 7, 2},
    {"ScramblingMux", 7, 3}, {"IpOutputMux", 7, 4},
};

INSTANTIATE_TEST_SUITE_P(EachWindow, TeardownRemoval, ::testing::ValuesIn(kWindowKinds),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace devmgrtest
