// The multiplexer-scrambler's output NIT: built from the channel tree's menu
// and the NIT pages, sent in its 1024-byte block (checked with a decoder we
// did not write), read back from the fake, copied from an input, and left
// out of the write alone when its block cannot hold it.
#include "ScramblerWindowFixture.h"

#include "common/Crc32Mpeg2.h"
#include "devmgr/psi/NitDescriptorPages.h"
#include "tests/support/DvbPsiDecoder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogs.h"

#include <QLabel>
#include <QRegularExpression>
#include <QToolButton>

#include <utility>

using devmgrtest::FakeScrambler;
using devmgrtest::SubtreeTexts;
using testsupport::ScriptedDialogs;

namespace {

class ScramblerNit : public devmgrtest::ScramblerWindowTest {
protected:
    TForm_JRJ* openNit() {
        TForm_JRJ* w = open();
        w->PageControl1->SetActivePage(w->TabSheets[1]);
        return w;
    }
    QStringList popupOn(TForm_JRJ* w, plat::TTreeNode* node) {
        w->PopupMenu1Popup(fixtures::NodePoint(w->InPutList, node));
        return fixtures::ShownItems(w->PopupMenu1);
    }
    // The menu's item on that node, as the user picks it.
    void pick(TForm_JRJ* w, plat::TTreeNode* node, const char* item) {
        ASSERT_TRUE(popupOn(w, node).contains(QLatin1String(item))) << item;
        w->PopupMenu1->findChild<QAction*>(QLatin1String(item))->trigger();
    }
    plat::TTreeNode* outNit(TForm_JRJ* w) { return w->NitNodeOf(0x99); }
    plat::TTreeNode* group(TForm_JRJ* w, int position) { return outNit(w)->Item(position); }
    // A private descriptor of n bytes (0x11, 0x22, ...) in the network loop.
    void addPrivate(TForm_JRJ* w, int n) {
        pick(w, group(w, 1), "Add1");
        plat::TTreeNode* d = group(w, 1)->Item(group(w, 1)->Count() - 1);
        click(w->InPutList, d);
        QString hex;
        for (int i = 0; i < n; ++i)
            hex += hd::ToHex(quint64(0x11 * (i % 15 + 1)) & 0xFF, 2);
        fixtures::TypeInto(w->NitPages->User->DataEdit, hex);
    }
    QStringList setNits() const {
        QStringList out;
        for (const QString& c : wire())
            if (c.startsWith("010104070AFF0403000400"))
                out << c;
        return out;
    }
    // The user's write; the one SetNit it sent, decoded.
    std::optional<fixtures::DecodedNit> writtenNit(TForm_JRJ* w) {
        device.clearReceived();
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        if (!settleWindow(w) || setNits().size() != 1)
            return std::nullopt;
        return fixtures::DecodeNit({sectionOf(payloadOf(setNits()[0]))});
    }
    // The section at the head of a SetNit payload, and the payload.
    static QByteArray payloadOf(const QString& command) { return QByteArray::fromHex(command.mid(22).toLatin1()); }
    static std::vector<uint8_t> sectionOf(const QByteArray& payload) {
        const int n = (((uint8_t(payload[1]) & 0x0F) << 8) | uint8_t(payload[2])) + 3;
        return std::vector<uint8_t>(payload.begin(), payload.begin() + n);
    }
};

} // namespace

