/*
 * Exercises the lookup, delete and edit operations on a device's NIT values, which are kept as
 * text in the settings file. A backslash closes a section; inside it, commas close the slots of a
 * list and bars close the entries of the logical channel and network descriptor values. The tests
 * put raw text under a key, call an operation through nit(), and check the returned position or
 * text, or the value stored afterwards. Operations find their device through the tree's selection,
 * so a device must be selected before the call. Slots, entries and sections are numbered from 1.
 */
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/nit/NitEditors.h"
#include "hubdesk/nit/NitKeys.h"
#include "hubdesk/nit/NitValues.h"
#include "tests/hubdesk/MainWindowFixture.h"

namespace {

// A comma closes a slot, so 40 commas are 40 empty slots. The service-list and private descriptor
// lists can hold 80 slots a section, hence the second constant.
const QString c40 = QString(40, ',');
const QString c80 = QString(80, ',');
// Four characters once the escapes are read: the first closes section 1, the other three are empty
// sections 2 to 4.
const QString bs4 = QStringLiteral("\\\\\\\\");

// Section 1 of a list from its slot texts, filled up to slotCount slots,
// then three empty sections.
QString list1(const QStringList& taken, int slotCount = 40) {
    QStringList all = taken;
    // Pads only; a longer list would not be cut.
    while (all.size() < slotCount)
        all << QString();
    return nitvalues::JoinSlots(all) + bs4;
}

class NitOperationsTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // Two devices of one kind, so that a later test can tell the selected device's values from
        // its neighbour's.
        writeTree({"F1", "\tQAM Modulator(4in1)", "\t\tDev", "\t\tOther"});
        open();
        select("Dev");
    }
    NitEditors& nit() const { return frm->parts.nit(); }
};

TEST_F(NitOperationsTest, FreeDescriptorSlots) {
    EXPECT_EQ(nit().NextServiceListSlot(), 1); // no key at all
    set("Dev", "service_list_ts_id", list1({"1", "", "3"}, 80));
    EXPECT_EQ(nit().NextServiceListSlot(), 2);
    set("Dev", "service_list_ts_id", QString("9,").repeated(40) + bs4);
    EXPECT_EQ(nit().NextServiceListSlot(), 41); // beyond the 40 slots the empty form made
    set("Dev", "service_list_ts_id", QString("9,").repeated(80) + bs4);
    // 1000 stands for no free slot once all 80 are taken.
    EXPECT_EQ(nit().NextServiceListSlot(), 1000);
    set("Dev", "private_des_ts_id", c40 + "\\" + QString("9,").repeated(3) + "\\\\\\");
    EXPECT_EQ(nit().NextPrivateDesSlot(), 1);
    // Section 2 has three filled slots and no empty one, so the next number is 4; section 1, all
    // empty, gives 1 above.
    EXPECT_EQ(nit().NextPrivateDesSlotInSection(2), 4);
}

