// The control as a host drives it: by name and by dispatch id, on a pty pair
// whose far end is a fake serial device; waits run on the step clock.
#include "platform/Registry.h"
#include "serlink/SerlinkControl.h"
#include "serlink/SerlinkImpl1.h"
#include "serlink/SerlinkProj1_TLB.h"
#include "tests/serlink/StepWaitClock.h"
#include "tests/support/FakeSerialDevice.h"
#include "tests/support/ManualClock.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

using namespace plat::ole;
using testsupport::FakeSerialDevice;
using testsupport::ScriptedDialogs;
using Ready = FakeSerialDevice::Ready;
using plat::MsgResult;

namespace {

const QString DelayKey = QStringLiteral("\\Software\\zuziv");

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

struct RegistryScope {
    explicit RegistryScope(const QString& file) { plat::Registry::setFileOverride(file); }
    ~RegistryScope() { plat::Registry::setFileOverride(QString()); }
};

class SerlinkDispatch : public ::testing::Test {
protected:
    QTemporaryDir dir;
    RegistryScope registry{dir.filePath("registry.ini")};
    FakeSerialDevice device{1};
    testsupport::StepWaitClock clock;
    ScriptedDialogs dialogs;
    serlink::SerlinkControl* control = new serlink::SerlinkControl();
    DispatchRef object{control};

    void SetUp() override {
        ASSERT_TRUE(device.pty().isOpen());
        control->serlink()->setWaitClock(&clock);
        clock.attach(device);
    }

