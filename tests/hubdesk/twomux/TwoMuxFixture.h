#pragma once
// A main window with a two-output multiplexer selected by a click on its
// node and connected to a fake of its own.
#include "hubdesk/twomux/TwoOutputMux.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/twomux/MuxTestData.h"
#include "tests/support/FakeTwoOutputMux.h"

using testsupport::FakeTcpDevice;
using testsupport::FakeTwoOutputMux;
using testsupport::hexBytes;

class TwoMuxFixture : public MainWindowFixture {
protected:
    FakeTcpDevice dev;
    FakeTwoOutputMux fake{dev};

    TwoOutputMux& two() const { return frm->twoMux(); }

    // The two-output multiplexer "Mux" (under its English or Chinese kind node), its
    // node clicked: the page shown, the link up, version 1.82 read. More
    // lines of the equipment tree may follow it.
    void openOnDevice(bool chinese = false, const QStringList& moreTree = {}) {
        fake.SetRegister(0x80, hexBytes("01 82"));
        dev.start();
        writeTree(QStringList{"F", chinese ? QStringLiteral("\t复用器") : QStringLiteral("\tTwo Separate Outputs Mux"),
                              "\t\tMux"} +
                  moreTree);
        if (chinese)
            set("system", "language", "1");
        openShown();
        set("Mux", "IP Address", dev.address());
        clickNode("Mux");
        ASSERT_TRUE(frm->IdTCPClient.connected());
        ASSERT_EQ(frm->HardwareVersionText, "182");
        ASSERT_EQ(frm->DeviceTypeCode, DeviceKind::TwoOutputMux);
        fake.ClearLog();
        dev.clearReceived();
    }
    // The input read of CH3 through the device (the three programs of
    // threePrograms()), then the input tree.
    void readChannel3() {
        fake.SetRegisterSeries(0x02, {programReply(threePrograms()), programReply({}), programReply({})});
        for (int r = 0x08; r <= 0x0F; ++r)
            fake.SetRegister(r, channelInfo({}));
        QString text;
        two().MuxQuery("2", 0, text);
        two().ShowInputPrograms();
    }
    QString key(const char* k) const { return value("Mux", k); }
    void setKey(const char* k, const QString& v) const { set("Mux", k, v); }
};
