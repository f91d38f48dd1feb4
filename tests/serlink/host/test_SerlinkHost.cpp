// A host program of SerlinkProj1: it links only the platform, loads the
// library by name, registers it, creates the control by its ProgID and
// drives it on real timers.
#include "platform/Automation.h"
#include "platform/IniFile.h"
#include "platform/Library.h"
#include "platform/Registry.h"
#include "tests/support/FakeSerialDevice.h"
#include "tests/support/ManualClock.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace plat::ole;
using plat::Registry;

namespace {

const QString ClassId = QStringLiteral("{81F4151C-B8EF-44C4-9CB2-7A85811DEE3E}");
const QString TypeLibId = QStringLiteral("{69EA656E-0FF4-4234-A471-8A08E4745949}");

// Loaded once for the run: controls created from it use its code.
plat::Library& library() {
    // Allocated once and not deleted, so no destructor takes the library away at program exit
    // while something made from it may still be alive.
    static auto* lib = new plat::Library(QStringLiteral("SerlinkProj1"));
    return *lib;
}

// Each test gets its own registry file in a temporary directory and looks the four entry points up
// again, while the loaded library is shared by the whole run.
class SerlinkHost : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Built from dir, so it has to stay declared after it: members are initialised in the order of
    // their declaration.
    QString store = dir.filePath("registry.ini");
    DllGetClassObjectProc getClassObject = nullptr;
    DllCanUnloadNowProc canUnloadNow = nullptr;
    DllRegisterServerProc registerServer = nullptr;
    DllUnregisterServerProc unregisterServer = nullptr;

    void SetUp() override {
        // The override comes before any entry point is called, so that what registerServer writes
        // lands in the temporary file.
        Registry::setFileOverride(store);
        ASSERT_TRUE(library().isLoaded()) << library().errorString().toStdString();
        getClassObject = library().resolve<DllGetClassObjectProc>("DllGetClassObject");
        canUnloadNow = library().resolve<DllCanUnloadNowProc>("DllCanUnloadNow");
        registerServer = library().resolve<DllRegisterServerProc>("DllRegisterServer");
        unregisterServer = library().resolve<DllUnregisterServerProc>("DllUnregisterServer");
        // A fatal failure in SetUp keeps the test body from running, which is why the tests call
        // these pointers without checking them.
        ASSERT_TRUE(getClassObject && canUnloadNow && registerServer && unregisterServer);
    }
    // Runs before the fixture's members are destroyed, so the override is gone before dir removes
    // the file it names.
    void TearDown() override { Registry::setFileOverride(QString()); }
};

TEST_F(SerlinkHost, RegistersCreatesAndUnregisters) {
    // Nothing but the four entry points is visible.
    EXPECT_EQ(library().symbol("_ZTV8TSerlink"), nullptr);
    // Both lookups use mangled C++ names, TSerlink's vtable and serlink::hh(int); they give null
    // only as long as the library does not export its internals.
    EXPECT_EQ(library().symbol("_ZN7serlink2hhEi"), nullptr);

    // Two foreign keys go in before the snapshot of section names, one of them under Classes
    // beside the server's own. An unregistration that removed too much would lose them, and one
    // that removed too little would leave extra sections.
    Registry::writeString("\\Software\\Classes\\Other.Thing\\CLSID", "CLSID", "{0}");
    Registry::writeString("\\Software\\zuziv", "delay", "200");
    const QStringList before = plat::IniFile(store).sectionNames();

    EXPECT_EQ(Status(registerServer()), Status::Ok);
    const QString server = "\\Software\\Classes\\CLSID\\" + ClassId;
    EXPECT_EQ(Registry::readString(server + "\\InprocServer32", "Path"), library().fileName());
    // The library was loaded by its bare name, but the path it registers has to be absolute, since
    // creation refuses a relative one.
    EXPECT_TRUE(QDir::isAbsolutePath(library().fileName()));
    EXPECT_EQ(Registry::readString(server + "\\InprocServer32", "ThreadingModel"), "Apartment");
    // The flags are stored as decimal text: 0x2000 | 0x10000 is 8192 + 65536, so "73728".
    EXPECT_EQ(Registry::readString(server + "\\MiscStatus", "Flags"), QString::number(0x2000 | 0x10000));
    EXPECT_EQ(Registry::readString(server + "\\ProgID", "ProgID"), "SerlinkProj1.Serlink");
    EXPECT_EQ(Registry::readString(server + "\\TypeLib", "TypeLib"), TypeLibId);
    EXPECT_EQ(Registry::readString("\\Software\\Classes\\SerlinkProj1.Serlink\\CLSID", "CLSID"), ClassId);
    EXPECT_EQ(Registry::readString("\\Software\\Classes\\TypeLib\\" + TypeLibId + "\\1.0", "Path"), library().fileName());

    // The answer follows the number of live controls: Ok with none, False with one, still False
    // when the second of two is released, and Ok again once the block's end drops the first.
    EXPECT_EQ(Status(canUnloadNow()), Status::Ok);
    {
        DispatchRef control = createObject("SerlinkProj1.Serlink");
        ASSERT_TRUE(control);
        ASSERT_NE(control->Control(), nullptr);
        EXPECT_EQ(control->Control()->size(), QSize(165, 150));
        EXPECT_EQ(control->Control()->windowTitle(), "Serlink");
        EXPECT_EQ(Status(canUnloadNow()), Status::False); // a control lives

        QWidget form;
        DispatchRef byClassId = createObject(ClassId, &form); // embedded in a host form
        EXPECT_EQ(byClassId->Control()->parentWidget(), &form);
        byClassId.reset();
        EXPECT_EQ(Status(canUnloadNow()), Status::False);
    }
    EXPECT_EQ(Status(canUnloadNow()), Status::Ok);

    IClassFactory* factory = nullptr;
    // A class id the library does not serve must give an error status and also leave the caller's
    // pointer null.
    EXPECT_EQ(Status(getClassObject("{00000000-0000-0000-0000-000000000000}", &factory)), Status::ClassNotAvailable);
    EXPECT_EQ(factory, nullptr);
    ASSERT_EQ(Status(getClassObject(ClassId.toLatin1().constData(), &factory)), Status::Ok);
    // No control is alive here, so the lock alone turns the answer to False. Holding the factory
    // pointer does not count: after the unlock the answer is Ok although factory is still set.
    factory->LockServer(true);
    EXPECT_EQ(Status(canUnloadNow()), Status::False);
    factory->LockServer(false);
    EXPECT_EQ(Status(canUnloadNow()), Status::Ok);

    EXPECT_EQ(Status(unregisterServer()), Status::Ok);
    EXPECT_EQ(plat::IniFile(store).sectionNames(), before); // exactly the server's keys are gone
    try {
        // With its keys gone the ProgID leads to no class id, hence InvalidClassString; a known
        // class with an unusable path gives ClassNotRegistered in the next test.
        createObject("SerlinkProj1.Serlink");
        ADD_FAILURE() << "created an unregistered class";
    } catch (const EOleError& e) {
        EXPECT_EQ(e.status(), Status::InvalidClassString);
    }
}

