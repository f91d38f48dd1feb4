// The IP stream tables: the IP-output multiplexer's output table and the
// IP-to-QAM unit's input table with its IP stream search, driven through
// their fields and buttons against a fake all-in-one multiplexer; the
// entry codecs on their own.
#include "DeviceWindowFixture.h"
#include "TreeRightClick.h"

#include "common/IPEdit.h"
#include "devmgr/core/StateFrame.h"
#include "devmgr/devices/FromIpm128.h"
#include "devmgr/devices/IP_QAM.h"
#include "devmgr/psi/PsiTree.h"
#include "devmgr/tseditors/TSClass12.h"
#include "platform/Controls.h"
#include "platform/MaskEdit.h"
#include "tests/devmgr/tseditors/EditorInput.h"
#include "tests/support/FakeAllInOneMux.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include <atomic>
#include <memory>

using testsupport::FakeAllInOneMux;
using testsupport::ScriptedDialogs;

namespace {

QString emptyOutSlot(int s) {
    return hd::ToHex(s, 2) + QString(26, '0');
}

// The output table's two set commands: the slots `used`, the others empty
// (slot s carries channel index s), or, `deviceZeros`, as a device whose
// table came all zeros sent them.
QString halves(const QMap<int, QString>& used, bool deviceZeros = false) {
    QString out;
    for (int half = 0; half < 2; ++half) {
        out += "0101038610420382" "00" + hd::ToHex(half, 2);
        for (int s = 64 * half; s < 64 * half + 64; ++s)
            out += used.value(s, deviceZeros ? QString(28, '0') : emptyOutSlot(s));
    }
    return out;
}

QStringList rowTexts(plat::TListView* list) {
    QStringList out;
    for (int i = 0; i < list->Items.Count(); ++i) {
        plat::TListItem* row = list->Items[i];
        out << QStringList{row->Caption(), row->SubItems.ToStringList().join('|')}.join('|');
    }
    return out;
}

QStringList channels(plat::TListView* list) {
    QStringList out;
    for (int i = 0; i < list->Items.Count(); ++i)
        out << list->Items[i]->Caption();
    return out;
}

void typeAddress(TIPEdit* edit, const QString& text) {
    QTest::mouseClick(edit->Field(0), Qt::LeftButton);
    for (QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

class IpTables : public devmgrtest::DeviceWindowTest {
protected:
    FakeAllInOneMux mux{device};

    template <class Window>
    Window* open(int model, int lag) {
        QByteArray identity(65, char(0));
        identity[1] = 7;
        identity[2] = char(model);
        mux.SetRegister(0xFFF5, identity);
        auto* w = load<Window>(7, model, lag);
        EXPECT_NE(w, nullptr);
        showByTreeClick();
        EXPECT_TRUE(drain());
        device.clearReceived();
        mux.ClearLog();
        return w;
    }
    // Types a stream into the fields and clicks the table's add button.
    void addRow(TIpStreamTable& t, int channel, const QString& ip, const QString& port,
                const QString& mac = QString()) {
        fixtures::TypeInto(t.Edit50, QString::number(channel));
        typeAddress(t.IPEdit8, ip);
        fixtures::TypeInto(t.Edit44, port);
        if (!mac.isEmpty())
            t.MaskEdit3->SetText(mac);
        QTest::mouseClick(t.AddButton, Qt::LeftButton);
    }
};

} // namespace

TEST(IpStreamEntries, CodecsAndEmptyEntries) {
    TIpStreamEntry e;
    e.channelIndex = 4, e.on = true, e.ip = {239, 1, 2, 3}, e.mac = {1, 0, 0x5E, 1, 2, 3}, e.port = 3000;
    EXPECT_EQ(hd::BytesToHex(ipstream::EncodeOutEntry(e)), "0401EF01020301005E0102030BB8");
    EXPECT_EQ(hd::BytesToHex(ipstream::EncodeInEntry(e)), "04EF0102030BB801005E010203");
    const TIpStreamEntry back = ipstream::DecodeInEntry(ipstream::EncodeInEntry(e));
    EXPECT_EQ(back.ip, e.ip);
    EXPECT_EQ(back.mac, e.mac);
    EXPECT_EQ(back.port, 3000);
    struct Row {
        const char* hex;
        bool outEmpty, inEmpty;
    };
    for (const Row& r : {Row{"0500000000000000000000000000", true, true},
                         Row{"8001EF01020301005E0102030BB8", true, false},
                         Row{"0501000000000000000000000000", false, false},
                         // The in-entry ends before the last byte.
                         Row{"0500000000000000000000000001", false, true}}) {
        const QByteArray b = QByteArray::fromHex(r.hex);
        EXPECT_EQ(ipstream::OutEntryEmpty(b), r.outEmpty) << r.hex;
        EXPECT_EQ(ipstream::InEntryEmpty(b.left(13)), r.inEmpty) << r.hex;
    }
    EXPECT_FALSE(ipstream::EntryOfCells(1, true, "1.2.3", "00-00-00-00-00-00", "1"));
    EXPECT_FALSE(ipstream::EntryOfCells(1, true, "1.2.3.4", "00-00-00-00-00-GG", "1"));
    EXPECT_FALSE(ipstream::EntryOfCells(1, true, "1.2.3.4", "00-00-00-00-00-00", "70000"));
    EXPECT_EQ(ipstream::RateText(1000 * 188 * 8 / 1e6), "1.50Mbps");
}

TEST_F(IpTables, OutputRowsAreAddedSavedAndTheirNodesMade) {
    for (int lag : {1, 2}) {
        SCOPED_TRACE(lag);
        // The device's table empty, in its two halves (nothing kept from
        // the table the last round wrote).
        for (const char half : {0, 1})
            mux.SetRegister(0x1042, QByteArray(1, char(0)) + half, QByteArray(1, char(2)) + half + QByteArray(896, char(0)));
        auto* w = open<TForm_Ipm128>(4, lag);
        TIpStreamTable& t = w->IpTable;
        w->PageControl1->SetActivePage(w->TabSheet5);
        plat::processMessages();
        // Untouched, the table goes back as the device sent it.
        QTest::mouseClick(t.SaveButton, Qt::LeftButton);
        EXPECT_EQ(w->OutstandingCount, 2);
        ASSERT_TRUE(drain());
        EXPECT_EQ(receivedHex(), halves({}, true));

        addRow(t, 5, "239.1.2.3", "3000");
        EXPECT_EQ(t.MaskEdit3->Text(), "01-00-5E-01-02-03");
        EXPECT_EQ(rowTexts(t.RzListView1), QStringList{"5|239.1.2.3|3000|01-00-5E-01-02-03|"});
        EXPECT_EQ(t.RzListView1->Items[0]->ImageIndex(), 0);
        EXPECT_EQ(t.Edit50->Text(), "6");
        EXPECT_TRUE(t.IpTableChanged);
        const QString node = "5 239.1.2.3:3000->01-00-5E-01-02-03";
        for (plat::TTreeView* tree : {w->ChanelList_Out, w->TSTreeView}) {
            plat::TTreeNode* n = psi::FindChannelNode(tree, 4);
            ASSERT_NE(n, nullptr);
            EXPECT_EQ(n->Text(), node);
        }
        // Switched off, channel 65, a unicast address keeps the MAC typed.
        t.ComboBox16->SetItemIndex(0);
        addRow(t, 65, "10.0.0.1", "1234", "00-11-22-33-44-55");
        EXPECT_EQ(t.RzListView1->Items[1]->ImageIndex(), 1);
        EXPECT_EQ(w->ComboBox40->Items.ToStringList(), (QStringList{"5", "65"}));

        // The refresh refuses while the table is changed.
        {
            ScriptedDialogs boxes;
            QTest::mouseClick(t.RefreshButton, Qt::LeftButton);
            EXPECT_EQ(boxes.texts(), QStringList{lag == 1 ? QString::fromUtf8("输入通道信息已经修改，请重新发送或读取通道信息后再进行操作！")
                                                          : "Input Channel Information has been changed; Please resend "
                                                            "or re read channel info first and operate it."});
            EXPECT_EQ(w->CommandQueue.Count(), 0);
        }
        device.clearReceived();
        QTest::mouseClick(t.SaveButton, Qt::LeftButton);
        ASSERT_TRUE(drain());
        EXPECT_EQ(receivedHex(),
                  halves({{4, "0401EF01020301005E0102030BB8"}, {64, "40000A00000100112233445504D2"}}, true));
        EXPECT_FALSE(t.IpTableChanged);
        EXPECT_TRUE(mux.Flagged().isEmpty());

        // Rates and the overflow byte of the status.
        QByteArray status(257, char(0));
        status[8] = char(1000 >> 8), status[9] = char(1000 & 0xFF);
        status[256] = 1;
        mux.SetRegister(0x1044, status);
        device.clearReceived();
        QTest::mouseClick(t.RefreshButton, Qt::LeftButton);
        ASSERT_TRUE(drain());
        EXPECT_EQ(receivedHex(), "0102000410440000");
        EXPECT_EQ(t.RzListView1->Items[0]->SubItems[3], "1.50Mbps");
        EXPECT_EQ(t.RzListView1->Items[1]->SubItems[3], "0.00Mbps");
        EXPECT_EQ(record->StateTile->StatusColour, TFormStates::AlarmColour);
        EXPECT_EQ(record->StateTile->StatusText,
                  lag == 1 ? QString::fromUtf8("输出码流溢出 ") : QStringLiteral("Output Stream Overflow "));
        status[256] = 0;
        mux.SetRegister(0x1044, status);
        QTest::mouseClick(t.RefreshButton, Qt::LeftButton);
        ASSERT_TRUE(drain());
        EXPECT_EQ(record->StateTile->StatusColour, TFormStates::LampOnline);
        EXPECT_EQ(record->StateTile->StatusText, lag == 1 ? QString::fromUtf8("状态正常") : "Status:Normal");
        TearDown();
    }
}

TEST_F(IpTables, OutputReadAsksAndMergesTheHalves) {
    QByteArray first(898, char(0)), second(898, char(0));
    first[0] = 2, second[0] = 2, second[1] = 1;
    first.replace(2, 14, QByteArray::fromHex("0201C0A80001000102030405BB01"));
    // An index of 0x80 or above is empty whatever it carries.
    first.replace(16, 14, QByteArray::fromHex("8001C0A80001000102030405BB01"));
    second.replace(2, 14, QByteArray::fromHex("4100E00000070100DE000007EA60"));
    mux.SetRegister(0x1042, QByteArray::fromHex("0000"), first);
    mux.SetRegister(0x1042, QByteArray::fromHex("0001"), second);
    auto* w = open<TForm_Ipm128>(4, 2);
    TIpStreamTable& t = w->IpTable;
    // The first read of the window brought them, without a question.
    EXPECT_EQ(rowTexts(t.RzListView1),
              (QStringList{"3|192.168.0.1|47873|00-01-02-03-04-05|", "66|224.0.0.7|60000|01-00-DE-00-00-07|"}));
    EXPECT_EQ(t.RzListView1->Items[1]->ImageIndex(), 1);
    EXPECT_EQ(w->ComboBox40->Items.ToStringList(), (QStringList{"3", "66"}));
    addRow(t, 7, "10.1.1.1", "5000");
    EXPECT_EQ(w->ComboBox40->Items.Count(), 3);
    {
        // "No": nothing changes.
        ScriptedDialogs boxes;
        boxes.answer(plat::MsgResult::No);
        QTest::mouseClick(t.ReadButton, Qt::LeftButton);
        EXPECT_EQ(boxes.last().text, "Reading the IP information will clear the All channel multiplexing "
                                     "information, will it continue?");
        EXPECT_EQ(t.RzListView1->Items.Count(), 3);
    }
    ScriptedDialogs boxes;
    boxes.answer(plat::MsgResult::Yes);
    QTest::mouseClick(t.ReadButton, Qt::LeftButton);
    EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Question);
    EXPECT_EQ(w->OutstandingCount, 2);
    EXPECT_EQ(t.RzListView1->Items.Count(), 0);
    EXPECT_EQ(psi::FindChannelNode(w->TSTreeView, 6), nullptr);
    EXPECT_EQ(w->ComboBox40->Items.Count(), 0);
    ASSERT_TRUE(drain());
    EXPECT_EQ(receivedHex(), "01020006104200020000" "01020006104200020001");
    EXPECT_EQ(channels(t.RzListView1), (QStringList{"3", "66"}));
    EXPECT_EQ(w->ComboBox40->Items.ToStringList(), (QStringList{"3", "66"}));
    EXPECT_FALSE(t.IpTableChanged);
    EXPECT_EQ(psi::FindChannelNode(w->ChanelList_Out, 65)->Text(), "66 224.0.0.7:60000->01-00-DE-00-00-07");
}

TEST_F(IpTables, OutputFieldChecksAndRefusals) {
    auto* w = open<TForm_Ipm128>(4, 2);
    TIpStreamTable& t = w->IpTable;
    w->PageControl1->SetActivePage(w->TabSheet5);
    plat::processMessages();
    struct Field {
        plat::TEdit* edit;
        const char* typed;
        const char* box; // "" none
        const char* after;
        bool pasted = false;
    };
    const QString isint = "Please enter the correct integer !";
    for (const Field& f : {Field{t.Edit50, "", "", "1"}, Field{t.Edit50, "0", "Channel range is 1-128 !", "1"},
                           Field{t.Edit50, "129", "Channel range is 1-128 !", "1"}, Field{t.Edit50, "128", "", "128"},
                           // An emptied port becomes 0 unchecked.
                           Field{t.Edit44, "", "", "0"},
                           Field{t.Edit44, "65536", "Please enter the correct integer !", "1234"},
                           Field{t.Edit44, "0", "Please enter the correct integer !", "1234"},
                           Field{t.Edit44, "65535", "", "65535"},
                           // Pasted past the digit filters: "$" numbers are read as their values.
                           Field{t.Edit50, "$81", "Channel range is 1-128 !", "1", true},
                           Field{t.Edit50, "$7", "", "$7", true},
                           Field{t.Edit44, "$0", "Please enter the correct integer !", "1234", true},
                           Field{t.Edit44, "$BB8", "", "$BB8", true}}) {
        ScriptedDialogs boxes;
        if (f.pasted) {
            QGuiApplication::clipboard()->setText(QString::fromLatin1(f.typed));
            f.edit->setFocus(Qt::OtherFocusReason);
            f.edit->selectAll();
            QTest::keyClick(f.edit, Qt::Key_V, Qt::ControlModifier);
            t.AddButton->setFocus(Qt::OtherFocusReason);
        } else {
            fixtures::TypeInto(f.edit, f.typed, t.AddButton);
        }
        EXPECT_EQ(boxes.texts(), *f.box ? QStringList{f.box} : QStringList{}) << f.typed;
        EXPECT_EQ(f.edit->Text(), f.after) << f.typed;
    }

    addRow(t, 1, "10.0.0.1", "1000", "00-00-00-00-00-01");
    addRow(t, 2, "10.0.0.2", "1000", "00-00-00-00-00-02");
    struct Refusal {
        int channel;
        const char* ip;
        const char* box;
    };
    // The same stream under another channel; the same channel.
    for (const Refusal& r : {Refusal{9, "10.0.0.1", "IP Programs has been repeated!"},
                             Refusal{2, "10.0.0.3", "Channel ID has been repeated!"}}) {
        ScriptedDialogs boxes;
        addRow(t, r.channel, r.ip, "1000", r.channel == 9 ? "00-00-00-00-00-01" : "00-00-00-00-00-03");
        EXPECT_EQ(boxes.texts(), QStringList{r.box});
        EXPECT_EQ(t.RzListView1->Items.Count(), 2);
    }
    // Modify row 1 to channel 2: refused, the field gets 1 back.
    t.RzListView1->SetSelected(t.RzListView1->Items[0]);
    {
        ScriptedDialogs boxes;
        fixtures::TypeInto(t.Edit50, "2");
        QTest::mouseClick(t.ModifyButton, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList{"Channel ID has been repeated!"});
        EXPECT_EQ(t.Edit50->Text(), "1");
    }
    // To channel 9: the row, its nodes and the selector follow.
    fixtures::TypeInto(t.Edit50, "9");
    QTest::mouseClick(t.ModifyButton, Qt::LeftButton);
    EXPECT_EQ(channels(t.RzListView1), (QStringList{"9", "2"}));
    EXPECT_EQ(psi::FindChannelNode(w->ChanelList_Out, 8)->Text(), "9 10.0.0.1:1000->00-00-00-00-00-01");
    EXPECT_EQ(psi::FindChannelNode(w->TSTreeView, 0), nullptr);
    EXPECT_EQ(w->ComboBox40->Items.ToStringList(), (QStringList{"9", "2"}));
    // Delete the last row: the new last is selected; the selector follows.
    t.RzListView1->SetSelected(t.RzListView1->Items[1]);
    QTest::mouseClick(t.DeleteButton, Qt::LeftButton);
    EXPECT_EQ(t.RzListView1->Selected(), t.RzListView1->Items[0]);
    EXPECT_EQ(w->ComboBox40->Items.ToStringList(), QStringList{"9"});
    QTest::mouseClick(t.DeleteButton, Qt::LeftButton);
    EXPECT_EQ(t.RzListView1->Selected(), nullptr);
    EXPECT_EQ(w->ComboBox40->Items.Count(), 0);
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(t.DeleteButton, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList{"Please select the channel after the operation!"});
    }
    // 128 rows: the add refuses.
    for (int c = 1; c <= 128; ++c)
        t.AppendRow(c, 0, QStringLiteral("10.0.1.%1").arg(c), "1", "00-00-00-00-00-00");
    {
        ScriptedDialogs boxes;
        addRow(t, 1, "10.9.9.9", "1");
        EXPECT_EQ(boxes.texts(), QStringList{"More than the system maximum!"});
        EXPECT_EQ(t.RzListView1->Items.Count(), 128);
    }
    // Saving and the status refuse during a program search.
    w->SearchRunning = true;
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(t.SaveButton, Qt::LeftButton);
        QTest::mouseClick(t.RefreshButton, Qt::LeftButton);
        EXPECT_EQ(boxes.texts(), QStringList(2, "Other Operation is in Progress, Please hold on..."));
    }
    EXPECT_EQ(w->CommandQueue.Count(), 0);
}