    TSerlink& serlink() { return *control->serlink(); }
    InvokeResult call(const QString& name, const QVariantList& args) { return invokeByName(*object.get(), name, args); }
    InvokeResult call(DispId id, const QVariantList& args) { return object->Invoke(id, args); }
};


void expectOk(const InvokeResult& r, const char* what) {
    EXPECT_TRUE(r.ok()) << what << ": " << r.error.toStdString();
    EXPECT_EQ(r.value, QVariant(0)) << what;
}

// The family-1 edge cases as golden bytes: both sendings, where in the walk
// they went out, how many delays there were, and the port closed after.
TEST_F(SerlinkDispatch, FamilyOneFramesTheirDelaysAndThePortClosedAfter) {
    struct Case {
        const char* method;
        QVariantList args;
        QByteArray body;   // bytes 1-12
        int firstAtWait;   // the number of delays before the first sending
        int delays;
    };
    const Case cases[] = {
        {"dev1_conuser", {"001 002 003 04", 0}, bytes({1, 2, 3, 4, 0, 0, 0, 0, 0, 35, 35, 35}), 0, 30},
        {"dev1_conuser", {"01", 8}, bytes({15, 15, 15, 127, 0, 0, 0, 0, 0, 57, 57, 57}), 4, 30},
        {"dev1_conuser", {"001 002 003 04", "18"}, bytes({1, 2, 3, 67, 4, 0, 0, 0, 0, 47, 47, 47}), 28, 30},
        {"dev1_conuser", {"77", 30}, bytes({0, 0, 0, 75, 75, 75, 77, 0, 0, 58, 58, 58}), 18, 30},
        {"dev1_congroup", {"010 020 030", 1, 2, 3, 4, 5, 6, 7, 8}, bytes({10, 20, 30, 1, 2, 3, 4, 5, 6, 7, 8, 99}), 0, 1},
        // An Index not in the table, or Index 8 with another userid: nothing
        // written, the walk's 29 delays all the same.
        {"dev1_conuser", {"001 002 003 04", 3}, {}, -1, 29},
        {"dev1_conuser", {"001 002 003 04", 9}, {}, -1, 29},
        {"dev1_conuser", {"001 002 003 04", 19}, {}, -1, 29},
        {"dev1_conuser", {"001 002 003 04", 32}, {}, -1, 29},
        {"dev1_conuser", {"001 002 003 04", -1}, {}, -1, 29},
        {"dev1_conuser", {"06", 8}, {}, -1, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.args[0].toString().toStdString() + " " + c.args[1].toString().toStdString());
        clock.waits.clear();
        clock.receivedAtWait.clear();
        device.takeReceived();
        expectOk(call(c.method, c.args), c.method);

        const bool sends = c.firstAtWait >= 0;
        const QByteArray first = sends ? QByteArray(1, char(37)) + c.body : QByteArray();
        const QByteArray second = sends ? QByteArray(1, char(82)) + c.body : QByteArray();
        EXPECT_EQ(device.takeReceived(), first + second);
        ASSERT_EQ(int(clock.waits.size()), c.delays);
        EXPECT_EQ(clock.count(200), c.delays); // every delay is the registry's default
        // Nothing before the match, one sending in the delay between, both after.
        for (int i = 0; i < c.delays; ++i) {
            const QByteArray expected = !sends || i < c.firstAtWait ? QByteArray()
                                        : i == c.firstAtWait        ? first
                                                                    : first + second;
            EXPECT_EQ(clock.receivedAtWait[i], expected) << "delay " << i;
        }
        EXPECT_FALSE(serlink().MSComm1.PortOpen());
    }
    EXPECT_EQ(plat::Registry::readString(DelayKey, "delay"), "200");
}

// The family-2 and family-3 lines, each written once after the device's "H"
// (nothing for a code without a line); half of them called by dispatch id.
TEST_F(SerlinkDispatch, FamilyTwoAndThreeLinesAfterTheHandshake) {
    struct Case {
        DispId id;
        QVariantList args;
        const char* line;
    };
    const Case cases[] = {
        {SerlinkProj1::DISPID_dev2_conuser, {"010 171 255", "1010", 1}, "US0JJKOO5JE"},
        {SerlinkProj1::DISPID_dev2_common, {"", 6}, "USON59OO9KE"},
        {SerlinkProj1::DISPID_dev2_common, {"", 4}, "25L7OJLN68828280807O7O00OOE"},
        {SerlinkProj1::DISPID_dev2_common, {"", 0}, "25L7OJLN6882824040KOKO00OOE"},
        {SerlinkProj1::DISPID_dev2_common, {"10,171", "5"}, "USOM0JJK9KE"},
        {SerlinkProj1::DISPID_dev3_conuser, {"001 002 003", 1, "0001"}, "S2201020301E"},
        {SerlinkProj1::DISPID_dev3_common, {1, "16"}, "S88J65910NOE"},
        {SerlinkProj1::DISPID_dev3_common, {2, ""}, "S88J659OO00E"},
        // A code the tables do not hold: the handshake, then nothing written.
        {SerlinkProj1::DISPID_dev2_conuser, {"010 171 255", "1", 4}, ""},
        {SerlinkProj1::DISPID_dev2_common, {"1", 7}, ""},
        {SerlinkProj1::DISPID_dev3_conuser, {"010 171 255", 2, "1"}, ""},
        {SerlinkProj1::DISPID_dev3_common, {0, "1"}, ""},
    };
    bool byId = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        clock.waits.clear();
        QString name;
        for (const auto& m : SerlinkProj1::Methods) {
            if (m.id == c.id)
                name = QLatin1String(m.name);
        }
        expectOk(byId ? call(c.id, c.args) : call(name, c.args), c.line);
        byId = !byId;
        EXPECT_EQ(device.takeReceived(), QByteArray(c.line));
        EXPECT_EQ(clock.waits, std::vector<int>{3000});
        EXPECT_TRUE(serlink().MSComm1.PortOpen()); // left open for the next line
        EXPECT_TRUE(serlink().PendingFrame.isEmpty());
    }
    EXPECT_EQ(dialogs.count(), 0u);
}

