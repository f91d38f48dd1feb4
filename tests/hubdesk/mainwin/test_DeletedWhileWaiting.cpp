// What a handler still uses while it serves the window (a wait on the
// device link, a box) is never freed under it: the dialog opened again, a
// cancel, a delete of the device or a click on another device from inside
// the wait leaves the program alive, the handler ends where it stands, and
// what the user asked is carried out once it has returned. Run in the
// sanitizer build too, which sees a use after free even where nothing
// crashes.
#include "hubdesk/Hubdesk.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/Mpeg2EncoderPage.h"
#include "hubdesk/mainwin/EquipmentDialogs.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/SharedDeviceState.h"
#include "platform/EventLoop.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/SelectionMoves.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

// Named apart: the folder's tests are built in batches.
namespace deletedwhilewaiting {

using testsupport::FakeRule;
using testsupport::FakeTcpDevice;
using testsupport::hexBytes;
using testsupport::ScriptedDialogs;

const char* const kPassword = "90619072";
const QByteArray kGreeting = hexBytes("01 06 00 00");
const QByteArray kStatusRequest = hexBytes("01 02 00 04 02 FF 00 00");
// The link's read time-out in these tests: the answer that comes late is
// pushed after the user's action, which in the sanitized build may itself
// take a few hundred milliseconds (another device's page built).
constexpr int kReadTimeoutMs = 1000;

// Runs `act` once, at the first turn of the event loop (or wait of the
// device link) at which `now` holds, then `later` at the next turn.
class DuringTheWait {
public:
    DuringTheWait(std::function<bool()> now, std::function<void()> act, std::function<void()> later = {})
        : m_now(std::move(now)), m_act(std::move(act)), m_later(std::move(later)) {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Turn(); });
        m_timer.start();
    }
    void Turn() {
        if (m_acted) {
            if (m_later)
                std::exchange(m_later, {})();
            return;
        }
        if (!m_now())
            return;
        m_acted = true;
        m_act();
    }
    bool acted() const { return m_acted; }

private:
    std::function<bool()> m_now;
    std::function<void()> m_act;
    std::function<void()> m_later;
    bool m_acted = false;
    QTimer m_timer;
};

class DeletedWhileWaitingTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F1", "\tTwo Separate Outputs Mux", "\t\tMUX", "\tmpeg-2 Encoder(4 in 1)", "\t\tENC", "\t\tENC2",
                   "\tQPSK Modulator(250-750M)", "\t\tQPSK", "\tH.264 HD Encoder", "\t\tH264"});
        open();
        frm->link.IdTCPClient.setReadTimeout(kReadTimeoutMs);
        frm->link.TcpAckTries = 40;
        frm->parts.devPages().mpeg2Page().StatusByteCount = 336;
    }
    void device(FakeTcpDevice& fake, const QString& name, const QByteArray& greeting = kGreeting) {
        fake.setGreeting(greeting);
        fake.start();
        set(name, "IP Address", fake.address());
    }
    // The node's key behind the maintenance password.
    void press(const QString& node, DeviceKind kind, Qt::Key key, ScriptedDialogs& boxes) {
        select(node);
        frm->tree.DeviceTypeCode = kind;
        boxes.answerInput(kPassword);
        QTest::keyClick(frm->tree.TreeView1, key);
    }
    EquipmentDialogs& dialogs() const { return shell().equipmentDialogs(); }
    // The top-level windows of that name still alive once the deletions
    // due have run, and how many of them show.
    static std::pair<int, int> windows(const char* name) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int alive = 0, shown = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(name)) {
                ++alive;
                shown += w->isVisible() ? 1 : 0;
            }
        return {alive, shown};
    }
    // The message boxes shown (the password prompts left out).
    static QStringList messages(const ScriptedDialogs& boxes) {
        QStringList out;
        for (const ScriptedDialogs::Shown& b : boxes.shown())
            if (b.kind == plat::ScriptedDialogService::Kind::Message)
                out << b.text;
        return out;
    }
    // The link free and the cursor back.
    void expectLinkFree() const {
        EXPECT_EQ(frm->link.DeviceBusy.load(), 0);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
};