TEST_F(IpTables, DollarNumbersInTheFieldsGoAsTheirValues) {
    // The device's table empty, in its two halves.
    for (const char half : {0, 1})
        mux.SetRegister(0x1042, QByteArray(1, char(0)) + half, QByteArray(1, char(2)) + half + QByteArray(896, char(0)));
    auto* w = open<TForm_Ipm128>(4, 2);
    TIpStreamTable& t = w->IpTable;
    w->PageControl1->SetActivePage(w->TabSheet5);
    plat::processMessages();
    t.Edit50->SetText("$7");
    t.Edit44->SetText("$BB8");
    typeAddress(t.IPEdit8, "239.1.2.3");
    QTest::mouseClick(t.AddButton, Qt::LeftButton);
    EXPECT_EQ(rowTexts(t.RzListView1), QStringList{"7|239.1.2.3|$BB8|01-00-5E-01-02-03|"});
    device.clearReceived();
    QTest::mouseClick(t.SaveButton, Qt::LeftButton);
    ASSERT_TRUE(drain());
    EXPECT_EQ(receivedHex(), halves({{6, "0601EF01020301005E0102030BB8"}}, true));
}

// A slot the rows cannot show (an entry marked unused, 0x80 and up) goes
// back as the device sent it by the page's save; the slot of a
// row the operator added goes as added.
TEST_F(IpTables, ASlotTheRowsCannotShowGoesBackAsTheDeviceSentIt) {
    const QString hidden = "8001EF01020301005E0102030BB8";
    QByteArray first = QByteArray(1, char(2)) + char(0) + QByteArray(896, char(0));
    first.replace(2 + 3 * 14, 14, QByteArray::fromHex(hidden.toLatin1()));
    mux.SetRegister(0x1042, QByteArray(1, char(0)) + char(0), first);
    mux.SetRegister(0x1042, QByteArray(1, char(0)) + char(1), QByteArray(1, char(2)) + char(1) + QByteArray(896, char(0)));
    auto* w = open<TForm_Ipm128>(4, 2);
    TIpStreamTable& t = w->IpTable;
    w->PageControl1->SetActivePage(w->TabSheet5);
    plat::processMessages();
    EXPECT_EQ(t.RzListView1->Items.Count(), 0);
    addRow(t, 6, "239.1.2.3", "3000");
    device.clearReceived();
    QTest::mouseClick(t.SaveButton, Qt::LeftButton);
    ASSERT_TRUE(drain());
    EXPECT_EQ(receivedHex(), halves({{3, hidden}, {5, "0501EF01020301005E0102030BB8"}}, true));
}