// How the device answers the wait, and what the operator says when it stays silent.
TEST_F(SerlinkDispatch, TheHandshake) {
    struct Case {
        const char* name;
        QList<Ready> device;
        QList<MsgResult> answers;
        bool written;
    };
    expectOk(call("Open_port", {true}), "Open_port"); // acceptsend waits on an open port
    const Case cases[] = {
        {"H at once", {Ready::AtOnce}, {}, true},
        {"H late", {Ready::Late}, {}, true},
        {"silence, then No", {Ready::Never}, {MsgResult::No}, false},
        {"silence, Yes, then H", {Ready::Never, Ready::AtOnce}, {MsgResult::Yes}, true},
        {"silence twice, Yes, then No", {Ready::Never, Ready::Never}, {MsgResult::Yes, MsgResult::No}, false},
        {"HH is not the sign", {Ready::Twice}, {MsgResult::No}, false},
        {"H and a line end is not the sign", {Ready::WithLineEnd}, {MsgResult::No}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.waits.clear();
        dialogs.clear();
        device.script(c.device);
        for (MsgResult a : c.answers)
            dialogs.answer(a);
        expectOk(call("acceptsend", {"US0102036KE"}), c.name); // "No" is the operator's choice, not a failure
        serlink().MSComm1.Input(); // what a refused sign left behind
        EXPECT_EQ(device.takeReceived(), c.written ? QByteArray("US0102036KE") : QByteArray());
        EXPECT_EQ(clock.count(3000), c.device.size()); // one wait of 3000 ms per sign asked for
        ASSERT_EQ(dialogs.count(), size_t(c.answers.size()));
        for (const auto& box : dialogs.shown()) {
            EXPECT_EQ(box.caption, "通讯端口错误");
            EXPECT_EQ(box.text, "是否继续等待，如继续等待请点击是，如退出发码请点击否！");
            EXPECT_EQ(box.icon, plat::MsgIcon::Question);
            EXPECT_EQ(box.buttons, plat::MsgButtons::YesNo);
        }
        EXPECT_FALSE(serlink().Timer2Running());
    }
}

// While a handshake waits the host may call again: the FL frame goes out at
// once, another family-2 or family-3 call returns at once sending nothing.
TEST_F(SerlinkDispatch, CallsDuringAWait) {
    std::vector<InvokeResult> nested;
    std::vector<QByteArray> seenBefore;
    device.script({Ready::Late});
    const auto deviceStep = clock.onStep;
    clock.onStep = [&](int ms, int step) {
        if (ms == 3000 && step == 1) {
            seenBefore.push_back(device.received());
            EXPECT_TRUE(serlink().Timer2Running());
            nested.push_back(call("dev2_common", {"", 6}));
            nested.push_back(call(SerlinkProj1::DISPID_dev3_common, {2, ""}));
            nested.push_back(call("dev2_conuser", {"not even checked", "", 99}));
            nested.push_back(call("dev2_consendfp", {"09AF"}));
            nested.push_back(call("delay", {5})); // a wait of its own inside the handshake's
        }
        return deviceStep(ms, step);
    };
    expectOk(call("dev2_conuser", {"010 171 255", "1010", "1"}), "dev2_conuser");

    ASSERT_EQ(nested.size(), 5u);
    for (const InvokeResult& r : nested)
        expectOk(r, "nested call");
    EXPECT_EQ(seenBefore, std::vector<QByteArray>{QByteArray()});
    EXPECT_EQ(device.takeReceived(), QByteArray("FL09JOE" "US0JJKOO5JE"));
    // The other sends started no wait; the delay had its own, and the
    // handshake's went on after it.
    EXPECT_EQ(clock.waits, (std::vector<int>{3000, 5}));
    EXPECT_FALSE(serlink().Timer2Running());
}

TEST_F(SerlinkDispatch, DelayOnTheClock) {
    // delay(0) with no registry value writes "200" and waits 200 ms.
    expectOk(call("delay", {0}), "delay 0");
    EXPECT_EQ(plat::Registry::readString(DelayKey, "delay"), "200");
    plat::Registry::writeString(DelayKey, "delay", "35");
    expectOk(call("delay", {0}), "delay 0");
    plat::Registry::writeString(DelayKey, "delay", "");
    expectOk(call(SerlinkProj1::DISPID_delay, {"50"}), "delay 50"); // a given wait reads nothing
    EXPECT_EQ(plat::Registry::readString(DelayKey, "delay"), "");
    EXPECT_EQ(clock.waits, (std::vector<int>{200, 35, 50}));
    EXPECT_TRUE(device.received().isEmpty());
}

TEST_F(SerlinkDispatch, ComSetClosesThePortAndSendstrReopensItWithTheNewSettings) {
    FakeSerialDevice second{2};
    expectOk(call("ComSet", {1, "9600,n,8,1"}), "ComSet");
    expectOk(call("sendstr", {"AT"}), "sendstr");
    EXPECT_TRUE(serlink().MSComm1.PortOpen());
    EXPECT_EQ(device.lineSettings(), "9600,n,8,1");

    expectOk(call("ComSet", {"2", "19200,n,8,2"}), "ComSet");
    EXPECT_FALSE(serlink().MSComm1.PortOpen());
    expectOk(call("sendstr", {QByteArray("\x01\x00\xfe", 3)}), "sendstr bytes");
    EXPECT_TRUE(serlink().MSComm1.PortOpen());
    EXPECT_EQ(second.lineSettings(), "19200,n,8,2");
    EXPECT_EQ(second.received(), QByteArray("\x01\x00\xfe", 3));
    expectOk(call("sendstr", {QStringLiteral("发码")}), "sendstr text"); // code page 936
    EXPECT_EQ(second.received(), QByteArray("\x01\x00\xfe", 3) + QByteArray("\xb7\xa2\xc2\xeb"));
    EXPECT_EQ(device.received(), "AT");

    expectOk(call("Open_port", {false}), "Open_port");
    EXPECT_FALSE(serlink().MSComm1.PortOpen());
    expectOk(call("Open_port", {"true"}), "Open_port");
    EXPECT_TRUE(serlink().MSComm1.PortOpen());

    // A port number or settings the control cannot take: the port is closed
    // first, and the call fails where the value is set.
    InvokeResult r = call("ComSet", {0, "9600,n,8,1"});
    EXPECT_EQ(r.status, Status::Exception);
    EXPECT_EQ(r.error, "ComSet: port 0 is below 1");
    EXPECT_FALSE(serlink().MSComm1.PortOpen());
    EXPECT_EQ(serlink().MSComm1.CommPort(), 2);
    expectOk(call("Open_port", {true}), "Open_port");
    r = call("ComSet", {1, "9600,n,8"});
    EXPECT_EQ(r.status, Status::Exception);
    EXPECT_EQ(r.error, "ComSet: invalid Settings \"9600,n,8\", expected baud,parity,data,stop such as \"9600,n,8,1\"");
    EXPECT_FALSE(serlink().MSComm1.PortOpen());
    EXPECT_EQ(serlink().MSComm1.CommPort(), 1);
    EXPECT_EQ(serlink().MSComm1.Settings(), "19200,n,8,2");
}

// Every bad input fails with its message, writes nothing, waits for nothing
// and leaves the port and its settings as they were.
TEST_F(SerlinkDispatch, BadInputsFailAndWriteNothing) {
    struct Case {
        const char* method;
        QVariantList args;
        Status status;
        const char* message;
    };
    const Status E = Status::Exception;
    const Case cases[] = {
        {"dev1_conuser", {"001 256 003 04", 0}, E, "userid group 2: 256 does not fit in a byte (0 to 255)"},
        {"dev1_conuser", {"001 002 003 0x", 10}, E, "userid group 4: '0x' is not a valid integer value"},
        {"dev1_conuser", {"300", 6}, E, "userid: 300 does not fit in a byte (0 to 255)"},
        {"dev1_conuser", {"-1", 24}, E, "userid: -1 does not fit in a byte (0 to 255)"},
        {"dev1_congroup", {"010 020 030", 1, 2, 3, 4, 5, 6, 7, 256}, E, "box24_b: 256 does not fit in a byte (0 to 255)"},
        {"dev1_congroup", {"010 020 030", -1, 2, 3, 4, 5, 6, 7, 8}, E, "box7: -1 does not fit in a byte (0 to 255)"},
        {"dev1_congroup", {"010 020 03x", 1, 2, 3, 4, 5, 6, 7, 8}, E, "boxid group 3: '03x' is not a valid integer value"},
        {"dev2_conuser", {"010 171 256", "1", 1}, E, "top group 3: 256 does not fit in a byte (0 to 255)"},
        {"dev2_conuser", {"010 171 255", "10000", 1}, E, "stat \"10000\" gives 10, more than one hexadecimal digit"},
        {"dev2_common", {"256", 1}, E, "sedstr: 256 does not fit in a byte (0 to 255)"},
        {"dev2_common", {"-1", 3}, E, "sedstr: -1 does not fit in a byte (0 to 255)"},
        {"dev2_common", {"10;20", 5}, E, "sedstr x: '10;20' is not a valid integer value"},
        {"dev2_common", {"10,300", 5}, E, "sedstr y: 300 does not fit in a byte (0 to 255)"},
        {"dev3_conuser", {"010 171 255", 1, "11111"}, E, "stat \"11111\" gives 1F, more than one hexadecimal digit"},
        {"dev3_common", {1, "256"}, E, "area: 256 does not fit in a byte (0 to 255)"},
        {"dev3_common", {3, "ten"}, E, "area: 'ten' is not a valid integer value"},
        {"delay", {-1}, E, "delay: -1 ms is below 0"},
        {"dev1_conuser", {"001 002 003 04", "zero"}, Status::TypeMismatch, "Type mismatch: Index must be a whole number, not \"zero\""},
        {"Open_port", {"maybe"}, Status::TypeMismatch, "Type mismatch: o must be true or false, not \"maybe\""},
        {"sendstr", {QVariant::fromValue(QStringList{"a"})}, Status::TypeMismatch, "Type mismatch: datastr must be a text, not QStringList"},
        {"delay", {}, Status::BadParamCount, "delay takes 1 parameters, not 0"},
    };
    expectOk(call("ComSet", {1, "4800,n,8,1"}), "ComSet");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const InvokeResult r = call(c.method, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.error, c.message);
        EXPECT_FALSE(r.value.isValid());
        EXPECT_TRUE(device.received().isEmpty());
        EXPECT_TRUE(clock.waits.empty());
        EXPECT_FALSE(serlink().MSComm1.PortOpen());
        EXPECT_EQ(serlink().MSComm1.CommPort(), 1);
        EXPECT_EQ(serlink().MSComm1.Settings(), "4800,n,8,1");
    }
    const InvokeResult closed = call("acceptsend", {"x"});
    EXPECT_EQ(closed.error, "Input needs an open port: COM1 is closed");
    EXPECT_EQ(dialogs.count(), 0u);
    clock.waits.clear();
    EXPECT_EQ(call("no_such_method", {}).status, Status::UnknownName);
    EXPECT_EQ(call(0xDA, {}).status, Status::MemberNotFound);

    // A registry delay that is no whole number above 0 fails where the first
    // delay runs: a frame written before it stays sent, the port stays open.
    const QByteArray group = bytes({37, 10, 20, 30, 1, 2, 3, 4, 5, 6, 7, 8, 99});
    const QByteArray user = bytes({37, 1, 2, 3, 4, 0, 0, 0, 0, 0, 35, 35, 35});
    const struct {
        const char* method;
        QVariantList args;
        QByteArray sent;
    } delayCases[] = {
        {"dev1_congroup", {"010 020 030", 1, 2, 3, 4, 5, 6, 7, 8}, group},
        {"dev1_conuser", {"001 002 003 04", 0}, user},         // first in the walk: sent, then the delay
        {"dev1_conuser", {"01", 8}, {}},                       // the walk's first delay comes before it
    };
    for (const char* stored : {"0", "-5", "abc"}) {
        for (const auto& c : delayCases) {
            SCOPED_TRACE(std::string(stored) + " " + c.method + " " + c.args[1].toString().toStdString());
            plat::Registry::writeString(DelayKey, "delay", stored);
            const InvokeResult r = call(c.method, c.args);
            EXPECT_EQ(r.status, E);
            EXPECT_TRUE(r.error.startsWith("The registry delay")) << r.error.toStdString();
            EXPECT_EQ(device.takeReceived(), c.sent);
            EXPECT_EQ(serlink().MSComm1.PortOpen(), !c.sent.isEmpty());
            EXPECT_TRUE(clock.waits.empty());
            expectOk(call("Open_port", {false}), "Open_port");
        }
        EXPECT_FALSE(call("delay", {0}).ok());
    }
    EXPECT_EQ(plat::Registry::readString(DelayKey, "delay"), "abc");

    // A port that cannot be opened fails, naming its device.
    plat::Registry::writeString(plat::SerialPort::registryKey(), "COM7", dir.filePath("gone"));
    expectOk(call("ComSet", {7, "9600,n,8,1"}), "ComSet");
    const InvokeResult r = call("sendstr", {"x"});
    EXPECT_EQ(r.status, Status::Exception);
    EXPECT_TRUE(r.error.contains("COM7") && r.error.contains(dir.filePath("gone"))) << r.error.toStdString();
}