// TForm4 (F1) opened again from inside the wait of its connect or of its
// Confirm, on a device that answers late or never: the first dialog is
// closed at once and freed once its handler has returned, that handler
// sends nothing more and says nothing, and the new dialog opens then for
// the device of the second press.
TEST_F(DeletedWhileWaitingTest, TheMacDialogOpenedAgainDuringItsWait) {
    enum class Wait { Connect, Confirm };
    enum class Answer { Late, Never };
    const struct Case {
        const char* what;
        const char* node;
        DeviceKind kind;
        Wait wait;
        Answer answer;
        const char* again; // the node of the second F1
        const char* confirmFrame;
        const char* reply; // the late answer to the confirm
        QStringList said;  // the message boxes
        bool keyAway = false; // a key toward H264 first, pressed during the wait
    } cases[] = {
        {"encoder, connect, greeting late", "ENC", DeviceKind::Mpeg2Encoder4, Wait::Connect, Answer::Late, "ENC",
         nullptr, nullptr, {}},
        // The new dialog's connect fails too, and says so.
        {"encoder, connect, no greeting", "ENC", DeviceKind::Mpeg2Encoder4, Wait::Connect, Answer::Never, "ENC",
         nullptr, nullptr, {"Equipment Connecting failed!"}},
        {"encoder, connect, F1 on another encoder", "ENC", DeviceKind::Mpeg2Encoder4, Wait::Connect, Answer::Late,
         "ENC2", nullptr, nullptr, {}},
        {"encoder, Confirm, answer late", "ENC", DeviceKind::Mpeg2Encoder4, Wait::Confirm, Answer::Late, "ENC",
         "01 01 00 0A 02 4C 00 06 0A 1B 2C 3D 4E 5F", "01 08 00 00", {}},
        // The send's own step ends on its failure text.
        {"encoder, Confirm, no answer", "ENC", DeviceKind::Mpeg2Encoder4, Wait::Confirm, Answer::Never, "ENC",
         "01 01 00 0A 02 4C 00 06 0A 1B 2C 3D 4E 5F", nullptr, {"Error!"}},
        {"QPSK modulator, Confirm, no answer", "QPSK", DeviceKind::QpskModulator250, Wait::Confirm, Answer::Never,
         "QPSK", "01 01 00 0A 04 14 00 06 0A 1B 2C 3D 4E 5F", nullptr, {}},
        // The dialog's own "Error!" for an unacknowledged MAC is not said.
        {"H.264 encoder, Confirm, completion late", "H264", DeviceKind::H264Encoder, Wait::Confirm, Answer::Late,
         "H264", "01 01 00 0A 08 0F 00 06 0A 1B 2C 3D 4E 5F", "01 06 00 00 01 08 00 00", {}},
        {"H.264 encoder, Confirm, no completion", "H264", DeviceKind::H264Encoder, Wait::Confirm, Answer::Never,
         "H264", "01 01 00 0A 08 0F 00 06 0A 1B 2C 3D 4E 5F", nullptr, {}},
        // The key is put back: F1 opens the first encoder's dialog again.
        {"encoder, Confirm, answer late, a key toward H264 first", "ENC", DeviceKind::Mpeg2Encoder4, Wait::Confirm,
         Answer::Late, "ENC", "01 01 00 0A 02 4C 00 06 0A 1B 2C 3D 4E 5F", "01 08 00 00", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTcpDevice dev, dev2;
        QByteArray status(336, '\0');
        status.replace(310, 6, hexBytes("00 1A 2B 3C 4D 5E"));
        for (FakeTcpDevice* d : {&dev, &dev2})
            d->addRule(FakeRule::exact(kStatusRequest, hexBytes("01 06 00 00 01 02 00 04 02 FF 01 50") + status));
        const bool silentGreeting = c.wait == Wait::Connect;
        device(dev, c.node, silentGreeting ? QByteArray() : kGreeting);
        if (QByteArray(c.again) != c.node)
            device(dev2, c.again);
        FakeTcpDevice beside;
        if (c.keyAway)
            device(beside, "H264");
        frm->tree.TreeView1->expandAll();
        const QByteArray h264 = selectionmoves::SectionBytes(settingsPath(), "H264");
        bool keyPressed = false;
        ScriptedDialogs boxes;
        QPointer<TForm4> first;
        std::unique_ptr<DuringTheWait> during;
        auto again = [&] {
            first = dialogs().Form4;
            if (c.keyAway) {
                const std::optional<selectionmoves::Move> key =
                    selectionmoves::KeyToward(frm->tree.TreeView1, "H264", selectionmoves::Move::End);
                ASSERT_TRUE(key.has_value());
                selectionmoves::Apply(frm->tree.TreeView1, *key, "H264");
                keyPressed = true;
            }
            // The device greets from now on: the new dialog's connection
            // gets its greeting once, whenever the device takes it; the
            // first one's came too late for a dialog already closed.
            if (c.wait == Wait::Connect && c.answer == Answer::Late)
                dev.setGreeting(kGreeting);
            press(c.again, c.kind, Qt::Key_F1, boxes);
        };
        auto answer = [&] {
            if (c.answer == Answer::Late && c.wait == Wait::Confirm)
                dev.push(hexBytes(c.reply));
        };
        if (c.wait == Wait::Connect) {
            during = std::make_unique<DuringTheWait>([&] { return dev.openConnections() > 0; }, again, answer);
            press(c.node, c.kind, Qt::Key_F1, boxes);
        } else {
            press(c.node, c.kind, Qt::Key_F1, boxes);
            first = dialogs().Form4;
            ASSERT_NE(first, nullptr);
            first->Edit1->SetText("0A-1B-2C-3D-4E-5F");
            dev.clearReceived();
            const QByteArray frame = hexBytes(c.confirmFrame);
            during = std::make_unique<DuringTheWait>([&] { return dev.received().contains(frame); }, again, answer);
            QTest::mouseClick(first->Button1, Qt::LeftButton);
        }
        // The new dialog's own connect and read follow from the event loop.
        plat::pumpUntil([&] { return dialogs().Form4 && dialogs().Form4 != first && !frm->link.DeviceBusy; },
                        10000); // a hang guard only
        ASSERT_TRUE(during->acted());
        during.reset();
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();

        EXPECT_EQ(first, nullptr) << "the first dialog is freed once its handler returned";
        ASSERT_NE(dialogs().Form4, nullptr);
        EXPECT_EQ(windows("Form4"), std::make_pair(1, 1));
        // The tree keeps its selection while the first dialog has the link:
        // a press on another encoder opens the first one's dialog again.
        EXPECT_EQ(dialogs().Form4->Device, c.node);
        EXPECT_EQ(frm->tree.SelectedNodeText(), c.node);
        expectLinkFree();
        // The first dialog's handler ended where it stood: no status read
        // after its connect, no box of its own; the new dialog read its
        // encoder's status once it was connected.
        const bool connected = !(c.wait == Wait::Connect && c.answer == Answer::Never);
        const int statusReads = int(dev.requests().count(kStatusRequest) + dev2.requests().count(kStatusRequest));
        if (c.kind == DeviceKind::Mpeg2Encoder4) {
            EXPECT_EQ(statusReads, connected ? 1 : 0);
            EXPECT_EQ(dialogs().Form4->Edit1->Text(), connected ? "00-1A-2B-3C-4D-5E" : "");
        }
        EXPECT_EQ(messages(boxes), c.said);
        if (c.keyAway) {
            EXPECT_TRUE(keyPressed);
            EXPECT_EQ(selectionmoves::SectionBytes(settingsPath(), "H264"), h264);
            EXPECT_TRUE(beside.received().isEmpty());
        }
        frm.reset();
        open();
        frm->link.IdTCPClient.setReadTimeout(kReadTimeoutMs);
        frm->link.TcpAckTries = 40;
        frm->parts.devPages().mpeg2Page().StatusByteCount = 336;
    }
}

// TForm9's OK waits for the multiplexer's answer to the MAC; from inside
// that wait the user cancels the dialog, asks for the MAC dialog again,
// deletes the multiplexer, clicks another device or presses a key toward
// it. A cancelled dialog is freed once OK's handler has returned, which
// then says nothing; the item and the delete wait their turn and run after
// it; the click and the key are put back.
TEST_F(DeletedWhileWaitingTest, TheMultiplexerMacDialogDuringItsOk) {
    enum class Action { Cancel, MacAgain, Delete, ClickAnother, KeyAway };
    const struct Case {
        const char* what;
        Action action;
        bool late; // the answer comes late, else never
        std::pair<int, int> windows; // Form9 alive, shown
        QString device;              // what the open dialog names
        QStringList said;
    } cases[] = {
        {"Cancel, the answer late", Action::Cancel, true, {0, 0}, QString(), {}},
        {"Cancel, no answer", Action::Cancel, false, {0, 0}, QString(), {}},
        {"the item again, the answer late", Action::MacAgain, true, {1, 1}, "MUX", {"MAC address revising!"}},
        {"Delete Equipment, the answer late", Action::Delete, true, {1, 1}, "", {"MAC address revising!"}},
        {"a click on another device, the answer late", Action::ClickAnother, true, {1, 1}, "MUX",
         {"MAC address revising!"}},
        {"a key toward another device, the answer late", Action::KeyAway, true, {1, 1}, "MUX",
         {"MAC address revising!"}},
    };
    const QByteArray macRead = hexBytes("01 02 00 0A 03 38 00 06");
    const QByteArray macSet = hexBytes("01 01 00 0A 03 38 00 06 00 1A 2B 3C 4D 5F");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frm.reset();
        writeTree({"F1", "\tTwo Separate Outputs Mux", "\t\tMUX", "\tmpeg-2 Encoder(4 in 1)", "\t\tENC"});
        openShown();
        frm->link.IdTCPClient.setReadTimeout(kReadTimeoutMs);
        FakeTcpDevice mux, enc;
        mux.addRule(FakeRule::exact(macRead, hexBytes("01 06 00 00 01 02 00 0A 03 38 00 06 00 1A 2B 3C 4D 5E")));
        device(mux, "MUX");
        device(enc, "ENC");
        ScriptedDialogs boxes;
        select("MUX");
        boxes.answerInput(kPassword);
        frm->frame.MAC1->trigger();
        QPointer<TForm9> first = dialogs().Form9;
        ASSERT_NE(first, nullptr);
        first->Edits[5]->SetText("5F");
        auto act = [&] {
            switch (c.action) {
            case Action::Cancel:
                QTest::mouseClick(first->Button2, Qt::LeftButton);
                break;
            case Action::MacAgain:
                boxes.answer(plat::MsgResult::OK); // the first OK's answer
                boxes.answerInput(kPassword);
                select("MUX");
                frm->frame.MAC1->trigger();
                break;
            case Action::Delete:
                select("MUX");
                frm->frame.N4->trigger();
                break;
            case Action::ClickAnother:
                clickNode("ENC");
                break;
            case Action::KeyAway: {
                const std::optional<selectionmoves::Move> key = selectionmoves::KeyToward(frm->tree.TreeView1, "ENC");
                ASSERT_TRUE(key.has_value());
                selectionmoves::Apply(frm->tree.TreeView1, *key, "ENC");
                break;
            }
            }
        };
        auto answer = [&] {
            if (c.late)
                mux.push(hexBytes("01 08 00 00 01 07 00 00"));
        };
        frm->tree.TreeView1->expandAll();
        const QByteArray encSection = selectionmoves::SectionBytes(settingsPath(), "ENC");
        DuringTheWait during([&] { return mux.received().contains(macSet); }, act, answer);
        QTest::mouseClick(first->Button1, Qt::LeftButton);
        ASSERT_TRUE(during.acted());
        // What waited its turn runs now.
        plat::pumpUntil([&] { return !frm->link.DeviceBusy && (c.action != Action::MacAgain || dialogs().Form9 != first); },
                        10000); // a hang guard only
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();

        EXPECT_EQ(windows("Form9"), c.windows);
        if (c.action == Action::Cancel || c.action == Action::MacAgain)
            EXPECT_EQ(first, nullptr);
        if (dialogs().Form9)
            EXPECT_EQ(dialogs().Form9->Device, c.device);
        EXPECT_EQ(node("MUX") == nullptr, c.action == Action::Delete);
        EXPECT_EQ(mux.requests().count(macRead), c.action == Action::MacAgain ? 2 : 1);
        EXPECT_EQ(messages(boxes), c.said);
        expectLinkFree();
        if (c.action == Action::KeyAway || c.action == Action::ClickAnother) {
            EXPECT_EQ(selectionmoves::SelectedText(frm->tree.TreeView1), "MUX");
            EXPECT_EQ(selectionmoves::SectionBytes(settingsPath(), "ENC"), encSection);
            EXPECT_TRUE(enc.received().isEmpty());
        }
    }
}