// The window's read judges each half by what it brings: a half that
// comes bare is not written back from an earlier read, and a slot typed
// before the read goes as the device now sends it.
TEST_F(IpTables, TheWindowsReadJudgesEachHalfByWhatItBrings) {
    const QString a = "0301EF01020301005E0102030BB8";
    const QString hidden = "8001EF09090901005E0909090BB8";
    const QByteArray empty = QByteArray(896, char(0));
    QByteArray first = QByteArray(1, char(2)) + char(0) + empty;
    first.replace(2 + 3 * 14, 14, QByteArray::fromHex(a.toLatin1()));
    // The device's second read: half 1 holds an entry the rows cannot show
    // in slot 67, half 0 (another slot 4) never comes.
    QByteArray second = QByteArray(1, char(2)) + char(1) + empty;
    second.replace(2 + 66 % 64 * 14, 14, QByteArray::fromHex(hidden.toLatin1()));
    const auto reads = std::make_shared<std::atomic<int>>(0);
    mux.Respond(0x1042, [=](const QByteArray& frame) {
        if (frame.size() < 10 || frame[1] != 0x02)
            return QByteArray();
        const int half = uint8_t(frame[9]);
        if (*reads == 0)
            return FakeAllInOneMux::Item(0x1042, half == 0 ? first : QByteArray(1, char(2)) + char(1) + empty);
        return half == 1 ? FakeAllInOneMux::Item(0x1042, second) : QByteArray();
    });
    auto* w = open<TForm_Ipm128>(4, 2);
    TIpStreamTable& t = w->IpTable;
    w->PageControl1->SetActivePage(w->TabSheet5);
    plat::processMessages();
    ASSERT_EQ(channels(t.RzListView1), QStringList{"4"});
    // Typed before the read: channel 67.
    addRow(t, 67, "10.0.0.1", "1234", "00-11-22-33-44-55");
    *reads = 1;
    QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount <= 0 && drain(); }, 400));
    EXPECT_TRUE(logTexts().contains("Read Failed!")) << logTexts().join('\n').toStdString();
    device.clearReceived();
    ScriptedDialogs boxes;
    QTest::mouseClick(t.SaveButton, Qt::LeftButton);
    ASSERT_TRUE(drain());
    EXPECT_EQ(boxes.texts(), QStringList{"Not read whole from the device, left out: 1042 (half 1)"});
    QString sent = "0101038610420382" "0001";
    for (int s = 64; s < 128; ++s)
        sent += s == 66 ? hidden : QString(28, QLatin1Char('0'));
    EXPECT_EQ(receivedHex(), sent);
}

