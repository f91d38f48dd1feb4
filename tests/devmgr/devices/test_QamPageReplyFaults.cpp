// The QAM parameter pages of the IP-to-QAM unit and the scrambling
// multiplexer against replies that go wrong, one row per fault: the pages'
// read and save, and in the multiplexer the same register in the
// configuration read and write.
#include "AllInOneFaults.h"

#include "devmgr/devices/FromScm8.h"
#include "devmgr/devices/IP_QAM.h"

#include <QTest>

using devmgrtest::FaultExchange;

namespace {

// The QAM parameter register of `groups` groups, group g at 300 + 100 g MHz
// in "Mode 5" with this symbol rate, the channels' reported rates 0.
QByteArray qamRegister(int groups, int symbolRate) {
    QByteArray data;
    for (int g = 0; g < groups; ++g) {
        const quint32 startKhz = quint32(300000 + 100000 * g);
        data += char(3);
        data += char(symbolRate >> 8);
        data += char(symbolRate);
        data += char(0);
        for (int i = 3; i >= 0; --i)
            data += char(startKhz >> (8 * i));
        data += char(4);
        data += char(0);
    }
    return data + QByteArray(8 * 4 * groups, char(0));
}

template <class Form, int Model, int Register, int Groups>
class QamPageFaults : public devmgrtest::AllInOneFaults<Form, Model> {
protected:
    using devmgrtest::AllInOneFaults<Form, Model>::w;

    // Each row has the device report another symbol rate for group 1.
    int symbolRate = 6000;
    std::function<void()> newSymbolRate() {
        return [this] { this->mux.SetRegister(Register, qamRegister(Groups, ++symbolRate)); };
    }
    std::function<void()> keeps() {
        return [this] { EXPECT_NE(w->QamPage.groups[0].symbolRate->Text(), QString::number(symbolRate)); };
    }
    std::function<void()> shows() {
        return [this] { EXPECT_EQ(w->QamPage.groups[0].symbolRate->Text(), QString::number(symbolRate)); };
    }
    // The user's click on a page button, on that page of the window open at
    // the time.
    std::function<void()> click(QWidget* Form::*page, plat::TButton* TQamParamsPage::*button) {
        return [this, page, button] {
            this->showPage(w->*page);
            QTest::mouseClick(w->QamPage.*button, Qt::LeftButton);
        };
    }
    // The page read whole before a save: what goes back is what the device
    // sent (a window opened anew has not read the page yet).
    std::function<void()> readFirst(QWidget* Form::*page, plat::TButton* TQamParamsPage::*button) {
        return [this, page, button] {
            newSymbolRate()();
            click(page, button)();
            this->turnUntil([this] { return w->OutstandingCount <= 0 && this->linkIdle(); }, 300);
        };
    }
    void run(const std::vector<FaultExchange>& rows) {
        this->runFaultRows([this] { this->open(); }, rows, [this] { return w->OutstandingCount <= 0; });
    }
    const QStringList done = {"Operate  Success!", "Save Success!", "Read Complete!"};
};

using IpQamPageFaults = QamPageFaults<TForm_12_IP_QAM, 2, 0x1040, 3>;
using Scm8QamPageFaults = QamPageFaults<TFrom_Scm8, 3, 0x1050, 2>;

} // namespace

TEST_F(IpQamPageFaults, RepliesThatGoWrongAreFailedExchanges) {
    using Form = TForm_12_IP_QAM;
    const QByteArray read = QByteArray::fromHex("010200051040000100");
    const QByteArray save = QByteArray::fromHex("010100821040007E");
    run({
        {"QAM parameter 1 read", read, newSymbolRate(), click(&Form::TabSheet4, &TQamParamsPage::ReadButton2),
         keeps(), shows(), done},
        {"QAM parameter 2 read", read, newSymbolRate(), click(&Form::TabSheet5, &TQamParamsPage::ReadButton),
         keeps(), shows(), done},
        {"QAM parameter 1 save", save, readFirst(&Form::TabSheet4, &TQamParamsPage::ReadButton2),
         click(&Form::TabSheet4, &TQamParamsPage::SaveButton2), {}, {}, done},
        {"QAM parameter 2 save", save, readFirst(&Form::TabSheet5, &TQamParamsPage::ReadButton),
         click(&Form::TabSheet5, &TQamParamsPage::SaveButton), {}, {}, done},
    });
}

TEST_F(Scm8QamPageFaults, RepliesThatGoWrongAreFailedExchanges) {
    using Form = TFrom_Scm8;
    const QByteArray read = QByteArray::fromHex("0102000510500000");
    const QByteArray save = QByteArray::fromHex("0101005810500054");
    run({
        {"QAM page read", read, newSymbolRate(), click(&Form::TabSheet6, &TQamParamsPage::ReadButton), keeps(),
         shows(), done},
        // The configuration read ends without its success line here, as
        // in the window's other rows.
        {"configuration read, QAM parameters", read, newSymbolRate(), [this] { form->ToolButton9->click(); },
         keeps(), shows(), done, false, false},
        {"QAM page save", save, readFirst(&Form::TabSheet6, &TQamParamsPage::ReadButton),
         click(&Form::TabSheet6, &TQamParamsPage::SaveButton), {}, {}, done},
        {"configuration write, QAM parameters", save, readFirst(&Form::TabSheet6, &TQamParamsPage::ReadButton),
         [this] { form->ToolButton10->click(); }, {}, {}, done},
    });
}
