#pragma once
// A main window with a DVB-T modulator "T1" and a QAM modulator 4 in 1 "Q4",
// each a FakeModulator on its own loopback address.
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/DvbtModulatorPage.h"
#include "hubdesk/devpages/Qam4ModulatorPage.h"
#include "tests/hubdesk/MainWindowFixture.h"
#include "tests/hubdesk/devpages/FakeModulator.h"

#include <QTabBar>

class ModulatorPagesTest : public MainWindowFixture {
protected:
    fakemod::FakeModulator dvbt{0x0D};
    fakemod::FakeModulator qam4{0x0E};

    void SetUp() override {
        MainWindowFixture::SetUp();
        writeTree({"F", "\tDVB-T Modulator", "\t\tT1", "\tQAM Modulator(4in1)", "\t\tQ4"});
        dvbt.dev.start();
        qam4.dev.start();
    }
    // The window shown, the device clicked in the tree.
    void openAt(const char* device, const char* language = "0") {
        set("system", "language", language);
        openShown();
        frm->link.IdTCPClient.setReadTimeout(200);
        set("T1", "IP Address", dvbt.dev.address());
        set("Q4", "IP Address", qam4.dev.address());
        clickNode(device);
    }
    DvbtModulatorPage& dvbtPage() { return frm->parts.devPages().dvbtPage(); }
    Qam4ModulatorPage& qam4Page() { return frm->parts.devPages().qam4Page(); }
    static void clickTab(plat::TPageControl* pages, int index) {
        QTabBar* bar = pages->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
};