TEST_F(IpTables, TheWholeWriteSendsAChangedOutputTable) {
    for (const char half : {0, 1})
        mux.SetRegister(0x1042, QByteArray(1, char(0)) + half, QByteArray(1, char(2)) + half + QByteArray(896, char(0)));
    auto* w = open<TForm_Ipm128>(4, 2);
    TIpStreamTable& t = w->IpTable;
    w->PageControl1->SetActivePage(w->TabSheet5);
    plat::processMessages();
    addRow(t, 65, "10.0.0.1", "1234", "00-11-22-33-44-55");
    ScriptedDialogs boxes;
    w->WriteConfig();
    // The table's two halves first, then the output tables; the new
    // output's places and NIT, the routing and the program map never came
    // from the device, nor were they set: the device keeps its own.
    EXPECT_EQ(boxes.texts(),
              QStringList{"Not read whole from the device, left out: 1043 (IP 65), 1047 (IP 65), 1045, 1046"});
    const int queued = w->OutstandingCount;
    EXPECT_GT(queued, 2);
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }, 400));
    const QString table = halves({{64, "40010A00000100112233445504D2"}}, true);
    EXPECT_TRUE(receivedHex().startsWith(table));
    EXPECT_TRUE(receivedHex().mid(table.size()).startsWith("0101000511000001"));
    EXPECT_FALSE(receivedHex().contains("10430528"));
    EXPECT_FALSE(t.IpTableChanged);
    // Written once: the next write sends the output tables only.
    device.clearReceived();
    w->WriteConfig();
    EXPECT_EQ(w->OutstandingCount, queued - 2);
    ASSERT_TRUE(turnUntil([&] { return w->OutstandingCount == 0; }, 400));
    EXPECT_FALSE(receivedHex().contains("01010386104203820000"));
}