// Every kind of place where a handler waits on the device link with the
// main window usable: the tree click's first read, "Read Setting", the
// alarm poll, the MAC dialog's connect and Confirm, the multiplexer MAC
// item and its dialog's OK. From inside the wait (the encoder and the
// multiplexer answer 150 ms late) the user deletes the device, clicks
// another device, starts the same command again or presses a key toward
// another device. Alive, the link freed, the delete carried out once the
// handler has returned (nothing of the device left), the click and the key
// put back (the other device's section and fake untouched).
TEST_F(DeletedWhileWaitingTest, EveryWaitOnTheLinkWithTheDeviceDeletedClickedAwayOrOpenedAgain) {
    enum class Action { Delete, ClickAnother, Again, KeyAway };
    struct Place {
        const char* what;
        const char* device;
        DeviceKind kind;
        std::function<void()> prepare; // before the wait
        std::function<void()> start;   // the command that waits
    };
    ScriptedDialogs* boxes = nullptr;
    auto f1 = [&](const char* node) {
        select(node);
        frm->tree.DeviceTypeCode = DeviceKind::Mpeg2Encoder4;
        boxes->answerInput(kPassword);
        QTest::keyClick(frm->tree.TreeView1, Qt::Key_F1);
    };
    auto macItem = [&] {
        select("MUX");
        boxes->answerInput(kPassword);
        frm->frame.MAC1->trigger();
    };
    const Place places[] = {
        {"tree click, first read", "ENC", DeviceKind::Mpeg2Encoder4, [] {}, [&] { clickNode("ENC"); }},
        {"Read Setting", "ENC", DeviceKind::Mpeg2Encoder4, [&] { clickNode("ENC"); },
         [&] { frm->frame.ReadButton->trigger(); }},
        {"alarm poll", "ENC", DeviceKind::Mpeg2Encoder4, [] {}, [&] { frm->alarms.Timer1->OnTimer(); }},
        {"MAC dialog, connect and read", "ENC", DeviceKind::Mpeg2Encoder4, [] {}, [&] { f1("ENC"); }},
        {"MAC dialog, Confirm", "ENC", DeviceKind::Mpeg2Encoder4, [&] { f1("ENC"); },
         [&] {
             dialogs().Form4->Edit1->SetText("0A-1B-2C-3D-4E-5F");
             QTest::mouseClick(dialogs().Form4->Button1, Qt::LeftButton);
         }},
        {"multiplexer MAC item", "MUX", DeviceKind::TwoOutputMux, [] {}, macItem},
        {"multiplexer MAC dialog, OK", "MUX", DeviceKind::TwoOutputMux, macItem,
         [&] { QTest::mouseClick(dialogs().Form9->Button1, Qt::LeftButton); }},
    };
    for (const Place& p : places) {
        for (const Action action : {Action::Delete, Action::ClickAnother, Action::Again, Action::KeyAway}) {
            SCOPED_TRACE(std::string(p.what) + (action == Action::Delete         ? ", Delete Equipment"
                                                : action == Action::ClickAnother ? ", a click on another device"
                                                : action == Action::Again        ? ", the same command again"
                                                                                 : ", a key toward another device"));
            frm.reset();
            QFile::remove(settingsPath());
            writeTree({"F1", "\tTwo Separate Outputs Mux", "\t\tMUX", "\tmpeg-2 Encoder(4 in 1)", "\t\tENC",
                       "\t\tENC2"});
            openShown();
            frm->link.IdTCPClient.setReadTimeout(kReadTimeoutMs);
            frm->parts.devPages().mpeg2Page().StatusByteCount = 336;
            FakeTcpDevice enc, enc2, mux;
            for (FakeTcpDevice* d : {&enc, &enc2})
                d->addRule(FakeRule::exact(
                    kStatusRequest, hexBytes("01 06 00 00 01 02 00 04 02 FF 01 50") + QByteArray(336, '\0')));
            enc.addRule(FakeRule::prefix(hexBytes("01 01 00 0A 02 4C"), hexBytes("01 08 00 00")));
            startTwoOutputMux(mux, "01 07");
            mux.addRule(FakeRule::exact(hexBytes("01 02 00 0A 03 38 00 06"),
                                        hexBytes("01 06 00 00 01 02 00 0A 03 38 00 06 00 1A 2B 3C 4D 5E")));
            mux.addRule(FakeRule::prefix(hexBytes("01 01 00 0A 03 38 00 06"), hexBytes("01 08 00 00 01 07 00 00")));
            device(enc, "ENC");
            device(enc2, "ENC2");
            set("MUX", "IP Address", mux.address());
            ScriptedDialogs scripted;
            scripted.allowUnusedAnswers();
            boxes = &scripted;
            p.prepare();
            plat::pumpUntil([&] { return !frm->link.DeviceBusy; }, 10000);
            // From now on every answer comes 150 ms late.
            FakeTcpDevice& dev = QByteArray(p.device) == "MUX" ? mux : enc;
            dev.rules().setFault(testsupport::FaultSwitch{testsupport::ReplyFault::CutRestLate, {}, 150, -1});
            // The key's device: the encoder below (a typed letter from the
            // multiplexer), whose section and fake must stay untouched.
            const bool fromMux = QByteArray(p.device) == "MUX";
            const QString away = fromMux ? "ENC" : "ENC2";
            FakeTcpDevice& awayDevice = fromMux ? enc : enc2;
            std::optional<selectionmoves::KeyDuringHold> key;
            auto act = [&] {
                switch (action) {
                case Action::Delete:
                    select(p.device);
                    frm->frame.N4->trigger();
                    break;
                case Action::ClickAnother:
                    clickNode("ENC2");
                    break;
                case Action::Again:
                    p.start();
                    break;
                case Action::KeyAway:
                    break;
                }
            };
            // The tree keeps its selection while the command has the link:
            // the device to delete is selected before it.
            if (action == Action::Delete || action == Action::KeyAway)
                select(p.device);
            frm->tree.TreeView1->expandAll();
            const QByteArray awaySection = selectionmoves::SectionBytes(settingsPath(), away);
            const qsizetype awayFrames = awayDevice.received().size();
            if (action == Action::KeyAway)
                key.emplace(frm->link, frm->tree.TreeView1, away, fromMux ? selectionmoves::Move::Letter
                                                                           : selectionmoves::Move::Down);
            auto during = std::make_unique<DuringTheWait>([&] { return frm->link.DeviceBusy.load() != 0; }, act);
            p.start();
            ASSERT_TRUE(during->acted());
            during.reset();
            // What waited its turn runs now (a hang guard only).
            plat::pumpUntil([&] { return !frm->link.DeviceBusy && (action != Action::Delete || !node(p.device)); },
                            10000);
            for (int turn = 0; turn < 5; ++turn)
                QCoreApplication::processEvents();
            dev.rules().setFault(testsupport::ReplyFault::None);
            plat::pumpUntil([&] { return !frm->link.DeviceBusy; }, 10000);
            windows("Form4"); // the deletions due
            expectLinkFree();
            if (action == Action::Delete) {
                EXPECT_EQ(node(p.device), nullptr);
                QStringList keys;
                TMyIniFile(settingsPath()).ReadSection(p.device, keys);
                EXPECT_TRUE(keys.isEmpty()) << keys.join(',').toStdString();
                for (TDialogForm* d : std::initializer_list<TDialogForm*>{dialogs().Form4, dialogs().Form9})
                    if (d)
                        EXPECT_EQ(d == dialogs().Form4 ? dialogs().Form4->Device : dialogs().Form9->Device, "");
            } else {
                EXPECT_NE(node(p.device), nullptr);
            }
            EXPECT_LE(windows("Form4").second + windows("Form9").second, 1);
            if (key) {
                key->expectPressed();
                key.reset();
                EXPECT_EQ(selectionmoves::SelectedText(frm->tree.TreeView1), p.device);
                EXPECT_EQ(selectionmoves::SectionBytes(settingsPath(), away), awaySection);
                // The alarm poll asks every device in its turn.
                if (std::string(p.what) != "alarm poll")
                    EXPECT_EQ(awayDevice.received().size(), awayFrames);
            }
            boxes = nullptr;
        }
    }
}