TEST_F(SerlinkHost, ARegisteredPathMustBeAbsolute) {
    ASSERT_EQ(Status(registerServer()), Status::Ok);
    // Only the path is replaced and the rest of the registration stays valid, so the refusal can
    // come from nothing but the path.
    Registry::writeString("\\Software\\Classes\\CLSID\\" + ClassId + "\\InprocServer32", "Path", "libSerlinkProj1.so");
    try {
        createObject(ClassId);
        ADD_FAILURE() << "loaded a library by a relative path";
    } catch (const EOleError& e) {
        EXPECT_EQ(e.status(), Status::ClassNotRegistered);
        EXPECT_TRUE(e.message().contains("absolute")) << e.what();
    }
    Registry::writeString("\\Software\\Classes\\CLSID\\" + ClassId + "\\InprocServer32", "Path", "");
    EXPECT_THROW(createObject(ClassId), EOleError);
    unregisterServer();
}

// Whole family-1 walks on the event loop's own waits with a registry delay
// of 1 ms, on a steady clock that moves 1 ms at each turn of the loop. An
// Index the table does not hold, or Index 8 with another userid, writes
// nothing but still waits the walk's 29 delays; the host gets Value 0.
TEST_F(SerlinkHost, FamilyOneWalksOnRealTimers) {
    ASSERT_EQ(Status(registerServer()), Status::Ok);
    testsupport::FakeSerialDevice device(1);
    // The five cases below make 30 + 4 * 29 = 146 delays. At 1 ms each that is 146 turns of the
    // clock; at the default of 200 ms it would be 29200.
    Registry::writeString("\\Software\\zuziv", "delay", "1");
    DispatchRef control = createObject("SerlinkProj1.Serlink");

    testsupport::ManualClock steady;
    // Declared after steady, which its handler captures by reference, so the timer is destroyed
    // first.
    QTimer step;
    step.setInterval(1);
    QObject::connect(&step, &QTimer::timeout, [&] { steady.advance(1); });
    // The length is given because the body holds zero bytes: read as a plain C string it would end
    // after the first five.
    const QByteArray body("\x01\x02\x03\x3a\x04\x00\x00\x00\x00\x2f\x2f\x2f", 12);
    struct Case {
        QVariantList args;
        QByteArray written;
        int delays;
    };
    // The first case takes the walk's 29 delays plus one between its two sendings, which differ
    // only in the lead byte, 37 and then 82.
    const Case cases[] = {
        {{"001 002 003 04", 13}, char(37) + body + char(82) + body, 30}, // each delay its own
        {{"001 002 003 04", 3}, {}, 29},
        {{"001 002 003 04", 32}, {}, 29},
        {{"001 002 003 04", -1}, {}, 29},
        {{"06", 8}, {}, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.value(1).toString().toStdString());
        const std::int64_t start = steady.ms();
        // The timer runs only during the call, so the clock stands still between cases. The call
        // serves the event loop while it waits, and that is what lets the timer fire and the
        // delays end.
        step.start();
        const InvokeResult r = invokeByName(*control.get(), "dev1_conuser", c.args);
        step.stop();
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_EQ(r.value, QVariant(0));
        // A lower bound only, because a wait may notice its deadline a turn late. Delays that were
        // merged or skipped would fall below it.
        EXPECT_GE(steady.ms() - start, c.delays);
        EXPECT_EQ(device.takeReceived(), c.written);
    }
    unregisterServer();
}

} // namespace