TEST_F(SerlinkDispatch, ReleasingTheControlDuringAWaitEndsTheWait) {
    const int before = serlink::SerlinkControl::liveCount();
    QPointer<TSerlink> widget = control->serlink();
    device.script({Ready::Never});
    clock.onStep = [&](int ms, int step) {
        object.reset(); // the host lets go of its last reference
        EXPECT_EQ(serlink::SerlinkControl::liveCount(), before); // not yet: the call runs
        return true;
    };
    expectOk(call("Open_port", {true}), "Open_port");
    const InvokeResult r = control->Invoke(SerlinkProj1::DISPID_dev2_common, {"", 6});
    EXPECT_EQ(r.status, Status::Exception);
    EXPECT_EQ(r.error, "The control was released");
    EXPECT_EQ(serlink::SerlinkControl::liveCount(), before - 1);
    EXPECT_TRUE(widget.isNull());
    EXPECT_TRUE(device.received().isEmpty());
    EXPECT_EQ(dialogs.count(), 0u);
    control = nullptr;
}

TEST_F(SerlinkDispatch, ACallFromAnotherThreadFailsClearly) {
    InvokeResult r;
    std::thread other([&] { r = call("sendstr", {"x"}); });
    other.join();
    EXPECT_EQ(r.status, Status::WrongThread);
    EXPECT_EQ(r.error, "Serlink was called from a thread other than the one that created it");
    EXPECT_TRUE(device.received().isEmpty());
    expectOk(call("sendstr", {"x"}), "sendstr"); // its own thread still may
}