// The low-rate encoder multiplexer's "Delete" serves pending messages
// before it reads its output program, and the double click's edit serves
// the window under its input box. What runs meanwhile rebuilds the output
// tree (a read ending), clicks another low-rate encoder (whose page empties
// the trees) or another kind of device (the trees stay, the device goes):
// the handler ends without a change, on no freed node and into no other
// device's section. Left alone, it deletes or stores as ever.
TEST_F(DeletedWhileWaitingTest, TheLowRateEncodersOutputProgramGoneDuringDeleteOrEdit) {
    enum class Handler { Delete, Edit };
    enum class Meanwhile { Nothing, TreeRebuilt, AnotherLowRateEncoder, AnotherKind };
    const struct Meanwhiles {
        const char* what;
        Meanwhile meanwhile;
    } meanwhiles[] = {
        {"nothing", Meanwhile::Nothing},
        {"the output tree rebuilt", Meanwhile::TreeRebuilt},
        {"another low-rate encoder clicked", Meanwhile::AnotherLowRateEncoder},
        {"another kind of device clicked", Meanwhile::AnotherKind},
    };
    // Two input programs, both in the output.
    const std::pair<const char*, QString> keys[] = {
        {"Pro_Name", "CCTV1,News,\\"},      {"Provider", "Hub,Hub,\\"},
        {"Pro_Type", "1,1,\\"},             {"CA_State", "0,0,\\"},
        {"CA_Sys_ID", ",,\\"},              {"O_Pro_No", "0001,0002,\\"},
        {"N_Pro_No", "0001,0002,\\"},       {"O_pmt_pid", "0100,0200,\\"},
        {"N_pmt_pid", "0100,0200,\\"},      {"O_pcr_pid", "0101,0201,\\"},
        {"N_pcr_pid", "0101,0201,\\"},      {"O_video_pid", "0101,0201,\\"},
        {"N_video_pid", "0101,0201,\\"},    {"O_audio_pid", "0102.,0202.,\\"},
        {"N_audio_pid", "0102.,0202.,\\"},  {"O_Pri_PID", ",,\\"},
        {"N_Pri_PID", ",,\\"},              {"O_ECM_PID", ",,\\"},
        {"N_ECM_PID", ",,\\"},              {"CA_ID", "\\"},
        {"O_EMM_PID", "\\"},                {"N_EMM_PID", "\\"},
        {"o_pid", "\\\\\\\\\\"},            {"o_mux_info", "11" + QString(68, '0')},
        {"o_i_td", "0,0,"},                 {"o_i_pg", "0,1,"},
    };
    auto section = [this](const char* name) {
        QStringList values;
        TMyIniFile(settingsPath()).ReadSectionValues(name, values);
        return values.join('\n').toStdString();
    };
    frm.reset();
    writeTree({"F1", "\tLow Rate Encoder(4 in 1)", "\t\tLOW", "\t\tLOW2", "\tQAM Modulator", "\t\tQAM"});
    openShown();
    for (const Handler handler : {Handler::Delete, Handler::Edit}) {
        for (const Meanwhiles& m : meanwhiles) {
            SCOPED_TRACE(std::string(handler == Handler::Delete ? "Delete, " : "edit, ") + m.what);
            for (const auto& [key, v] : keys)
                set("LOW", key, v);
            if (frm->tree.ShownDeviceName != "LOW")
                clickNode("LOW");
            ASSERT_EQ(frm->tree.ShownDeviceName, "LOW");
            MuxPrograms& mux = frm->parts.mux();
            mux.ShowEncoderMuxInputTree();
            mux.RebuildEncoderMuxOutputTree();
            plat::TTreeNode* ts = mux.TreeView9->Items.Item(mux.FindFirstTsNode());
            ASSERT_EQ(ts->Count(), 2);
            plat::TTreeNode* news = ts->Item(1);
            plat::TTreeNode* target = handler == Handler::Delete ? news : news->Item(1); // "Program Name:News"
            mux.TreeView9->SetSelected(target);
            const std::string before = section("LOW"), otherBefore = section("LOW2"), qamBefore = section("QAM");

            bool acted = false;
            auto act = [&] {
                if (std::exchange(acted, true))
                    return;
                switch (m.meanwhile) {
                case Meanwhile::Nothing:
                    break;
                case Meanwhile::TreeRebuilt:
                    mux.RebuildEncoderMuxOutputTree();
                    break;
                case Meanwhile::AnotherLowRateEncoder:
                    clickNode("LOW2");
                    break;
                case Meanwhile::AnotherKind:
                    clickNode("QAM");
                    break;
                }
            };
            ScriptedDialogs boxes;
            boxes.allowUnusedAnswers();
            if (handler == Handler::Delete) {
                QTimer::singleShot(0, act);
                QTest::mouseClick(mux.BitBtn76, Qt::LeftButton);
            } else {
                boxes.whileNextInputShown(act);
                boxes.answerInput("Sports");
                mux.TreeView9->scrollToItem(target);
                QTest::mouseDClick(mux.TreeView9->viewport(), Qt::LeftButton, {},
                                   mux.TreeView9->visualItemRect(target).center());
            }
            // What came meanwhile ran inside the handler.
            ASSERT_TRUE(acted);
            EXPECT_EQ(messages(boxes), QStringList());
            EXPECT_EQ(section("LOW2"), otherBefore);
            EXPECT_EQ(section("QAM"), qamBefore);
            if (m.meanwhile != Meanwhile::Nothing) {
                EXPECT_EQ(section("LOW"), before);
                continue;
            }
            if (handler == Handler::Delete) {
                EXPECT_EQ(value("LOW", "o_mux_info"), "10" + QString(68, '0'));
                EXPECT_EQ(ts->Count(), 1);
            } else {
                EXPECT_EQ(value("LOW", "Pro_Name"), "CCTV1,Sports,\\");
                EXPECT_EQ(news->Text(), "Program2 Sports");
            }
        }
    }
}

