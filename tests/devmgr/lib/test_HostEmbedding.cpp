// A host program of Hubdesk_dll: it links only the platform, loads the
// library at run time and embeds the device-management window in one of
// its widgets through ShowF, Move and CloseF.
#include "devmgr/lib/HubdeskDll.h"
#include "platform/AppFolder.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/EventLoop.h"
#include "platform/IniFile.h"
#include "platform/Library.h"
#include "platform/MaskEdit.h"
#include "platform/TreeView.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/LoopbackAddress.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using testsupport::FakeTcpDevice;
using testsupport::LoopbackAddress;

namespace {

// The library stays loaded for the whole run: the embedded window goes
// with the host's widget, and its code with it.
plat::Library& library() {
    static auto* lib = new plat::Library(QStringLiteral("Hubdesk_dll"));
    return *lib;
}

void writeDat(const QString& file, const QString& deviceIp) {
    plat::IniFile ini(file);
    ini.writeInteger("Setting", "Lag", 1);
    ini.writeString("Setting", "ISSend", "1");
    const char* const keys[] = {"Encoder", "Demodulator", "Multiplexer", "Scrambter", "Modulator", "Other", "One_Equ"};
    for (const char* key : keys) {
        ini.writeString("EquListcn", QString::fromLatin1(key) + "cn", "1");
        ini.writeString("EquListen", QString::fromLatin1(key), "1");
        ini.writeInteger("EquCount", key, 1);
        ini.writeString(QString::fromLatin1(key) + "cn", QString::fromLatin1(key) + " 1", "1");
        ini.writeString(QString::fromLatin1(key) + "en", QString::fromLatin1(key) + " 1", "1");
    }
    ini.writeString("EquData", "0", "Gateway|" + deviceIp + "|8192|6|1");
}

QWidget* embedded(const QWidget& host) {
    return host.findChild<QWidget*>(QStringLiteral("FormMain"), Qt::FindDirectChildrenOnly);
}

TEST(HostEmbedding, ShowMoveAndCloseFromAHostWidget) {
    QTemporaryDir dir;
    plat::setAppFolderOverride(dir.path());
    // The library's UDP port on an address of this test process.
    qputenv("HUBDESK_UDP_BIND", LoopbackAddress::next().toUtf8());
    FakeTcpDevice device;
    device.start();
    const QString datFile = QDir(dir.path()).filePath("Hubdesk.Dat");
    writeDat(datFile, device.address());

    ASSERT_TRUE(library().isLoaded()) << library().errorString().toStdString();
    const auto showF = library().resolve<ShowFProc>("ShowF");
    const auto move = library().resolve<MoveProc>("Move");
    const auto closeF = library().resolve<CloseFProc>("CloseF");
    ASSERT_TRUE(showF && move && closeF);
    // Only the three exports: nothing of the program's own classes.
    EXPECT_EQ(library().symbol("_ZN9TFormMainC1EP7QWidget"), nullptr);
    EXPECT_EQ(library().symbol("Glob"), nullptr);

    QWidget host;
    host.resize(640, 480);
    host.show();

    // Before ShowF there is nothing to move or close.
    move(&host);
    closeF();
    EXPECT_EQ(embedded(host), nullptr);

    showF(&host, 2);
    plat::processMessages();
    EXPECT_EQ(plat::IniFile(datFile).readInteger("Setting", "Lag", 0), 2);
    QWidget* window = embedded(host);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parentWidget(), &host);
    EXPECT_FALSE(window->isWindow());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), " Network Management Software");

    move(&host);
    EXPECT_EQ(window->geometry(), QRect(0, 0, 640, 480));
    host.resize(800, 600);
    move(&host);
    EXPECT_EQ(window->geometry(), QRect(0, 0, 800, 600));

    // The saved device connected at the first show; CloseF drops it and
    // leaves the window.
    ASSERT_TRUE(plat::pumpUntil([&] { return device.openConnections() == 1; }, 3000));
    closeF();
    EXPECT_TRUE(plat::pumpUntil([&] { return device.openConnections() == 0; }, 3000));
    EXPECT_EQ(embedded(host), window);

    // A second ShowF writes the language again and moves the same window.
    QWidget other;
    other.resize(300, 200);
    other.show();
    showF(&other, 1);
    EXPECT_EQ(plat::IniFile(datFile).readInteger("Setting", "Lag", 0), 1);
    EXPECT_EQ(embedded(other), window);
    EXPECT_EQ(embedded(host), nullptr);
    move(&other);
    EXPECT_EQ(window->size(), QSize(300, 200));

    // A file that cannot take the language throws nothing into the host.
    ASSERT_TRUE(QFile::remove(datFile));
    ASSERT_TRUE(QDir(dir.path()).mkdir("Hubdesk.Dat"));
    EXPECT_NO_THROW(showF(&host, 2));
    EXPECT_EQ(embedded(host), window);

    plat::setAppFolderOverride({});
}