TEST_F(ScramblerNit, TheOutputNitIsBuiltFromTheMenuSentAndReadBack) {
    TForm_JRJ* w = openNit();
    ASSERT_EQ(w->Edit2->Text(), "0002");
    // Each channel has its "NIT" node, empty without a NIT on the device.
    EXPECT_EQ(outNit(w)->Count(), 0);
    EXPECT_EQ(popupOn(w, outNit(w)), QStringList{"N1"});
    EXPECT_EQ(popupOn(w, w->NitNodeOf(0x10)), QStringList{});
    // A right click beside every node shows nothing.
    w->PopupMenu1Popup(QPoint(5, w->InPutList->viewport()->height() - 2));
    EXPECT_EQ(fixtures::ShownItems(w->PopupMenu1), QStringList{});

    pick(w, outNit(w), "N1");
    EXPECT_EQ(SubtreeTexts(outNit(w)),
              (QStringList{"Network_id:0002", "Network_Descriptors", "Transport_Stream_Descriptors"}));
    EXPECT_EQ(outNit(w)->Item(0)->ImageIndex(), 4);
    EXPECT_EQ(outNit(w)->Item(0)->StateIndex(), 0);
    EXPECT_EQ(popupOn(w, outNit(w)), QStringList{"N3"});
    EXPECT_EQ(popupOn(w, group(w, 0)), QStringList{});
    click(w->InPutList, group(w, 0));
    EXPECT_EQ(w->PageControl3->ActivePage(), w->NITTab);
    EXPECT_EQ(w->Edit62->Text(), "0002");

    // One network name per NIT.
    EXPECT_EQ(popupOn(w, group(w, 1)), (QStringList{"Add2", "Add1"}));
    pick(w, group(w, 1), "Add2");
    EXPECT_EQ(popupOn(w, group(w, 1)), QStringList{"Add1"});
    plat::TTreeNode* name = group(w, 1)->Item(0);
    EXPECT_EQ(name->Text(), "Network_Name_Descriptor");
    click(w->InPutList, name);
    EXPECT_EQ(w->PageControl3->ActivePage(), w->NitPages->NetworkName);
    EXPECT_EQ(w->NitPages->NetworkName->NameEdit->Text(), "default");
    fixtures::TypeInto(w->NitPages->NetworkName->NameEdit, "HeadEnd", w->InPutList);

    // A transport stream with a cable system and a service list.
    EXPECT_EQ(popupOn(w, group(w, 2)), QStringList{"AddTSA1"});
    pick(w, group(w, 2), "AddTSA1");
    plat::TTreeNode* ts = group(w, 2)->Item(0);
    EXPECT_EQ(ts->Text(), "transport_stream_id:1");
    EXPECT_EQ(popupOn(w, ts),
              (QStringList{"Add1", "AddCabledeliverysystemdescriptor1", "AddSatelliteDeliverySystemDescriptor1",
                           "AddSatelliteDeliverySystemDescriptorS1", "AddServicelistdescriptor1", "N3",
                           "AddLogical_Channel_Descriptor"}));
    click(w->InPutList, ts);
    EXPECT_EQ(w->PageControl3->ActivePage(), w->NitPages->TsId);
    // The id is read in decimal: "( HEX )" stands beside the original network id only.
    int hexLabels = 0;
    for (QLabel* label : w->NitPages->TsId->findChildren<QLabel*>())
        hexLabels += label->isVisible() && label->text() == "( HEX )";
    EXPECT_EQ(hexLabels, 1);
    fixtures::TypeInto(w->NitPages->TsId->OriginalNetworkIdEdit, "2a");
    EXPECT_EQ(w->NitPages->TsId->OriginalNetworkIdEdit->Text(), "002A");
    pick(w, ts, "AddCabledeliverysystemdescriptor1");
    pick(w, ts, "AddServicelistdescriptor1");
    // One delivery system and one service list per transport stream.
    EXPECT_EQ(popupOn(w, ts), (QStringList{"Add1", "N3", "AddLogical_Channel_Descriptor"}));
    EXPECT_EQ(popupOn(w, ts->Item(0)), QStringList{"N3"});

    click(w->InPutList, ts->Item(0));
    ASSERT_EQ(w->PageControl3->ActivePage(), w->NitPages->Cable);
    fixtures::TypeInto(w->NitPages->Cable->FrequencyEdit, "474.000");

    click(w->InPutList, ts->Item(1));
    psi::TServiceListPage* list = w->NitPages->ServiceList;
    ASSERT_EQ(w->PageControl3->ActivePage(), list);
    list->ServiceTypeCombo->setFocus();
    const int hd = list->ServiceTypeCombo->findText("19=", Qt::MatchStartsWith);
    while (list->ServiceTypeCombo->currentIndex() < hd)
        QTest::keyClick(list->ServiceTypeCombo, Qt::Key_Down);
    for (const char* id : {"1", "2"}) {
        fixtures::TypeInto(list->ServiceIdEdit, id, list->AddButton);
        QTest::mouseClick(list->AddButton, Qt::LeftButton);
    }
    EXPECT_EQ(list->Lines(), (QStringList{"00001--->19=advanced codec HD digital television service ",
                                          "00002--->19=advanced codec HD digital television service "}));

    // The write: the NIT after the associations, a section a DVB decoder takes.
    device.clearReceived();
    {
        ScriptedDialogs none;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(settleWindow(w));
    }
    const QStringList sent = wire();
    const int nitAt = int(sent.indexOf(QRegularExpression("^010104070AFF0403000400.*")));
    ASSERT_GT(nitAt, 0);
    EXPECT_TRUE(sent[nitAt - 1].startsWith("010101F20AFF01EE000A1103"));
    EXPECT_EQ(sent.value(nitAt + 1), "010100060AFF00020010");
    const QByteArray payload = payloadOf(sent[nitAt]);
    ASSERT_EQ(payload.size(), 1024);
    const std::vector<uint8_t> section = sectionOf(payload);
    // The rest of the one packet is stuffing, then zeros.
    EXPECT_EQ(payload.mid(qsizetype(section.size()), 183 - qsizetype(section.size())),
              QByteArray(183 - qsizetype(section.size()), char(0xFF)));
    EXPECT_EQ(payload.mid(183), QByteArray(1024 - 183, '\0'));
    const auto nit = fixtures::DecodeNit({section});
    ASSERT_TRUE(nit.has_value());
    EXPECT_EQ(nit->tableId, 0x40);
    EXPECT_EQ(nit->networkId, 0x0002);
    EXPECT_EQ(nit->version, 1);
    ASSERT_EQ(nit->descriptors.size(), 1u);
    EXPECT_EQ(nit->descriptors[0].tag, 0x40);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(nit->descriptors[0].data.data()),
                         qsizetype(nit->descriptors[0].data.size())),
              "HeadEnd");
    ASSERT_EQ(nit->streams.size(), 1u);
    EXPECT_EQ(nit->streams[0].tsId, 1);
    EXPECT_EQ(nit->streams[0].originalNetworkId, 0x002A);
    ASSERT_EQ(nit->streams[0].descriptors.size(), 2u);
    EXPECT_EQ(nit->streams[0].descriptors[0].tag, 0x44);
    const std::vector<uint8_t>& cable = nit->streams[0].descriptors[0].data;
    ASSERT_EQ(cable.size(), 11u);
    EXPECT_EQ(std::vector<uint8_t>(cable.begin(), cable.begin() + 4), (std::vector<uint8_t>{0x04, 0x74, 0x00, 0x00}));
    EXPECT_EQ(nit->streams[0].descriptors[1].tag, 0x41);
    EXPECT_EQ(nit->streams[0].descriptors[1].data, (std::vector<uint8_t>{0x00, 0x01, 0x19, 0x00, 0x02, 0x19}));

    // A new read shows the same subtree; the page shows the stored type.
    const QStringList built = SubtreeTexts(outNit(w));
    QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
    ASSERT_TRUE(settleWindow(w));
    EXPECT_EQ(w->NitVersion, 1);
    EXPECT_EQ(SubtreeTexts(outNit(w)),
              (QStringList{"Network_id:0002", "Network_Descriptors", "  40:Network_Name_Descriptor",
                           "Transport_Stream_Descriptors", "  transport_stream_id:1",
                           "    44:Cable_Delivery_System_Descriptor", "    41:Service_List_Descriptor"}));
    EXPECT_EQ(built.size(), SubtreeTexts(outNit(w)).size());
    click(w->InPutList, group(w, 2)->Item(0)->Item(1));
    plat::TTreeNode* first = list->ServiceList->Items.GetFirstNode();
    ASSERT_NE(first, nullptr);
    click(list->ServiceList, first);
    EXPECT_EQ(list->ServiceTypeCombo->Text(), "19=advanced codec HD digital television service ");
    click(w->InPutList, group(w, 2)->Item(0)->Item(0));
    EXPECT_EQ(w->NitPages->Cable->FrequencyEdit->Text(), "0474.0000");

    // Deleted whole, the output is sent as FF F0 00 and stuffing.
    pick(w, outNit(w), "N3");
    EXPECT_EQ(outNit(w)->Count(), 0);
    device.clearReceived();
    QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
    ASSERT_TRUE(settleWindow(w));
    ASSERT_EQ(setNits().size(), 1);
    EXPECT_EQ(payloadOf(setNits()[0]), QByteArray::fromHex("FFF000") + QByteArray(1021, char(0xFF)));
    // Read back, that block is no NIT: the node stays empty, nothing is said.
    pick(w, outNit(w), "N1");
    {
        ScriptedDialogs none;
        QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
        ASSERT_TRUE(settleWindow(w));
    }
    EXPECT_EQ(outNit(w)->Count(), 0);
    EXPECT_TRUE(outNit(w)->Expanded());

    // A new NIT takes the network id the parameter page shows.
    w->PageControl1->SetActivePage(w->TabSheets[0]);
    fixtures::TypeInto(w->Edit2, "1a");
    ASSERT_EQ(w->Edit2->Text(), "001A");
    w->PageControl1->SetActivePage(w->TabSheets[1]);
    pick(w, outNit(w), "N1");
    EXPECT_EQ(outNit(w)->Item(0)->Text(), "Network_id:001A");
}