// TForm18 (F3) keeps the main window disabled; its "返回" is what the user
// can press while OK's send waits for the low-rate encoder. The dialog
// closes then; OK's handler ends where it stands after the wait and
// closes nothing twice; the main window is usable again.
TEST_F(DeletedWhileWaitingTest, TheSystemSettingDialogReturnedDuringItsOk) {
    // keyAway: a key toward the encoder beside, then Return, during the wait.
    for (const auto& [late, keyAway] : {std::pair{true, false}, std::pair{false, false}, std::pair{true, true}}) {
        SCOPED_TRACE(std::string(late ? "the answer late" : "no answer") + (keyAway ? ", a key toward LOW2" : ""));
        frm.reset();
        writeTree({"F1", "\tLow Rate Encoder(4 in 1)", "\t\tLOW", "\t\tLOW2"});
        openShown();
        frm->link.IdTCPClient.setReadTimeout(kReadTimeoutMs);
        FakeTcpDevice low, beside;
        device(low, "LOW");
        device(beside, "LOW2");
        frm->tree.TreeView1->expandAll();
        const QByteArray low2 = selectionmoves::SectionBytes(settingsPath(), "LOW2");
        MuxPrograms& mux = frm->parts.mux();
        mux.EncoderNet.targetMac->SetText("00-11-22-33-44-55");
        frm->state.MacAddressText1 = "00-1A-2B-3C-4D-5E";
        ScriptedDialogs boxes;
        press("LOW", DeviceKind::LowRateEncoderMux, Qt::Key_F3, boxes);
        QPointer<TForm18> d = dialogs().Form18;
        ASSERT_NE(d, nullptr);
        ASSERT_FALSE(frm->window.isEnabled());
        const QByteArray frame = hexBytes("01 01 00 04 0B FF 00 09");
        DuringTheWait during([&] { return low.received().contains(frame); },
                             [&, keyAway = keyAway] {
                                 // The window is disabled under the dialog: the key moves nothing.
                                 if (keyAway)
                                     selectionmoves::Apply(frm->tree.TreeView1, selectionmoves::Move::Down, "LOW2");
                                 QTest::mouseClick(d->Button2, Qt::LeftButton);
                             },
                             [&] {
                                 if (late)
                                     low.push(hexBytes("01 08 00 00 01 08 00 00"));
                             });
        QTest::mouseClick(d->Button1, Qt::LeftButton);
        ASSERT_TRUE(during.acted());
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->isVisible());
        EXPECT_TRUE(frm->window.isEnabled());
        EXPECT_EQ(mux.EncoderNet.streamMac->Text(), "00-1A-2B-3C-4D-5E");
        EXPECT_EQ(messages(boxes), QStringList());
        expectLinkFree();
        EXPECT_EQ(selectionmoves::SelectedText(frm->tree.TreeView1), "LOW");
        EXPECT_EQ(selectionmoves::SectionBytes(settingsPath(), "LOW2"), low2);
        EXPECT_TRUE(beside.received().isEmpty());
    }
}

