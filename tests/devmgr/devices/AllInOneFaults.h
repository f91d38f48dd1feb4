#pragma once
// An all-in-one multiplexer window (IP-output, scrambling or IP-to-QAM) on
// a fake that keeps its registers, for the tables of replies that go wrong.
#include "ReplyFaultRows.h"

#include "platform/EventLoop.h"
#include "tests/support/FakeAllInOneMux.h"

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
};

} // namespace devmgrtest
