/*
 * Drives a serial port object against a pseudo-terminal, so that bytes and line settings can be
 * checked from the far end without hardware. The fixture writes a registry entry that maps COM3 to
 * the terminal's slave device, which is how port number 3 reaches the test line. The port is given
 * its number while closed, then opened; input and output work only between opening and closing.
 */
#include "platform/Codepage.h"
#include "platform/Registry.h"
#include "platform/SerialPort.h"
#include "tests/support/PtyPair.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using plat::ESerialPortError;
using plat::SerialPort;
using testsupport::PtyPair;

namespace {

class SerialPortTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    PtyPair line;
    void SetUp() override {
        // Must come before the write below, which would otherwise change the user's own registry
        // file.
        plat::Registry::setFileOverride(dir.filePath("registry.ini"));
        ASSERT_TRUE(line.isOpen());
        plat::Registry::writeString(SerialPort::registryKey(), "COM3", line.slaveName());
    }
    void TearDown() override { plat::Registry::setFileOverride(QString()); }
};

TEST_F(SerialPortTest, PortNumbersNameTheirDevices) {
    EXPECT_EQ(SerialPort::deviceName(3), line.slaveName());
    // Without a registry entry, port n is ttyS(n-1), because the devices count from zero: 12 gives
    // ttyS11.
    EXPECT_EQ(SerialPort::deviceName(1), "/dev/ttyS0");
    EXPECT_EQ(SerialPort::deviceName(12), "/dev/ttyS11");

    SerialPort port;
    EXPECT_EQ(port.CommPort(), 1);
    EXPECT_EQ(port.Settings(), "9600,n,8,1");
    EXPECT_FALSE(port.PortOpen());
}

TEST_F(SerialPortTest, OutputInputAndTheLineSettingsOnTheWire) {
    SerialPort port;
    port.SetCommPort(3);
    // A pseudo-terminal keeps 8 data bits and no parity whatever is asked.
    port.SetSettings("19200,n,8,2");
    port.SetPortOpen(true);
    ASSERT_TRUE(port.PortOpen());
    EXPECT_EQ(line.lineSettings(), "19200,n,8,2");
    port.SetPortOpen(true); // opening an open port changes nothing
    EXPECT_TRUE(port.PortOpen());

    port.Output(QStringLiteral("US0J发E"));
    // The length is given because the first byte is zero and would end a C string at once. Raw
    // bytes go out unchanged, while text is converted to code page 936 first.
    port.Output(QByteArray("\x00\xff\x25", 3));
    const QByteArray sent = plat::toCp936(QStringLiteral("US0J发E")) + QByteArray("\x00\xff\x25", 3);
    EXPECT_EQ(line.read(sent.size()), sent);

    // Input does not wait: with nothing received it returns an empty array, not an error.
    EXPECT_EQ(port.Input(), QByteArray());
    line.write("H");
    line.write("\r\n");
    // Since Input does not wait, all three bytes must have arrived before it is called, or it
    // could return only part of them.
    ASSERT_TRUE(line.waitForProgramInput(3));
    EXPECT_EQ(port.Input(), "H\r\n");
    EXPECT_EQ(port.Input(), QByteArray()); // read once, then gone

    port.SetSettings("4800,n,8,1"); // takes effect on the open port
    EXPECT_EQ(line.lineSettings(), "4800,n,8,1");
    EXPECT_THROW(port.SetCommPort(2), ESerialPortError); // not while open

    port.SetPortOpen(false);
    EXPECT_FALSE(port.PortOpen());
    EXPECT_THROW(port.Output(QByteArray("x")), ESerialPortError);
    EXPECT_THROW(port.Input(), ESerialPortError);
}

TEST_F(SerialPortTest, BadRequestsRaiseAndKeepWhatWasThere) {
    SerialPort port;
    // Covers missing and surplus fields, an unknown or two-letter parity, a zero or non-numeric
    // speed, and data and stop bits out of range. A refused text leaves the earlier settings as
    // they were.
    for (const char* bad : {"", "9600", "9600,n,8", "9600,x,8,1", "0,n,8,1", "fast,n,8,1", "9600,n,9,1", "9600,n,8,3",
                            "9600,n,8,1,1", "9600,nn,8,1"}) {
        EXPECT_THROW(port.SetSettings(bad), ESerialPortError) << bad;
        EXPECT_EQ(port.Settings(), "9600,n,8,1") << bad;
    }
    EXPECT_THROW(port.SetCommPort(0), ESerialPortError);
    EXPECT_THROW(port.SetCommPort(-2), ESerialPortError);
    EXPECT_EQ(port.CommPort(), 1);

    // A port that cannot be opened names its device.
    plat::Registry::writeString(SerialPort::registryKey(), "COM4", dir.filePath("no-such-tty"));
    // Choosing the number succeeds even though the device is missing; the failure shows only on
    // opening.
    port.SetCommPort(4);
    try {
        port.SetPortOpen(true);
        FAIL() << "opened a missing device";
    } catch (const ESerialPortError& e) {
        EXPECT_TRUE(e.message().contains("COM4")) << e.what();
        EXPECT_TRUE(e.message().contains(dir.filePath("no-such-tty"))) << e.what();
    }
    // A failed open leaves the port closed.
    EXPECT_FALSE(port.PortOpen());
}

} // namespace