TEST_F(NitOperationsTest, PositionsCountsAndSlotFinders) {
    set("Dev", "qam_ts_id", list1({"3", "12", "7"}));
    set("Dev", "qpsk_ts_id", list1({"5"}));
    set("Dev", "cofdm_ts_id", c40 + "\\" + list1({"8"}));
    struct Case {
        // Kinds 1, 2 and 5 search qam_ts_id, qpsk_ts_id and cofdm_ts_id; 3, 4 and 6 ignore the id
        // and count the filled slots of those same lists. Ids are compared as text, so "012" does
        // not match "12". 100 means not found or an unknown kind, and 5 with "8" gives it because
        // that id is in section 2.
        int kind;
        const char* tsId;
        int expected;
    } cases[] = {
        {1, "12", 2}, {1, "012", 100}, {1, "99", 100}, {3, "x", 3}, {2, "5", 1},
        {4, "", 1},   {5, "8", 100},   {6, "", 0},     {9, "3", 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nit().FindTsIdPosition(c.kind, c.tsId), c.expected) << c.kind << " " << c.tsId;
    EXPECT_EQ(nit().FindTsIdPositionInSection(5, "8", 2), 1);
    EXPECT_EQ(nit().FindTsIdPositionInSection(6, "", 2), 1);

    // An empty list: 0 for the input position, 100 for the finder.
    EXPECT_EQ(nit().InputTsIdPosition(1, 1, "4"), 0);
    EXPECT_EQ(nit().FindInputTsIdPosition(1, 1, "4"), 100);
    set("Dev", "in_qam_ts_id", (QStringLiteral("4,6,") + QString(38, ',') + "\\").repeated(2));
    set("Dev", "in_qpsk_ts_id", "9,\\");
    EXPECT_EQ(nit().InputTsIdPosition(1, 2, "5"), 100);
    EXPECT_EQ(nit().FindInputTsIdPosition(2, 1, "5"), 100);
    // Arguments here are kind, then section: cable, section 2, where "6" is in slot 2.
    EXPECT_EQ(nit().InputTsIdPosition(1, 2, "6"), 2);
    EXPECT_EQ(nit().InputTsIdPosition(2, 2, "9"), 0); // no satellite entry in section 2
    // The finder takes section first, then kind: section 1, satellite, where "9" is in slot 1.
    // Swapping the two numbers still compiles but reads another list.
    EXPECT_EQ(nit().FindInputTsIdPosition(1, 2, "9"), 1);
    EXPECT_EQ(nit().FindInputTsIdPosition(1, 3, ""), 2);
    EXPECT_EQ(nit().FindInputTsIdPosition(1, 7, ""), 1); // any other kind: satellite count
    EXPECT_EQ(nit().FindInputTsIdPositionInSection(1, "6", 2), 2);

    // Descriptor-slot finders: 0 without slots, 1000 when no slot matches.
    set("Dev", "service_list_ts_id", "\\\\\\\\");
    EXPECT_EQ(nit().FindTsDescriptorSlot(1, "3"), 0);
    set("Dev", "service_list_ts_id", c80 + bs4);
    EXPECT_EQ(nit().FindTsDescriptorSlot(1, "3"), 1000);
    set("Dev", "private_des_ts_id", list1({"", "", "7"}, 80));
    // Kind 2 searches the private descriptor ids, kind 1 the service-list ids.
    EXPECT_EQ(nit().FindTsDescriptorSlot(2, "7"), 3);
    EXPECT_EQ(nit().FindTsDescriptorSlotInSection(2, "7", 2), 0);
    set("Dev", "in_private_des_ts_id", "\\" + list1({"5", "7"}));
    EXPECT_EQ(nit().FindInputTsDescriptorSlotInSection(2, "7", 2), 2);
}

TEST_F(NitOperationsTest, DescriptorSlotOfAStreamIsFoundBehindAFreedSlot) {
    set("Dev", "service_list_ts_id", list1({"1", "2"}, 80));
    set("Dev", "service_list_net_id", list1({"0001", "0001"}, 80));
    set("Dev", "service_list", list1({"65.3.00-01-01-.", "65.3.00-02-01-."}, 80));
    // Freeing a slot empties its two ids and leaves the descriptor text, so later slots keep their
    // numbers.
    EXPECT_TRUE(nit().ClearServiceListSlotIds(1, 1));
    EXPECT_EQ(value("Dev", "service_list_ts_id"), list1({"", "2"}, 80));
    EXPECT_EQ(value("Dev", "service_list_net_id"), list1({"", "0001"}, 80));
    EXPECT_EQ(value("Dev", "service_list"), list1({"65.3.00-01-01-.", "65.3.00-02-01-."}, 80));

    // The search must pass the empty slot 1 and go on; stopping there would lose stream 2.
    EXPECT_EQ(nit().TsDescriptorSlotOrCount(1, "2"), 2);
    EXPECT_EQ(nit().TsDescriptorSlotOrCount(1, "1"), 100);
    EXPECT_EQ(nit().TsDescriptorSlotOrCount(1, ""), 100); // a free slot is no stream
    // Kinds 3 and 4 count slots that have an id: of the two service lists, one is left.
    EXPECT_EQ(nit().TsDescriptorSlotOrCount(3, ""), 1);
    EXPECT_EQ(nit().MaxTsId(), 2);
    EXPECT_EQ(nit().NextServiceListSlot(), 1);

    set("Dev", "private_des_ts_id", "\\" + list1({"", "", "4"}, 80));
    EXPECT_EQ(nit().TsDescriptorSlotOrCountInSection(2, "4", 2), 3);
    EXPECT_EQ(nit().TsDescriptorSlotOrCountInSection(4, "", 2), 1);
    EXPECT_EQ(nit().MaxTsIdInSection(2), 4);
}

TEST_F(NitOperationsTest, MaxTsIdComparesNumbersAndStopsOnANonDecimalId) {
    EXPECT_EQ(nit().MaxTsId(), 0);
    set("Dev", "qam_ts_id", list1({"3"}));
    set("Dev", "cofdm_ts_id", list1({"12"}));
    set("Dev", "qpsk_ts_id", list1({"9"}));
    // As text "9" would beat "12"; compared as numbers, 12 wins.
    EXPECT_EQ(nit().MaxTsId(), 12);
    EXPECT_EQ(nit().MaxTsIdInSection(2), 0);

    set("Dev", "private_des_ts_id", list1({"1a"}));
    // One bad id makes the whole call throw, even though 12 was readable in another list.
    EXPECT_THROW(nit().MaxTsId(), nitvalues::EConvertError);
    // Through the window's event guard: dropped, nothing written.
    const QByteArray before = readBytes(settingsPath());
    frm->text.Guarded([&] { nit().MaxTsId(); });
    EXPECT_EQ(readBytes(settingsPath()), before);
}

TEST_F(NitOperationsTest, DeletingADeliveryEntryMovesTheLaterOnesUpInEveryList) {
    set("Dev", "qam_ts_id", list1({"1", "2", "3"}));
    set("Dev", "qam_net_id", list1({"0001", "0002", "0003"}));
    set("Dev", "qam_rf", list1({"211.125", "219", "227"}));
    set("Dev", "qam_symbol_rate", list1({"6.875", "6.9", "6.875"}));
    set("Dev", "qam_parameter", list1({"QAM64", "QAM128", "QAM256"}));
    set("Dev", "qam_FEC_outer", list1({"RS(204/188)", "Undefined", "Not FEC_outer"}));
    set("Dev", "qam_FEC_inner", list1({"Not FEC_inner", "1/2", "3/4"}));
    set("Dev", "qam_ts_private_des", "keep");
    // Kind 1, slot 2. Seven parallel lists describe one stream by slot number, so all must shift
    // together; the old slot 3 becomes slot 2 and an empty slot is added at the end.
    EXPECT_TRUE(nit().DeleteDeliveryTsEntry(1, 2));
    expectValues({
        {"Dev", "qam_ts_id", list1({"1", "3"})},
        {"Dev", "qam_net_id", list1({"0001", "0003"})},
        {"Dev", "qam_rf", list1({"211.125", "227"})},
        {"Dev", "qam_symbol_rate", list1({"6.875", "6.875"})},
        {"Dev", "qam_parameter", list1({"QAM64", "QAM256"})},
        {"Dev", "qam_FEC_outer", list1({"RS(204/188)", "Not FEC_outer"})},
        {"Dev", "qam_FEC_inner", list1({"Not FEC_inner", "3/4"})},
        {"Dev", "qam_ts_private_des", "keep"},
    });
    EXPECT_EQ(nit().FindTsIdPosition(3, ""), 2);
    EXPECT_FALSE(nit().DeleteDeliveryTsEntry(1, 41));
    // Kind 3 is a count for the finders and names no list to delete from.
    EXPECT_FALSE(nit().DeleteDeliveryTsEntry(3, 1));

    // A full satellite section keeps 40 slots, the last one emptied.
    QStringList full;
    for (int i = 1; i <= 40; ++i)
        full << QString::number(i);
    set("Dev", "qpsk_ts_id", list1(full));
    EXPECT_TRUE(nit().DeleteDeliveryTsEntry(2, 1));
    // 39 ids remain, and list1 pads them back to 40 slots.
    EXPECT_EQ(value("Dev", "qpsk_ts_id"), list1(full.mid(1)));
    EXPECT_EQ(value("Dev", "qpsk_modulation"), c40 + bs4); // missing before: written empty
}

TEST_F(NitOperationsTest, DeletingInOneSectionLeavesTheOthersAsStored) {
    // Sections with too few slots, or no comma at all, show whether untouched sections are copied
    // as they are or normalised.
    const QString s1 = "1,2,", s2 = "5,,", s4 = "x";
    for (const QString& key : nitkeys::TerrestrialGroup())
        set("Dev", key, s1 + "\\" + s2 + "\\7,8,9,\\" + s4 + "\\");
    // Kind 5, slot 1, section 3: "7,8,9," becomes "8,9," and is filled up with 38 empty slots to
    // 40.
    EXPECT_TRUE(nit().DeleteDeliveryTsEntryInSection(5, 1, 3));
    for (const QString& key : nitkeys::TerrestrialGroup())
        EXPECT_EQ(value("Dev", key), s1 + "\\" + s2 + "\\8,9," + QString(38, ',') + "\\" + s4 + "\\")
            << key.toStdString();
}

TEST_F(NitOperationsTest, LogicalChannelEntries) {
    set("Dev", "net_lcn_des", "1,1,1,|2,1,2,|3,0,3,|\\9,1,9,|\\\\x\\");
    // Entry number first, then section. Number 0 and numbers past the last entry give an empty
    // text.
    EXPECT_EQ(nit().GetLcnEntry(2, 1), "2,1,2,");
    EXPECT_EQ(nit().GetLcnEntry(4, 1), "");
    EXPECT_EQ(nit().GetLcnEntry(0, 1), "");
    EXPECT_EQ(nit().GetLcnEntryFirstSection(3), "3,0,3,");
    EXPECT_EQ(nit().GetInputLcnEntry(1, 1), ""); // nothing writes the input list

    EXPECT_TRUE(nit().DeleteLcnEntryInSection(2, 1));
    EXPECT_EQ(value("Dev", "net_lcn_des"), "1,1,1,|3,0,3,|\\9,1,9,|\\\\x\\");
    // Section 2 loses its text but keeps its backslash; without it the x would slide from section
    // 4 to section 3.
    EXPECT_TRUE(nit().ClearLcnSection(2));
    EXPECT_EQ(value("Dev", "net_lcn_des"), "1,1,1,|3,0,3,|\\\\\\x\\");
    EXPECT_TRUE(nit().DeleteLcnEntryInSection(5, 1)); // beyond: removes nothing
    EXPECT_EQ(value("Dev", "net_lcn_des"), "1,1,1,|3,0,3,|\\\\\\x\\");
    // Unlike the form with a section, this leaves section 1 followed by three empty sections, so
    // the x of section 4 is not kept.
    EXPECT_TRUE(nit().DeleteLcnEntry(1));
    EXPECT_EQ(value("Dev", "net_lcn_des"), "3,0,3,|" + bs4);
}

TEST_F(NitOperationsTest, NetworkDescriptors) {
    const QString name = "64,7,64.65.66.61.75.6C.74.,|";
    set("Dev", "net_name", name + "\\" + name + "2,1,00.,|254,2,01.02.,|\\\\\\");
    EXPECT_EQ(nit().GetNetUserDescriptors(1), "");
    // The tag 64 entry is left out of the result, so user descriptor 1 is the second stored entry
    // here.
    EXPECT_EQ(nit().GetNetUserDescriptors(2), "2,1,00.,|254,2,01.02.,|");
    EXPECT_EQ(nit().GetNetUserDescriptorText(1, 1, 1), "");
    // Arguments are list (1 output, 2 input), section, user descriptor. The tag turns from decimal
    // 254 to hex FE and the points between bytes to hyphens.
    EXPECT_EQ(nit().GetNetUserDescriptorText(1, 2, 2), "FE,2,01-02,");
    EXPECT_EQ(nit().GetNetUserDescriptorText(2, 2, 1), "");

    EXPECT_TRUE(nit().SetNetworkUserDescriptor("3,1,AA.,", 2, 2));
    EXPECT_EQ(nit().GetNetUserDescriptors(2), "2,1,00.,|3,1,AA.,|");
    // An empty text removes the descriptor, and the following one takes its number.
    EXPECT_TRUE(nit().SetNetworkUserDescriptor("", 2, 1));
    EXPECT_EQ(value("Dev", "net_name"), name + "\\" + name + "3,1,AA.,|\\\\\\");
    EXPECT_TRUE(nit().SetNetworkUserDescriptor("", 2, 5)); // beyond: written back unchanged
    EXPECT_EQ(value("Dev", "net_name"), name + "\\" + name + "3,1,AA.,|\\\\\\");

    EXPECT_TRUE(nit().DeleteNetworkDescriptor(2, 1)); // counts network_name too
    EXPECT_EQ(value("Dev", "net_name"), name + "\\3,1,AA.,|\\\\\\");
    EXPECT_TRUE(nit().SetNetNameSection(4, name));
    EXPECT_EQ(value("Dev", "net_name"), name + "\\3,1,AA.,|\\\\" + name + "\\");
    // A backslash inside the text would split the section in two.
    EXPECT_FALSE(nit().SetNetNameSection(1, "a\\b"));

    set("Dev", "in_net_name", "x4,1,00.,|\\");
    EXPECT_THROW(nit().GetNetUserDescriptorText(2, 1, 1), nitvalues::EConvertError);
}

TEST_F(NitOperationsTest, TsPrivateDescriptorsOfASlot) {
    set("Dev", "private_des", list1({"", "254.1.00-.|5.2.41-42-.|"}, 80));
    // Section, slot, descriptor. Bars separate the descriptors inside one slot, since commas
    // already close the slots. Tag 5 comes back as two hex digits, "05".
    EXPECT_EQ(nit().GetTsPrivateDescriptor(1, 2, 2), "05,2,41-42,");
    EXPECT_EQ(nit().GetTsPrivateDescriptor(1, 2, 3), "");
    EXPECT_EQ(nit().GetTsPrivateDescriptor(1, 1, 1), "");
    EXPECT_TRUE(nit().SetTsPrivateDescriptor("7.1.01-.", 1, 2, 1));
    EXPECT_EQ(nit().GetTsPrivateDescriptor(1, 2, 1), "07,1,01,");
    EXPECT_TRUE(nit().SetTsPrivateDescriptor("", 1, 2, 2));
    EXPECT_EQ(value("Dev", "private_des"), list1({"", "7.1.01-.|"}, 80));
    EXPECT_FALSE(nit().SetTsPrivateDescriptor("x", 2, 2, 1)); // section 2 has no slot 2

    set("Dev", "in_private_des", "\\" + list1({"254.1.00-.|"}));
    EXPECT_EQ(nit().GetInputTsPrivateDescriptor(2, 1, 1), "FE,1,00,");

    // Without a stored value there is no slot 3 to fill, and the refusal must not create the key.
    EXPECT_FALSE(nit().SetServiceListSlot("65.3.00-01-01-.", 1, 3)); // no value yet
    EXPECT_EQ(value("Dev", "service_list", "missing"), "missing");
    set("Dev", "service_list", c80 + bs4);
    EXPECT_TRUE(nit().SetServiceListSlot("65.3.00-01-01-.", 1, 3));
    EXPECT_EQ(nitvalues::SectionSlot(value("Dev", "service_list"), 1, 3), "65.3.00-01-01-.");
    set("Dev", "private_des_ts_id", list1({"1"}, 80));
    set("Dev", "private_des_net_id", list1({"0001"}, 80));
    EXPECT_TRUE(nit().ClearPrivateDesSlotIds(1, 1));
    EXPECT_EQ(value("Dev", "private_des_ts_id"), c80 + bs4);
    EXPECT_EQ(value("Dev", "private_des_net_id"), c80 + bs4);
}

TEST_F(NitOperationsTest, TheSelectedDeviceAndNoOther) {
    set("Other", "qam_ts_id", list1({"4"}));
    EXPECT_EQ(nit().FindTsIdPosition(1, "4"), 100);
    select("Other");
    EXPECT_EQ(nit().FindTsIdPosition(1, "4"), 1);
    // With nothing selected, lookups give 0 and edits return false without touching the file.
    frm->tree.TreeView1->SetSelected(nullptr);
    const QByteArray before = readBytes(settingsPath());
    EXPECT_EQ(nit().MaxTsId(), 0);
    EXPECT_FALSE(nit().ClearLcnSection(1));
    EXPECT_FALSE(nit().DeleteDeliveryTsEntry(1, 1));
    EXPECT_EQ(readBytes(settingsPath()), before);
}

TEST_F(NitOperationsTest, NoValueGrowsPastWhatTheStoreReadsBack) {
    const QString big = QString(32760, 'a');
    set("Dev", "net_name", big + "\\\\\\\\");
    // 32760 characters and 4 backslashes make 32764; these 28 more would give 32792, past the
    // limit of 32767.
    EXPECT_FALSE(nit().SetNetNameSection(2, "64,7,64.65.66.61.75.6C.74.,|"));
    EXPECT_EQ(value("Dev", "net_name"), big + "\\\\\\\\");
    // Three characters reach exactly 32767, which is still accepted.
    EXPECT_TRUE(nit().SetNetNameSection(2, "ab|"));
    EXPECT_EQ(value("Dev", "net_name").size(), 32767);
}

} // namespace