TEST_F(IpTables, InputRowsAreSavedTwiceTakenOverAndSorted) {
    for (int lag : {1, 2}) {
        SCOPED_TRACE(lag);
        // The device's input table, read first: empty.
        mux.SetRegister(0x1003, QByteArray(832, char(0)));
        auto* w = open<TForm_12_IP_QAM>(2, lag);
        TIpStreamTable& t = w->IpTable;
        QTest::mouseClick(t.ReadButton, Qt::LeftButton);
        ASSERT_TRUE(drain());
        addRow(t, 4, "10.0.0.4", "1004", "00-00-00-00-00-04");
        addRow(t, 1, "10.0.0.1", "1001", "00-00-00-00-00-01");
        addRow(t, 2, "10.0.0.2", "1002", "00-00-00-00-00-02");
        EXPECT_EQ(channels(t.RzListView1), (QStringList{"1", "2", "4"}));
        EXPECT_EQ(t.RzListView1->Selected()->Caption(), "2");
        device.clearReceived();
        QTest::mouseClick(t.SaveButton, Qt::LeftButton);
        ASSERT_TRUE(drain());
        QString first = "0101034410030340", second = "0101034410030340";
        for (int s = 0; s < 64; ++s) {
            const QMap<int, QString> used = {{0, "000A00000103E9000000000001"}, {1, "010A00000203EA000000000002"},
                                             {3, "030A00000403EC000000000004"}};
            first += used.value(s, hd::ToHex(s, 2) + QString(24, '0'));
            second += hd::ToHex(64 + s, 2) + QString(24, '0');
        }
        EXPECT_EQ(receivedHex(), first + second);
        EXPECT_TRUE(mux.Flagged().isEmpty());

        // The search finds a stream of 1,000,000 bytes a second; it ends with
        // the completion, logged by the end item.
        QByteArray found = QByteArray::fromHex("E00000010FA0AABBCCDDEEFF000F4240");
        mux.ScriptItems(0x1005, FakeAllInOneMux::Item(0x1005, found) +
                                    FakeAllInOneMux::Item(0x1011, QByteArray::fromHex("0001")));
        {
            ScriptedDialogs boxes;
            QTest::mouseClick(w->Button1, Qt::LeftButton);
            EXPECT_EQ(boxes.count(), 1u);
            EXPECT_EQ(w->Button1->text(), lag == 1 ? QString::fromUtf8("停止搜索IP参数") : "Stop IP Search");
        }
        ASSERT_TRUE(drain());
        EXPECT_EQ(w->Button1->text(), lag == 1 ? QString::fromUtf8("开始搜索IP参数") : "Start IP Search");
        EXPECT_FALSE(w->IpSearchRunning);
        EXPECT_EQ(rowTexts(w->RzListView2), QStringList{"224.0.0.1|4000|AA-BB-CC-DD-EE-FF|8.00Mbps"});
        EXPECT_TRUE(logTexts().contains(lag == 1 ? QString::fromUtf8("IP1搜索完成！") : "IP1Searching Complete!"));

        // Take-over: the popup's entry only with a row selected; channel 3.
        w->RzListView2->SetSelected(nullptr);
        w->PopupMenu1Popup();
        EXPECT_FALSE(w->N1->isVisible());
        {
            ScriptedDialogs boxes;
            QTest::mouseClick(w->Image1, Qt::LeftButton);
            EXPECT_EQ(boxes.count(), 1u);
        }
        w->RzListView2->SetSelected(w->RzListView2->Items[0]);
        w->PopupMenu1Popup();
        EXPECT_TRUE(w->N1->isVisible());
        w->N1->trigger();
        EXPECT_EQ(channels(t.RzListView1), (QStringList{"1", "2", "3", "4"}));
        EXPECT_EQ(t.RzListView1->Items[2]->SubItems[0], "224.0.0.1");
        EXPECT_EQ(w->RzListView2->Items.Count(), 0);
        EXPECT_TRUE(t.IpTableChanged);
        // Right clicks: none on the empty list; after another search the
        // first on a found row offers the take-over.
        EXPECT_EQ(devmgrtest::RightClickAt(w->RzListView2, QPoint(5, 5)), QStringList{});
        mux.ScriptItems(0x1005, FakeAllInOneMux::Item(0x1005, found) +
                                    FakeAllInOneMux::Item(0x1011, QByteArray::fromHex("0001")));
        {
            ScriptedDialogs boxes;
            QTest::mouseClick(w->Button1, Qt::LeftButton);
        }
        ASSERT_TRUE(drain());
        ASSERT_EQ(w->RzListView2->Items.Count(), 1);
        EXPECT_EQ(devmgrtest::RightClickAt(w->RzListView2,
                                           w->RzListView2->visualItemRect(w->RzListView2->Items[0]).center()),
                  QStringList{"N1"});
        EXPECT_EQ(w->RzListView2->Selected(), w->RzListView2->Items[0]);
        {
            ScriptedDialogs boxes;
            QTest::mouseClick(t.RefreshButton, Qt::LeftButton);
            EXPECT_EQ(boxes.texts(),
                      QStringList{QString::fromUtf8("输入通道信息已经修改，请重新发送或读取通道信息后再进行操作！")});
        }
        TearDown();
    }
}