TEST_F(ScramblerNit, AnInputNitIsCopiedToTheOutputAfterTheQuestion) {
    TForm_JRJ* w = openNit();
    // A NIT of this window's making, reported on input 1.
    pick(w, outNit(w), "N1");
    pick(w, group(w, 1), "Add2");
    pick(w, group(w, 2), "AddTSA1");
    pick(w, group(w, 2), "AddTSA1");
    pick(w, group(w, 2)->Item(1), "AddSatelliteDeliverySystemDescriptor1");
    {
        ScriptedDialogs none;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(settleWindow(w));
    }
    fake.with([](FakeScrambler::State& s) {
        s.nits[0] = s.nits[2];
        s.nits[2].clear();
    });
    QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
    ASSERT_TRUE(settleWindow(w));
    plat::TTreeNode* in1 = w->NitNodeOf(0x10);
    const QStringList read = {"Network_id:0002", "Network_Descriptors", "  40:Network_Name_Descriptor",
                              "Transport_Stream_Descriptors", "  transport_stream_id:1", "  transport_stream_id:2",
                              "    43:Satellite_Delivery_System_Descriptor"};
    EXPECT_EQ(SubtreeTexts(in1), read);
    EXPECT_EQ(outNit(w)->Count(), 0);
    // An input's NIT is shown as read: its whole only is taken over.
    EXPECT_EQ(popupOn(w, in1), QStringList{"N2"});
    EXPECT_EQ(popupOn(w, in1->Item(2)), QStringList{});
    EXPECT_EQ(popupOn(w, in1->Item(2)->Item(1)), QStringList{});

    // The satellite page shows the default descriptor, west_east_flag by the standard.
    click(w->InPutList, in1->Item(2)->Item(1)->Item(0));
    ASSERT_EQ(w->PageControl3->ActivePage(), w->NitPages->Satellite);
    EXPECT_EQ(w->NitPages->Satellite->FrequencyEdit->Text(), "000.80000");
    EXPECT_EQ(w->NitPages->Satellite->WestEastCombo->Text(), "0=Western");

    {
        ScriptedDialogs boxes;
        boxes.answer(plat::MsgResult::No);
        pick(w, in1, "N2");
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.last().text, "Reuse this NIT will delete reuse NI whether reuse?");
        EXPECT_EQ(boxes.last().buttons, plat::MsgButtons::YesNo);
        EXPECT_EQ(outNit(w)->Count(), 0);
    }
    {
        ScriptedDialogs boxes;
        boxes.answer(plat::MsgResult::Yes);
        pick(w, in1, "N2");
        EXPECT_EQ(boxes.count(), 1u);
    }
    EXPECT_EQ(SubtreeTexts(outNit(w)), read);
    // Input programs are still multiplexed from the same item.
    EXPECT_EQ(pmt(w, 0x10)->Item(0)->ImageIndex(), 5);

    // The copy is the output's own: deleting a stream there leaves the input's.
    pick(w, group(w, 2)->Item(0), "N3");
    EXPECT_EQ(SubtreeTexts(in1), read);
    // The next free id fills the gap.
    pick(w, group(w, 2), "AddTSA1");
    EXPECT_EQ(group(w, 2)->Item(1)->Text(), "transport_stream_id:1");

    const auto nit = writtenNit(w);
    ASSERT_TRUE(nit.has_value());
    // The read left the version of that NIT (1); the write raised it.
    EXPECT_EQ(nit->version, 2);
    ASSERT_EQ(nit->streams.size(), 2u);
    EXPECT_EQ(nit->streams[0].tsId, 2);
    EXPECT_EQ(nit->streams[1].tsId, 1);
}