TEST_F(SerlinkDispatch, StandardPropertiesAndEvents) {
    QWidget* widget = object->Control();
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->size(), QSize(165, 150));

    auto get = [&](const char* name) { return invokeByName(*object.get(), name, {}, InvokeKind::PropertyGet).value; };
    auto put = [&](const char* name, const QVariant& v) { return invokeByName(*object.get(), name, {v}, InvokeKind::PropertyPut); };
    EXPECT_EQ(get("Caption"), QVariant("Serlink"));
    EXPECT_TRUE(put("caption", "Codes").ok());
    EXPECT_EQ(widget->windowTitle(), "Codes");
    EXPECT_TRUE(put("Color", 0x0000FF).ok()); // red in the toolkit's numbering
    EXPECT_EQ(widget->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_EQ(get("Color"), QVariant(0x0000FF));
    EXPECT_TRUE(put("Enabled", false).ok());
    EXPECT_FALSE(widget->isEnabled());
    EXPECT_TRUE(put("Enabled", true).ok());
    EXPECT_EQ(get("HelpFile"), QVariant(QString()));
    EXPECT_TRUE(put("HelpFile", "serlink.hlp").ok());
    EXPECT_EQ(get("HelpFile"), QVariant("serlink.hlp"));
    EXPECT_EQ(get("PixelsPerInch"), QVariant(96));
    EXPECT_EQ(put("PixelsPerInch", "many").status, Status::TypeMismatch);
    EXPECT_EQ(put("VisibleDockClientCount", 3).status, Status::MemberNotFound);
    EXPECT_EQ(put("sendstr", "x").status, Status::MemberNotFound);

    QStringList events;
    object->Advise([&](DispId id, const QString& name, const QVariantList& args) {
        events << QStringLiteral("%1 %2 %3").arg(id).arg(name, args.isEmpty() ? QString() : args[0].toString()).trimmed();
    });
    EXPECT_TRUE(put("Visible", true).ok());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(widget));
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::keyClick(widget, Qt::Key_A);
    EXPECT_TRUE(events.contains("202 OnClick")) << events.join(", ").toStdString();
    EXPECT_TRUE(events.contains("207 OnKeyPress 97")) << events.join(", ").toStdString();
    EXPECT_TRUE(events.contains("208 OnPaint")) << events.join(", ").toStdString();
    object->Advise({});
}