// A found stream whose item comes cut is no stream: the list shows only
// those that came whole, so none with an address or port never sent can be
// taken into the input table.
TEST_F(IpTables, AFoundStreamCutShortIsNotListed) {
    auto* w = open<TForm_12_IP_QAM>(2, 2);
    const QByteArray found = QByteArray::fromHex("E00000010FA0AABBCCDDEEFF000F4240");
    const QByteArray other = QByteArray::fromHex("E00000020FA1112233445566000F4240");
    mux.ScriptItems(0x1005, FakeAllInOneMux::Item(0x1005, other.left(6)) + FakeAllInOneMux::Item(0x1005, found) +
                                FakeAllInOneMux::Item(0x1005, other.left(12)) +
                                FakeAllInOneMux::Item(0x1011, QByteArray::fromHex("0001")));
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button1, Qt::LeftButton);
    }
    ASSERT_TRUE(drain());
    EXPECT_EQ(rowTexts(w->RzListView2), QStringList{"224.0.0.1|4000|AA-BB-CC-DD-EE-FF|8.00Mbps"});
}

// The input table comes in items that carry their channels, not a half:
// one cut short may have held any slot, so the table goes only when every
// item came whole (or every slot was typed), both commands or neither.
TEST_F(IpTables, AnInputTableItemCutShortKeepsBothCommandsBack) {
    const QByteArray channel70 = QByteArray::fromHex("450A0000461388000000000046");
    QByteArray whole(832, char(0));
    whole.replace(0, 13, QByteArray::fromHex("630A0000641388000000000064"));
    struct Row {
        int cut;          // the item cut after two entries, -1 none
        bool typeHalf;    // the operator adds every channel of slots 0-63
    };
    for (const Row row : {Row{-1, false}, Row{0, true}, Row{1, true}, Row{1, false}}) {
        SCOPED_TRACE(row.cut);
        SCOPED_TRACE(row.typeHalf);
        QByteArray first(832, char(0)), second = whole;
        first.replace(0, 13, channel70);
        if (row.cut == 0)
            first = first.left(26);
        if (row.cut == 1)
            second = second.left(26);
        auto* w = open<TForm_12_IP_QAM>(2, 2);
        TIpStreamTable& t = w->IpTable;
        mux.Respond(0x1003, [first, second](const QByteArray& frame) {
            return frame.at(1) == 0x02 ? FakeAllInOneMux::Item(0x1003, first) + FakeAllInOneMux::Item(0x1003, second)
                                       : QByteArray();
        });
        const qsizetype logAt = logTexts().size();
        QTest::mouseClick(t.ReadButton, Qt::LeftButton);
        ASSERT_TRUE(drain());
        EXPECT_EQ(logTexts().mid(logAt), QStringList{row.cut < 0 ? "Operate  Success!" : "Read Failed!"});
        EXPECT_EQ(channels(t.RzListView1), (QStringList{"70", "100"}));
        for (int c = 1; c <= (row.typeHalf ? 64 : 1); ++c)
            addRow(t, c, QStringLiteral("10.0.1.%1").arg(c), QString::number(2000 + c));
        mux.ClearLog();
        {
            ScriptedDialogs boxes;
            QTest::mouseClick(t.SaveButton, Qt::LeftButton);
            ASSERT_TRUE(drain());
            EXPECT_EQ(boxes.texts(),
                      row.cut < 0 ? QStringList{} : QStringList{"Not read whole from the device, left out: 1003"});
        }
        const QStringList sets = mux.Commands().filter(QRegularExpression("^010103441003"));
        EXPECT_EQ(sets.size(), row.cut < 0 ? 2 : 0);
        TearDown();
        mux.ClearLog();
        device.clearReceived();
    }
}