// The start-up pass probes every device and reads the first page with the
// window served; the encoders answer late. Deleting one of them, clicking
// another device or pressing a key toward it from inside its waits: the
// delete is carried out once the pass has let go of the link, the click is
// put back, the key moves nothing, and the pass writes nothing of a
// deleted device.
TEST_F(DeletedWhileWaitingTest, TheStartUpPassWithADeviceDeletedOrAnotherClicked) {
    enum class Action { Delete, Click, Key };
    for (const Action action : {Action::Delete, Action::Click, Action::Key}) {
        const bool remove = action == Action::Delete;
        SCOPED_TRACE(remove                    ? "Delete Equipment"
                     : action == Action::Click ? "a click on another device"
                                               : "a key toward another device");
        frm.reset();
        QFile::remove(settingsPath());
        writeTree({"F1", "\tmpeg-2 Encoder(4 in 1)", "\t\tENC", "\t\tENC2"});
        FakeTcpDevice enc, enc2;
        for (FakeTcpDevice* d : {&enc, &enc2}) {
            d->addRule(FakeRule::exact(kStatusRequest,
                                       hexBytes("01 06 00 00 01 02 00 04 02 FF 01 50") + QByteArray(336, '\0')));
            d->rules().setFault(testsupport::FaultSwitch{testsupport::ReplyFault::CutRestLate, {}, 150, -1});
        }
        device(enc, "ENC");
        device(enc2, "ENC2");
        ScriptedDialogs boxes;
        boxes.allowUnusedAnswers();
        bool acted = false;
        // The tree keeps the selection the pass gives it while the pass has
        // the link: the device deleted is the encoder it shows then.
        QString gone = "ENC2";
        DuringTheWait* during = nullptr;
        std::unique_ptr<DuringTheWait> owned;
        QTimer::singleShot(0, [&] {
            owned = std::make_unique<DuringTheWait>(
                [&] {
                    return frm && frm->link.DeviceBusy.load() != 0 &&
                           (action == Action::Click || frm->tree.SelectedNodeText().startsWith(QLatin1String("ENC")));
                },
                [&] {
                    acted = true;
                    if (remove) {
                        gone = frm->tree.SelectedNodeText();
                        frm->frame.N4->trigger();
                    } else if (action == Action::Click) {
                        clickNode("ENC2");
                    } else {
                        // The pass keeps the selection it gave the tree.
                        plat::TTreeView* tree = frm->tree.TreeView1;
                        tree->expandAll();
                        const QString at = selectionmoves::SelectedText(tree);
                        const QString other = at == "ENC" ? "ENC2" : "ENC";
                        const std::optional<selectionmoves::Move> key = selectionmoves::KeyToward(tree, other);
                        ASSERT_TRUE(key.has_value()) << at.toStdString();
                        selectionmoves::Apply(tree, *key, other);
                        EXPECT_EQ(selectionmoves::SelectedText(tree), at);
                    }
                });
            during = owned.get();
        });
        openShown();
        plat::pumpUntil([&] { return acted && !frm->link.DeviceBusy && (!remove || !node(gone)); },
                        10000); // a hang guard only
        ASSERT_TRUE(acted);
        ASSERT_NE(during, nullptr);
        owned.reset();
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        expectLinkFree();
        // The delete waits its turn and takes the device shown when it was
        // asked, wherever the pass left the selection.
        const bool deleted = remove;
        EXPECT_EQ(node(gone) == nullptr, deleted);
        if (!remove) {
            EXPECT_NE(node("ENC"), nullptr);
            EXPECT_NE(node("ENC2"), nullptr);
        }
        if (deleted) {
            const QString kept = gone == "ENC2" ? "ENC" : "ENC2";
            FakeTcpDevice& goneDevice = gone == "ENC2" ? enc2 : enc;
            FakeTcpDevice& keptDevice = gone == "ENC2" ? enc : enc2;
            EXPECT_NE(node(kept), nullptr);
            QStringList keys;
            TMyIniFile(settingsPath()).ReadSection(gone, keys);
            EXPECT_TRUE(keys.isEmpty()) << keys.join(',').toStdString();
            // From the deletion on nothing goes to it; the alarm poll that
            // follows asks the encoder left.
            const qsizetype atDeletion = goneDevice.requests().size(),
                            asked = keptDevice.requests().count(kStatusRequest);
            for (FakeTcpDevice* d : {&enc, &enc2})
                d->rules().setFault(testsupport::ReplyFault::None);
            frm->alarms.Timer1->OnTimer();
            EXPECT_EQ(goneDevice.requests().size(), atDeletion);
            EXPECT_GT(keptDevice.requests().count(kStatusRequest), asked);
        }
    }
}

} // namespace deletedwhilewaiting
