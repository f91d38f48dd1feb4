/*
 * Checks that deleting a stream's slot keeps three parallel lists aligned: stream ids, network ids
 * and descriptor texts. Each list is one string in which a comma ends a slot and a backslash ends
 * a section. The tests store such strings through the fixture, call the NIT part's delete methods
 * with a 1-based slot, and compare the stored strings exactly. The first argument picks the keys,
 * 1 for service_list and 2 for private_des. DeleteTsSlot works on section 1 and empties the rest,
 * while DeleteTsSlotInSection takes the section as its third argument and keeps the others.
 */
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/nit/NitEditors.h"
#include "tests/hubdesk/mux/MuxFixture.h"

namespace {

// A section of 80 slots: the given ones first, the rest free.
QString section80(const QStringList& used) {
    QString s;
    for (const QString& u : used)
        s += u + ',';
    // Entries must hold no comma, or the section would exceed 80 slots. {"1", "3"} gives "1,3,"
    // and 78 more commas.
    return s + QString(80 - int(used.size()), ',');
}
const QString kEmpty3 = QStringLiteral("\\\\\\");

class TsSlotDeletionTest : public MuxFixture {
protected:
    // `after` follows the backslash that ends section 1, so the default yields four terminated
    // sections, the last three empty.
    void putServiceLists(const QStringList& ts, const QStringList& net, const QStringList& des,
                         const QString& after = kEmpty3) const {
        put("service_list_ts_id", section80(ts) + '\\' + after);
        put("service_list_net_id", section80(net) + '\\' + after);
        put("service_list", section80(des) + '\\' + after);
    }
    void expectServiceLists(const QStringList& ts, const QStringList& net, const QStringList& des,
                            const QString& after = kEmpty3) const {
        EXPECT_EQ(get("service_list_ts_id"), section80(ts) + '\\' + after);
        EXPECT_EQ(get("service_list_net_id"), section80(net) + '\\' + after);
        EXPECT_EQ(get("service_list"), section80(des) + '\\' + after);
    }
};

TEST_F(TsSlotDeletionTest, DeletedStreamGoesAndTheOthersCloseUp) {
    putServiceLists({"1", "2", "3"}, {"0001", "0002", "0003"}, {"65.3.01-.|", "65.3.02-.|", "65.3.03-.|"});
    put("private_des", "keep");
    EXPECT_EQ(frm->parts.nit().DeleteTsSlot(1, 2), 0);
    expectServiceLists({"1", "3"}, {"0001", "0003"}, {"65.3.01-.|", "65.3.03-.|"});
    EXPECT_EQ(get("private_des"), "keep");

    // Streams 1 and 3 now fill slots 1 and 2. Deleting slot 1 moves stream 3 into it, so the same
    // call then removes that one too.
    EXPECT_EQ(frm->parts.nit().DeleteTsSlot(1, 1), 0);
    EXPECT_EQ(frm->parts.nit().DeleteTsSlot(1, 1), 0); // the only stream
    expectServiceLists({}, {}, {});
}

TEST_F(TsSlotDeletionTest, SlotOutsideTheSectionStillClosesUpAFreeSlot) {
    put("private_des_ts_id", section80({"1", "", "3"}) + "\\9,\\\\\\");
    put("private_des_net_id", section80({"0001", "", "0003"}) + "\\9,\\\\\\");
    put("private_des", section80({"FE.1.00-.|", "", "FE.1.03-.|"}) + "\\9,\\\\\\");
    // Slot 100 matches none of the 80, so no stream is removed, yet "1,,3," becomes "1,3,".
    EXPECT_EQ(frm->parts.nit().DeleteTsSlot(2, 100), 0);
    // Section 1 alone: the other three sections are written empty.
    EXPECT_EQ(get("private_des_ts_id"), section80({"1", "3"}) + "\\" + kEmpty3);
    EXPECT_EQ(get("private_des_net_id"), section80({"0001", "0003"}) + "\\" + kEmpty3);
    EXPECT_EQ(get("private_des"), section80({"FE.1.00-.|", "FE.1.03-.|"}) + "\\" + kEmpty3);
}

TEST_F(TsSlotDeletionTest, StreamWithoutDescriptorsKeepsItsIdsBesideIt) {
    // Slot 2's last descriptor was removed: its text is empty, its ids stay.
    putServiceLists({"1", "2", "3"}, {"0001", "0002", "0003"}, {"65.3.01-.|", "", "65.3.03-.|"});
    EXPECT_EQ(frm->parts.nit().DeleteTsSlot(1, 1), 0);
    expectServiceLists({"2", "3"}, {"0002", "0003"}, {"", "65.3.03-.|"});
    EXPECT_EQ(frm->parts.nit().DeleteTsSlot(1, 2), 0);
    // An empty text and a free slot look alike in service_list, both 80 bare commas here; the id
    // lists show that stream 2 is still there.
    expectServiceLists({"2"}, {"0002"}, {""});

    // A slot without a stream id is free: what the other lists hold there goes.
    putServiceLists({"", "2"}, {"0009", "0002"}, {"65.3.09-.|", "65.3.02-.|"});
    EXPECT_EQ(frm->parts.nit().DeleteTsSlot(1, 100), 0);
    expectServiceLists({"2"}, {"0002"}, {"65.3.02-.|"});
}

TEST_F(TsSlotDeletionTest, OneSectionOfFourLeavesTheOthersByteForByte) {
    // s4 is deliberately shorter than 80 slots, so padding or rewriting an untouched section would
    // show.
    const QString s1 = section80({"1"}), s2 = section80({"2", "22"}), s4 = QStringLiteral("x,");
    put("service_list_ts_id", s1 + '\\' + s2 + '\\' + section80({"3", "33", "333"}) + '\\' + s4 + '\\');
    put("service_list_net_id", s1 + '\\' + s2 + '\\' + section80({"0003", "0033", "0333"}) + '\\' + s4 + '\\');
    put("service_list", s1 + '\\' + s2 + '\\' + section80({"a|", "", "c|"}) + '\\' + s4 + '\\');
    EXPECT_EQ(frm->parts.nit().DeleteTsSlotInSection(1, 1, 3), 0);
    EXPECT_EQ(get("service_list_ts_id"), s1 + '\\' + s2 + '\\' + section80({"33", "333"}) + '\\' + s4 + '\\');
    EXPECT_EQ(get("service_list_net_id"), s1 + '\\' + s2 + '\\' + section80({"0033", "0333"}) + '\\' + s4 + '\\');
    EXPECT_EQ(get("service_list"), s1 + '\\' + s2 + '\\' + section80({"", "c|"}) + '\\' + s4 + '\\');

    // A value short of sections gets its four; no section past the fourth.
    put("private_des_ts_id", section80({"7"}) + '\\');
    // Slot 5 of the absent section 2 holds nothing to delete, but the section is still written out
    // as 80 free slots.
    EXPECT_EQ(frm->parts.nit().DeleteTsSlotInSection(2, 5, 2), 0);
    EXPECT_EQ(get("private_des_ts_id"), section80({"7"}) + '\\' + section80({}) + "\\\\\\");
    const QString before = get("private_des_ts_id");
    // Sections 5 and 0 are out of range: the call returns 0 as for a real deletion, so the result
    // does not tell whether anything changed.
    EXPECT_EQ(frm->parts.nit().DeleteTsSlotInSection(2, 1, 5), 0);
    EXPECT_EQ(frm->parts.nit().DeleteTsSlotInSection(2, 1, 0), 0);
    EXPECT_EQ(get("private_des_ts_id"), before);
}

} // namespace