TEST(HostEmbedding, TheEmbeddedWindowShowsItsOwnBoxesAndTheHostKeepsItsHandler) {
    QTemporaryDir dir;
    plat::setAppFolderOverride(dir.path());
    qputenv("HUBDESK_UDP_BIND", LoopbackAddress::next().toUtf8());
    FakeTcpDevice device;
    device.start();
    writeDat(QDir(dir.path()).filePath("Hubdesk.Dat"), device.address());
    ASSERT_TRUE(library().isLoaded()) << library().errorString().toStdString();
    const auto showF = library().resolve<ShowFProc>("ShowF");
    ASSERT_TRUE(showF);

    // The host's own handler shows nothing, as the network management
    // program's does.
    QStringList host;
    const plat::ExceptionHandler previous =
        plat::setApplicationExceptionHandler([&](std::exception_ptr) { host << "host"; });
    {
        testsupport::ScriptedDialogs dialogs;
        QWidget page;
        page.resize(1100, 720);
        page.show();
        QApplication::setActiveWindow(&page);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
        showF(&page, 2);
        plat::processMessages();
        QWidget* window = embedded(page);
        ASSERT_NE(window, nullptr);
        window->resize(page.size());

        // A masked edit inside the embedded window: an incomplete entry left
        // brings the window's own box.
        auto* mac = new plat::TMaskEdit(window);
        mac->SetEditMask(QStringLiteral("!AA-AA-AA-AA-AA-AA;"));
        mac->SetText(QStringLiteral("00-00-00-00-00-00"));
        mac->setGeometry(10, 10, 150, 20);
        mac->show();
        auto* tree = window->findChild<plat::TTreeView*>("ListTreeView");
        ASSERT_NE(tree, nullptr);
        mac->setFocus();
        mac->setCursorPosition(0);
        QTest::keyClick(mac, Qt::Key_Delete);
        tree->setFocus();
        plat::processMessages();
        ASSERT_EQ(dialogs.count(), 1u);
        EXPECT_EQ(dialogs.last().text, " Please enter a valid MAC address!");
        EXPECT_EQ(dialogs.last().caption, " Network Management Software");
        EXPECT_EQ(dialogs.last().icon, plat::MsgIcon::Error);
        EXPECT_TRUE(mac->hasFocus());
        delete mac;

        // Any other error of the embedded window: the default box.
        auto* faulty = new plat::TButton("Fault", window);
        faulty->show();
        faulty->OnClick = [] { throw std::runtime_error("embedded fault"); };
        QTest::mouseClick(faulty, Qt::LeftButton);
        ASSERT_EQ(dialogs.count(), 2u);
        EXPECT_EQ(dialogs.last().text, "embedded fault");
        delete faulty;

        // The host's own controls still reach the host's handler.
        auto* button = new plat::TButton("Host", &page);
        button->show();
        button->OnClick = [] { throw std::runtime_error("host fault"); };
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(dialogs.count(), 2u);
        dialogs.allowUnusedAnswers();
    }
    EXPECT_EQ(host, QStringList{"host"});
    plat::setApplicationExceptionHandler(previous);
    plat::setAppFolderOverride({});
}

} // namespace