// The NIT's payload (the section and its packets' stuffing) takes at most
// 1024 bytes: five packets go, six are refused with "NITLENGTH" alone, also
// when the section itself is shorter. A refused NIT is left out alone: the
// rest of the write goes in its order.
TEST_F(ScramblerNit, ANitPastTheBlockIsLeftOutAndTheRestIsWritten) {
    struct Row {
        std::vector<int> privateBytes;
        int sectionBytes; // 0: refused
    };
    // Header, loops and CRC take 16 bytes; each descriptor 2 and its data.
    const Row rows[] = {
        {{255, 255, 255}, 787},       // five packets
        {{255, 255, 255, 211}, 0},    // six packets, the section 1000 bytes
        {{255, 255, 255, 255, 54}, 0}, // a section past 1024 bytes
    };
    TForm_JRJ* w = openNit();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.privateBytes.size());
        if (outNit(w)->HasChildren())
            pick(w, outNit(w), "N3");
        pick(w, outNit(w), "N1");
        for (int n : r.privateBytes)
            addPrivate(w, n);
        const int version = w->NitVersion;
        device.clearReceived();
        ScriptedDialogs boxes;
        // What the write had queued when the box came up.
        int queuedAtBox = -1;
        boxes.service().onShown = [&](const ScriptedDialogs::Shown&) { queuedAtBox = w->OutstandingCount; };
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(settleWindow(w));
        EXPECT_EQ(w->NitVersion, version + 1);
        if (r.sectionBytes == 0) {
            ASSERT_EQ(boxes.count(), 1u);
            EXPECT_EQ(boxes.last().text, "The NIT information should not be more than 1024 bytes!");
            EXPECT_EQ(boxes.last().icon, plat::MsgIcon::Information);
            EXPECT_TRUE(setNits().isEmpty());
            // The associations, the programs and the end of the write still went.
            const QStringList sent = wire();
            // The NIT is built after the key period, parameters, AC list, CA
            // sets and the eight association blocks were queued.
            const QStringList sets = sent.filter(QRegularExpression("^0101"));
            const qsizetype start = sets.indexOf("010100060AFF00020010");
            ASSERT_GE(start, 0);
            EXPECT_EQ(queuedAtBox, int(start));
            EXPECT_TRUE(sets.mid(0, start).filter(QRegularExpression("^010101F20AFF01EE000A")).size() == 8);
            EXPECT_EQ(sent.filter(QRegularExpression("^010101F20AFF01EE000A")).size(), 8);
            EXPECT_TRUE(sent.contains("010100060AFF00020010"));
            EXPECT_EQ(sent.last(), "010100060AFF0002000E");
            EXPECT_EQ(logTexts().last(), "Save Success!");
        } else {
            EXPECT_EQ(boxes.count(), 0u);
            ASSERT_EQ(setNits().size(), 1);
            const QByteArray payload = payloadOf(setNits()[0]);
            const std::vector<uint8_t> section = sectionOf(payload);
            EXPECT_EQ(int(section.size()), r.sectionBytes);
            const auto nit = fixtures::DecodeNit({section});
            ASSERT_TRUE(nit.has_value());
            EXPECT_EQ(nit->descriptors.size(), r.privateBytes.size());
            const int stuffedTo = 183 + 4 * 184;
            EXPECT_EQ(payload.mid(r.sectionBytes, stuffedTo - r.sectionBytes),
                      QByteArray(stuffedTo - r.sectionBytes, char(0xFF)));
            EXPECT_EQ(payload.mid(stuffedTo), QByteArray(1024 - stuffedTo, '\0'));
        }
    }
}

