#pragma once
// An all-in-one multiplexer window (IP-output, scrambling or IP-to-QAM) on
// a fake that keeps its registers, for the tables of replies that go wrong.
#include "FakeCapture.h"
#include "ReplyFaultRows.h"

#include "common/IPEdit.h"
#include "devmgr/devices/FromIpm128.h"
#include "devmgr/psi/PsiTree.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "platform/EventLoop.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/support/FakeAllInOneMux.h"

#include <QLineEdit>
#include <QTest>

namespace devmgrtest {

inline QByteArray address(int last) {
    return QByteArray::fromHex("AC1000") + char(last);
}

// The four CA sets, set 1's ECMG port given, and what follows them.
inline QByteArray caRegister(int ecmgPort, const QByteArray& tail = {}) {
    QByteArray data(4 * 280, char(0));
    for (int k = 0; k < 4; ++k)
        data[280 * k] = char(k);
    data[6] = char(ecmgPort >> 8);
    data[7] = char(ecmgPort);
    return data + tail;
}

template <class Window, int Model>
class AllInOneFaults : public ReplyFaultTest {
protected:
    testsupport::FakeAllInOneMux mux{device};
    Window* w = nullptr;

    // Loaded anew and shown by the user's click, its first read under way.
    void showAnew() {
        QByteArray identity(65, char(0));
        identity[1] = char(7);
        identity[2] = char(Model);
        mux.SetRegister(0xFFF5, identity);
        // Unless the test gave them, what the device holds at the sizes it
        // sends them: an empty IP output table in its two halves, an empty
        // access-criteria list.
        for (const char half : {0, 1}) {
            const QByteArray argument = QByteArray(1, char(0)) + half;
            if (Model == 4 && mux.Register(0x1042).isEmpty() && mux.Register(0x1042, argument).isEmpty())
                mux.SetRegister(0x1042, argument, QByteArray(1, char(2)) + half + QByteArray(896, char(0)));
        }
        if (Model == 3 && mux.Register(0x1032).isEmpty())
            mux.SetRegister(0x1032, QByteArray(1036, char(0)));
        form.reset();
        w = this->template load<Window>(7, Model);
        showByTreeClick();
    }
    void open() {
        showAnew();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(drain());
    }
    void showPage(QWidget* page) {
        w->PageControl1->SetActivePage(page);
        plat::processMessages();
    }
    // The user reads a register whole by that button before a row changes
    // one of its fields (a window opened anew has not read it).
    void readFirst(QWidget* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(drain());
    }
    // The user types the address's first octet again: that field of what a
    // save sends is then the user's.
    static void retype(TIPEdit* address) {
        if (QLineEdit* octet = address->findChild<QLineEdit*>()) {
            octet->setFocus();
            octet->selectAll();
            QTest::keyClicks(octet, octet->text());
        }
    }
};

// The IP-output multiplexer with inputs 1 and 3 and output channel 1, its
// sections captured as the device does.
class IpOutputMuxFaults : public AllInOneFaults<TForm_Ipm128, 4> {
protected:
    CaptureFake capture{mux};

    void SetUp() override {
        AllInOneFaults::SetUp();
        TBaseForm::AddressFollowUpWaitMs = 20;
        mux.SetRegister(0x1350, QByteArray::fromHex("0100010000000000"));
        mux.SetRegister(0x1360, QByteArray::fromHex("01000000"));
        mux.SetRegister(0x1380, QByteArray(8, char(7)));
    }
    void TearDown() override {
        AllInOneFaults::TearDown();
        TBaseForm::AddressFollowUpWaitMs = 1000;
    }
    // No exchange, read chain or search running.
    bool idle() const { return w->OutstandingCount <= 0 && !w->SearchRunning && !w->ReadAllRunning; }
    void clickOnPage(QWidget* page, QWidget* button) {
        showPage(page);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void selectInput(int input) {
        showPage(w->TabSheet1);
        fixtures::ClickNode(w->ChanelList, psi::FindChannelNode(w->ChanelList, input));
    }
};

} // namespace devmgrtest