// How many streams a search brings is the device's business: one that
// finds none is a search that went well, and says so.
TEST_F(IpTables, ASearchThatFindsNoStreamEndsAsItsOwn) {
    auto* w = open<TForm_12_IP_QAM>(2, 2);
    mux.ScriptItems(0x1005, FakeAllInOneMux::Item(0x1011, QByteArray::fromHex("0000")));
    {
        ScriptedDialogs boxes;
        QTest::mouseClick(w->Button1, Qt::LeftButton);
    }
    ASSERT_TRUE(drain());
    EXPECT_FALSE(w->IpSearchRunning);
    EXPECT_EQ(w->RzListView2->Items.Count(), 0);
    const QStringList log = logTexts();
    EXPECT_TRUE(log.contains("IP1Search failed!")) << log.join('|').toStdString();
    EXPECT_TRUE(log.contains("Operate  Success!")) << log.join('|').toStdString();
    EXPECT_FALSE(log.contains("Read Failed!")) << log.join('|').toStdString();
}

TEST_F(IpTables, InputStatusAndTheStoppedSearch) {
    for (int lag : {1, 2}) {
        SCOPED_TRACE(lag);
        QByteArray table(832, char(0));
        table.replace(0, 13, QByteArray::fromHex("04" "0A000005" "1388" "000000000005"));
        table.replace(13, 13, QByteArray::fromHex("01" "0A000002" "07D0" "000000000002"));
        // Bytes 1-12 zero: empty, whatever the channel byte says.
        table.replace(26, 13, QByteArray::fromHex("09" "000000000000000000000000"));
        mux.SetRegister(0x1003, table);
        QByteArray status(640, char(0));
        status[5 * 4] = 1;
        status.replace(5 * 4 + 1, 4, QByteArray::fromHex("000F4240"));
        mux.SetRegister(0x1004, status);
        auto* w = open<TForm_12_IP_QAM>(2, lag);
        TIpStreamTable& t = w->IpTable;
        QTest::mouseClick(t.ReadButton, Qt::LeftButton);
        ASSERT_TRUE(drain());
        EXPECT_EQ(receivedHex(), "0102000410030000");
        EXPECT_EQ(channels(t.RzListView1), (QStringList{"2", "5"}));
        EXPECT_EQ(t.RzListView1->Items[0]->ImageIndex(), 0);
        QTest::mouseClick(t.RefreshButton, Qt::LeftButton);
        ASSERT_TRUE(drain());
        EXPECT_EQ(t.RzListView1->Items[1]->ImageIndex(), 1);
        EXPECT_EQ(t.RzListView1->Items[1]->SubItems[3], "8.00Mbps");
        EXPECT_EQ(t.RzListView1->Items[0]->SubItems[3], "0.00Mbps");

        // A search held by the device: the stop drops what waits and goes
        // out at once.
        mux.WithholdCompletion(0x1005);
        {
            ScriptedDialogs boxes;
            QTest::mouseClick(w->Button1, Qt::LeftButton);
        }
        // The device took the start and holds its completion back.
        ASSERT_TRUE(turnUntil([&] { return mux.Commands().contains("010200051005000101"); }));
        for (int i = 0; i < 3; ++i)
            channel->RunTurn();
        // The start is on the fake's log before the log is cleared below.
        ASSERT_TRUE(turnUntil([&] { return mux.Commands().contains("010200051005000101"); }));
        EXPECT_TRUE(w->IpSearchRunning);
        mux.ClearLog();
        w->CommandQueue.Add("0102000410040000");
        {
            ScriptedDialogs boxes;
            boxes.answer(plat::MsgResult::Yes);
            QTest::mouseClick(w->Button1, Qt::LeftButton);
            EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Question);
            EXPECT_EQ(w->CommandQueue.Snapshot(), QStringList{"010200051005000100|3600000"});
        }
        EXPECT_EQ(w->Button1->text(), lag == 1 ? QString::fromUtf8("开始搜索IP参数") : "Start IP Search");
        EXPECT_EQ(w->OutstandingCount, 1);
        ASSERT_TRUE(turnUntil([&] { return !mux.Commands().isEmpty(); }));
        EXPECT_EQ(mux.Commands(), QStringList{"010200051005000100"});
        TearDown();
    }
}

TEST_F(IpTables, SortingInputRowsSwapsEachPositionOnce) {
    auto* w = open<TForm_12_IP_QAM>(2, 2);
    TIpStreamTable& t = w->IpTable;
    for (const auto& [from, to] : std::vector<std::pair<QStringList, QStringList>>{
             {{"1", "3", "5", "2"}, {"1", "2", "3", "5"}}, {{"3", "2", "1"}, {"2", "1", "3"}}}) {
        t.RzListView1->Items.Clear();
        for (const QString& c : from)
            t.AppendRow(c.toInt(), 0, "10.0.0." + c, c, "00-00-00-00-00-00");
        t.SortIpInRows();
        EXPECT_EQ(channels(t.RzListView1), to);
        // The cells moved with their channel.
        EXPECT_EQ(t.RzListView1->Items[0]->SubItems[0], "10.0.0." + to[0]);
    }
}
