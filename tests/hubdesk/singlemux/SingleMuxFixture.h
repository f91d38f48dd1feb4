#pragma once
// A main window with one single-channel multiplexer "S", selected, and its
// fake on a loopback address of its own; the window's UDP socket binds
// another address on the same port.
#include "hubdesk/singlemux/SingleMux.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/support/FakeSingleMux.h"

class SingleMuxFixture : public MainWindowFixture {
protected:
    testsupport::FakeSingleMux device;

    void SetUp() override {
        MainWindowFixture::SetUp();
        device.start();
        writeTree({"F", "\tsingle channel Mux", "\t\tS"});
        set("S", "IP Address", device.address());
        set("S", "port", QString::number(device.port()));
        open();
        frm->UdpBindAddress = testsupport::LoopbackAddress::next();
        // Every wait finds the fake's answers in: no race with a busy machine.
        frm->OnWaitMs = [this](int) { device.settle(); };
        select("S");
    }
};

// The single-channel multiplexers "S" and "Other", "S" selected; no device.
class SingleMuxValuesFixture : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F", "\tsingle channel Mux", "\t\tS", "\t\tOther"});
        open();
        select("S");
    }
    SingleMux& mux() { return frm->singleMux(); }
};
