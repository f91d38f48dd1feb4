// The IP-output multiplexer's output editor against replies that go wrong,
// one row per fault: an output's read-back, and the configuration write's
// output tables and PID pass-through maps.
#include "AllInOneFaults.h"

#include "devmgr/core/Main.h"
#include "devmgr/psi/SectionHelpers.h"

using devmgrtest::FaultExchange;

namespace {

// Two IP output rows, channels 1 and 2.
QByteArray outputRows() {
    QByteArray rows(898, char(0));
    rows[0] = 2;
    rows.replace(2, 14, QByteArray::fromHex("0001EF01010101005E0101010BB8"));
    rows.replace(16, 14, QByteArray::fromHex("0101EF01010201005E0101020BB8"));
    return rows;
}

class IpOutputEditorFaults : public devmgrtest::IpOutputMuxFaults {
protected:
    void SetUp() override {
        IpOutputMuxFaults::SetUp();
        QByteArray second(898, char(0));
        second[0] = 2, second[1] = 1;
        mux.SetRegister(0x1042, QByteArray::fromHex("0000"), outputRows());
        mux.SetRegister(0x1042, QByteArray::fromHex("0001"), second);
        // Both IP outputs' places, the routing and the program map come
        // whole (nothing placed), so a write sends them, whatever exchange
        // the row's fault takes.
        const QByteArray null = QByteArray::fromHex(psi::NullPacketHex().toLatin1());
        for (const char o : {0, 1})
            mux.SetRegister(0x1043, QByteArray(1, char(0)) + o,
                            QByteArray(1, char(0)) + o + QByteArray(2, char(0)) + null.repeated(7));
        const QByteArray patRoute = QByteArray::fromHex("0000") + QByteArray(16, char(0xFF));
        mux.SetRegister(0x1045, QByteArray::fromHex("0100") + patRoute.repeated(70));
        mux.SetRegister(0x1046, QByteArray::fromHex("01000000"));
        // And the remap blocks of inputs 1 and 3 on output channel 1, free.
        for (const char j : {0, 2})
            mux.SetRegister(0x12A0, QByteArray(1, char(0)) + j, QByteArray(1, char(0)) + j + QByteArray(1024, char(0xFF)));
    }
};

} // namespace

TEST_F(IpOutputEditorFaults, EditorRepliesThatGoWrongAreFailedExchanges) {
    const QStringList done = {"Operate  Success!", "Save Success!", "Read Complete!"};
    const std::vector<FaultExchange> rows = {
        {"output read-back", QByteArray::fromHex("0102000510430002"), {},
         [&] {
             showPage(w->TabSheet4);
             ASSERT_GT(w->TSTreeView->Items.Count(), 0);
             fixtures::ClickNode(w->TSTreeView, w->TSTreeView->Items.GetFirstNode());
             QTest::mouseClick(w->Button25, Qt::LeftButton);
         },
         {}, {}, done},
        {"output tables write", QByteArray::fromHex("0101052C10430528"), {}, [&] { form->ToolButton10->click(); },
         {}, {}, done, false, true, 2},
        {"pass-through maps write", QByteArray::fromHex("0101040612A00402"), {},
         [&] { form->ToolButton10->click(); }, {}, {}, done, false, true, 2},
    };
    runFaultRows([&] { open(); }, rows, [&] { return idle(); });
}