TEST_F(ScramblerNit, ThePagesCheckWhatIsTypedAndKeepTheRecordOtherwise) {
    TForm_JRJ* w = openNit();
    pick(w, outNit(w), "N1");
    pick(w, group(w, 1), "Add1");
    pick(w, group(w, 2), "AddTSA1");
    pick(w, group(w, 2), "AddTSA1");
    plat::TTreeNode* ts2 = group(w, 2)->Item(1);
    pick(w, ts2, "AddCabledeliverysystemdescriptor1");
    pick(w, group(w, 2)->Item(0), "AddSatelliteDeliverySystemDescriptorS1");
    pick(w, ts2, "AddServicelistdescriptor1");
    psi::TNitDescriptorPages& p = *w->NitPages;
    const auto descriptor = [](plat::TTreeNode* node) {
        const auto* d = static_cast<const TDescriptorInfo*>(node->Data());
        return hd::BytesToHex(QByteArray(reinterpret_cast<const char*>(d->payload), d->descriptor_length)) +
               "/" + hd::ToHex(d->descriptor_tag, 2);
    };
    const auto tsId = [](plat::TTreeNode* node) {
        return QString::number(PsiGet16(static_cast<const TTsInfo*>(node->Data())->transport_stream_id)) + " " +
               node->Text();
    };
    struct Row {
        std::function<plat::TTreeNode*()> node;
        plat::TEdit* edit;
        const char* typed;
        const char* box; // "" none
        const char* shown;
        std::function<QString()> stored;
        const char* expected;
    };
    plat::TTreeNode* user = group(w, 1)->Item(0);
    plat::TTreeNode* cable = ts2->Item(0);
    plat::TTreeNode* terrestrial = group(w, 2)->Item(0)->Item(0);
    const Row rows[] = {
        {[&] { return ts2; }, p.TsId->TsIdEdit, "1", "Repeat,please set other value !", "2",
         [&] { return tsId(ts2); }, "2 transport_stream_id:2"},
        {[&] { return ts2; }, p.TsId->TsIdEdit, "70000", "Please enter the correct integer !", "70000",
         [&] { return tsId(ts2); }, "2 transport_stream_id:2"},
        {[&] { return ts2; }, p.TsId->TsIdEdit, "007", "", "007", [&] { return tsId(ts2); },
         "7 transport_stream_id:007"},
        {[&] { return user; }, p.User->DataEdit, "ABC", "", "0ABC", [&] { return descriptor(user); }, "0ABC/FE"},
        {[&] { return user; }, p.User->DataEdit, "1", "", "01", [&] { return descriptor(user); }, "01/FE"},
        {[&] { return user; }, p.User->TagEdit, "8a", "", "8A", [&] { return descriptor(user); }, "01/8A"},
        // Only the letters G to Z are refused by these keys: "-", "." and
        // blanks reach the fields' checks (the "A" before them was stored).
        {[&] { return user; }, p.User->DataEdit, "A-B", "Please enter the correct Pid!", "A-B",
         [&] { return descriptor(user); }, "0A/8A"},
        {[&] { return ts2; }, p.TsId->TsIdEdit, "2-", "Please enter the correct integer !", "2-",
         [&] { return tsId(ts2); }, "7 transport_stream_id:007"},
        {[&] { return ts2; }, p.TsId->OriginalNetworkIdEdit, "1.2", "Please enter the correct Pid!", "0000",
         [&] { return tsId(ts2); }, "7 transport_stream_id:007"},
        // The "$" form the integer check takes is the same number: $1 is the
        // sibling's id, $10 is stored as 16 and the node reads as typed.
        {[&] { return ts2; }, p.TsId->TsIdEdit, "$1", "Repeat,please set other value !", "7",
         [&] { return tsId(ts2); }, "7 transport_stream_id:007"},
        {[&] { return ts2; }, p.TsId->TsIdEdit, "$10", "", "$10", [&] { return tsId(ts2); },
         "16 transport_stream_id:$10"},
        {[&] { return cable; }, p.Cable->FrequencyEdit, "10000", "please input correct value !", "0800.0000",
         [&] { return descriptor(cable).left(8); }, "08000000"},
        {[&] { return cable; }, p.Cable->FrequencyEdit, "800", "", "800", [&] { return descriptor(cable).left(8); },
         "08000000"},
        {[&] { return terrestrial; }, p.Terrestrial->CentreFrequencyEdit, "4294967296",
         "please input correct value !", "500", [&] { return descriptor(terrestrial).left(8); }, "000001F4"},
        {[&] { return terrestrial; }, p.Terrestrial->CentreFrequencyEdit, "0", "please input correct value !", "500",
         [&] { return descriptor(terrestrial).left(8); }, "000001F4"},
        {[&] { return terrestrial; }, p.Terrestrial->CentreFrequencyEdit, "1", "", "1",
         [&] { return descriptor(terrestrial).left(8); }, "00000001"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        // A refused id stays typed: leaving it for the next row is refused again.
        ScriptedDialogs boxes;
        click(w->InPutList, r.node());
        boxes.clear();
        fixtures::TypeInto(r.edit, r.typed);
        // The private bytes are checked at every change too: one text, maybe shown more than once.
        QStringList texts = boxes.texts();
        texts.removeDuplicates();
        if (*r.box)
            EXPECT_EQ(texts, QStringList{QString::fromUtf8(r.box)});
        else
            EXPECT_EQ(boxes.count(), 0u);
        EXPECT_EQ(r.edit->Text(), r.shown);
        EXPECT_EQ(r.stored(), r.expected);
    }

    // A refused number gets its stored value back alone: the page's other
    // numbers stay as typed.
    {
        click(w->InPutList, cable);
        fixtures::TypeInto(p.Cable->FrequencyEdit, "474");
        ScriptedDialogs boxes;
        fixtures::TypeInto(p.Cable->SymbolRateEdit, "1000");
        EXPECT_EQ(boxes.texts(), QStringList{"please input correct value !"});
        EXPECT_EQ(p.Cable->FrequencyEdit->Text(), "474");
        EXPECT_EQ(p.Cable->SymbolRateEdit->Text(), "006.8750");
        EXPECT_EQ(descriptor(cable).left(8), "04740000");
    }
    // A service id in the "$" form is its value; the line is then deleted.
    click(w->InPutList, ts2->Item(1));
    psi::TServiceListPage* list = p.ServiceList;
    {
        ScriptedDialogs none;
        fixtures::TypeInto(list->ServiceIdEdit, "$10", list->AddButton);
        QTest::mouseClick(list->AddButton, Qt::LeftButton);
        EXPECT_EQ(none.count(), 0u);
        ASSERT_EQ(list->Lines().size(), 1);
        EXPECT_TRUE(list->Lines()[0].startsWith("00016--->")) << list->Lines()[0].toStdString();
        EXPECT_EQ(descriptor(ts2->Item(1)).left(4), "0010");
        click(list->ServiceList, list->ServiceList->Items.GetFirstNode());
        QTest::mouseClick(list->DelButton, Qt::LeftButton);
        ASSERT_TRUE(list->Lines().isEmpty());
    }
    // A service list holds 85 services: the 86th is refused and the list stays.
    for (int id = 1; id <= 85; ++id) {
        fixtures::TypeInto(list->ServiceIdEdit, QString::number(id), list->AddButton);
        QTest::mouseClick(list->AddButton, Qt::LeftButton);
    }
    EXPECT_EQ(static_cast<const TDescriptorInfo*>(ts2->Item(1)->Data())->descriptor_length, 255);
    ScriptedDialogs boxes;
    fixtures::TypeInto(list->ServiceIdEdit, "86", list->AddButton);
    QTest::mouseClick(list->AddButton, Qt::LeftButton);
    EXPECT_EQ(boxes.texts(), QStringList{"please input correct value !"});
    EXPECT_EQ(list->Lines().size(), 85);
    EXPECT_EQ(static_cast<const TDescriptorInfo*>(ts2->Item(1)->Data())->descriptor_length, 255);
}

// Delete takes the selected service out and selects the first one left,
// whose id and type the fields then show.
TEST_F(ScramblerNit, DeletingAServiceSelectsTheFirstLeft) {
    TForm_JRJ* w = openNit();
    pick(w, outNit(w), "N1");
    pick(w, group(w, 2), "AddTSA1");
    plat::TTreeNode* ts = group(w, 2)->Item(0);
    pick(w, ts, "AddServicelistdescriptor1");
    plat::TTreeNode* node = ts->Item(0);
    click(w->InPutList, node);
    psi::TServiceListPage* list = w->NitPages->ServiceList;
    const struct {
        const char* id;
        int type;
    } services[] = {{"12", 0}, {"34", 1}, {"56", 2}};
    for (const auto& s : services) {
        list->ServiceTypeCombo->SetItemIndex(s.type);
        fixtures::TypeInto(list->ServiceIdEdit, s.id, list->AddButton);
        QTest::mouseClick(list->AddButton, Qt::LeftButton);
    }
    ASSERT_EQ(list->ServiceList->Items.Count(), 3);
    const QString firstType = list->ServiceTypeCombo->Items[0];
    list->ServiceList->SetSelected(list->ServiceList->Items[1]);
    QTest::mouseClick(list->DelButton, Qt::LeftButton);
    ASSERT_EQ(list->ServiceList->Items.Count(), 2);
    EXPECT_EQ(list->ServiceList->Selected(), list->ServiceList->Items.GetFirstNode());
    EXPECT_EQ(list->ServiceIdEdit->Text(), "12");
    EXPECT_EQ(list->ServiceTypeCombo->Text(), firstType);
    const auto* d = static_cast<const TDescriptorInfo*>(node->Data());
    const QString payload =
        hd::BytesToHex(QByteArray(reinterpret_cast<const char*>(d->payload), d->descriptor_length));
    EXPECT_EQ(payload.left(4) + payload.mid(6, 4), "000C0038");
    EXPECT_EQ(d->descriptor_length, 6);
}

// Private data goes into its descriptor with every change: "保存配置" on
// the toolbar takes no focus from the field, and the write carries what
// was typed.
TEST_F(ScramblerNit, PrivateDataTypedIsSentWithoutLeavingTheField) {
    TForm_JRJ* w = openNit();
    pick(w, outNit(w), "N1");
    pick(w, group(w, 1), "Add1");
    plat::TTreeNode* user = group(w, 1)->Item(0);
    plat::TEdit* edit = w->NitPages->User->DataEdit;
    const struct {
        const char* typed;
        std::vector<uint8_t> sent;
    } rows[] = {
        {"ABC", {0x0A, 0xBC}},
        {"1", {0x01}},
        {"00FF11", {0x00, 0xFF, 0x11}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.typed);
        click(w->InPutList, user);
        ASSERT_EQ(w->PageControl3->ActivePage(), w->NitPages->User);
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QString::fromLatin1(r.typed));
        // Typing keeps the text as typed.
        EXPECT_EQ(edit->Text(), QString::fromLatin1(r.typed));
        const auto nit = writtenNit(w);
        ASSERT_TRUE(nit.has_value());
        ASSERT_EQ(nit->descriptors.size(), 1u);
        EXPECT_EQ(nit->descriptors[0].tag, 0xFE);
        EXPECT_EQ(nit->descriptors[0].data, r.sent);
    }
    // Enter shows the text as stored.
    click(w->InPutList, user);
    fixtures::TypeInto(edit, "ABC");
    EXPECT_EQ(edit->Text(), "0ABC");
}

TEST_F(ScramblerNit, TheVersionReadIsRaisedByEachBuildAndWrapsAfterThirtyOne) {
    TForm_JRJ* w = openNit();
    pick(w, outNit(w), "N1");
    {
        ScriptedDialogs none;
        QTest::mouseClick(form->ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(settleWindow(w));
    }
    // The device's output NIT at version 31 (its CRC made again).
    fake.with([](FakeScrambler::State& s) {
        QByteArray& area = s.nits[2];
        const int n = (((uint8_t(area[1]) & 0x0F) << 8) | uint8_t(area[2])) + 3;
        area[5] = char((uint8_t(area[5]) & 0xC1) | (31 << 1));
        const uint32_t crc = hd::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(area.constData()), std::size_t(n - 4));
        for (int i = 0; i < 4; ++i)
            area[n - 4 + i] = char(crc >> (24 - 8 * i));
    });
    QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
    ASSERT_TRUE(settleWindow(w));
    EXPECT_EQ(w->NitVersion, 31);
    const auto nit = writtenNit(w);
    ASSERT_TRUE(nit.has_value());
    EXPECT_EQ(nit->version, 0);
    EXPECT_EQ(w->NitVersion, 0);
}
