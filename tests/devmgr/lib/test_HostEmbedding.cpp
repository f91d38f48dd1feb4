// A host program of Hubdesk_dll: it links only the platform, loads the
// library at run time and embeds the device-management window in one of
// its widgets through ShowF, Move and CloseF.
#include "devmgr/lib/HubdeskDll.h"
#include "platform/AppFolder.h"
#include "platform/EventLoop.h"
#include "platform/IniFile.h"
#include "platform/Library.h"
#include "tests/support/FakeTcpDevice.h"
#include "tests/support/LoopbackAddress.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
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

} // namespace