// On the event loop's clock, a wait served inside another keeps its own
// deadline and neither cuts nor ends the outer one. The steady clock moves
// 1 ms at each turn of the loop and nowhere else.
TEST(SerlinkWaitClock, NestedWaitsKeepTheirOwnDeadlines) {
    serlink::EventLoopClock clock;
    testsupport::ManualClock steady;
    QTimer step;
    step.setInterval(1);
    QObject::connect(&step, &QTimer::timeout, [&] { steady.advance(1); });
    step.start();
    std::int64_t innerFrom = -1, innerTo = -1;
    QTimer::singleShot(0, [&] {
        innerFrom = steady.ms();
        EXPECT_FALSE(clock.wait(20, [] { return false; }));
        innerTo = steady.ms();
    });
    const std::int64_t outerFrom = steady.ms();
    EXPECT_FALSE(clock.wait(60, [] { return false; }));
    const std::int64_t outer = steady.ms() - outerFrom;
    EXPECT_GE(outer, 60);
    EXPECT_LE(outer, 61);
    EXPECT_GE(innerTo - innerFrom, 20);
    EXPECT_LE(innerTo - innerFrom, 21);
    step.stop();

    bool flag = false;
    QTimer::singleShot(5, [&] { flag = true; });
    EXPECT_TRUE(clock.wait(10000, [&] { return flag; })); // ends as soon as its condition holds
}

} // namespace
