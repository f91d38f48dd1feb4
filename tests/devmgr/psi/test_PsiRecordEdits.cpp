// Record edits behind the PSI editors' menus: unlinking, appending, setting a
// descriptor from hex texts. Unlinked records come back to the caller, who
// frees them here.
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/psi/PsiRecordEdits.h"
#include "tests/sectora/PsiFixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace fixtures;

namespace {

// Writes the list as one string of hex tags, each followed by a blank, so a single comparison
// checks content, order and length. An empty list gives "".
std::string tags(const TDescriptorInfo* d) {
    std::string s;
    for (; d; d = d->next)
        s += hex(&d->descriptor_tag, 1) + " ";
    return s;
}

// The same for stream types; the descriptors inside the streams are not looked at.
std::string streamTypes(const TStreamInfo* s) {
    std::string out;
    for (; s; s = s->next)
        out += hex(&s->stream_type, 1) + " ";
    return out;
}

// A PMT with program descriptors 09 and FE, streams 02, 04, 06.
TPmtInfo* twoDescriptorsThreeStreams() {
    // The last argument of stream() is the next stream, so the list reads 02, 04, 06 from the
    // outside in. The caller frees the whole with FreePmt.
    return pmt(1, 0x101, descriptors({{0x09, {0x4A, 0x02, 0xE1, 0x00}}, {0xFE, {0}}}),
               stream(0x02, 0x101, nullptr, stream(0x04, 0x102, nullptr, stream(0x06, 0x103))));
}

} // namespace

// One index runs over both lists: 0 and 1 are the program descriptors, 2 to 4 the streams. Index 4
// is therefore stream 4 - 2 = 2, the last one.
TEST(PsiRecordEdits, DeletePmtItemCountsProgramDescriptorsThenStreams) {
    struct Case {
        int index;
        std::string descriptors, streams;
        bool descriptorTaken;
    };
    const Case cases[] = {
        {0, "FE ", "02 04 06 ", true},
        {1, "09 ", "02 04 06 ", true},
        {2, "09 FE ", "04 06 ", false},
        {4, "09 FE ", "02 04 ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Built anew for each case, because the delete changes the lists and would shift the next
        // index.
        TPmtInfo* p = twoDescriptorsThreeStreams();
        psi::TPmtItem item = psi::DeletePmtItem(p, c.index);
        EXPECT_EQ(tags(p->descriptors), c.descriptors);
        EXPECT_EQ(streamTypes(p->streams), c.streams);
        // Exactly one of the two pointers is set, depending on which list the index fell in.
        EXPECT_EQ(item.Descriptor != nullptr, c.descriptorTaken);
        EXPECT_EQ(item.Stream != nullptr, !c.descriptorTaken);
        // The record must be cut off from its old neighbours. If next still pointed into the PMT,
        // freeing the item would also free records that FreePmt frees later.
        if (item.Descriptor)
            EXPECT_EQ(item.Descriptor->next, nullptr);
        if (item.Stream)
            EXPECT_EQ(item.Stream->next, nullptr);
        // Called for both pointers although one is null, so the free functions have to accept an
        // empty list.
        FreeDescriptorList(item.Descriptor);
        FreeStreamList(item.Stream);
        FreePmt(p);
    }
}

TEST(PsiRecordEdits, AnIndexOutsideTheListChangesNothing) {
    TPmtInfo* p = twoDescriptorsThreeStreams();
    // Two descriptors and three streams give the indices 0 to 4, so 5 is the first one past the
    // end.
    for (int index : {-1, 5, 9})
        EXPECT_THROW(psi::DeletePmtItem(p, index), std::out_of_range);
    // The first stream has no descriptors, so even index 0 is out of range.
    EXPECT_THROW(psi::DeleteStreamDescriptor(p->streams, 0), std::out_of_range);
    EXPECT_EQ(tags(p->descriptors), "09 FE ");
    EXPECT_EQ(streamTypes(p->streams), "02 04 06 ");
    FreePmt(p);
}

TEST(PsiRecordEdits, UnlinksFromEveryKindOfList) {
    // A list with a single descriptor: deleting it must leave the head null.
    TServiceInfo* s = service(101, 0, 1, 4, 0, descriptors({{0x48, {1, 0, 0}}}));
    TDescriptorInfo* d = psi::DeleteServiceDescriptor(s, 0);
    EXPECT_EQ(d->descriptor_tag, 0x48);
    EXPECT_EQ(s->descriptors, nullptr);
    FreeDescriptorList(d);

    TNitInfo* n = nit(1, descriptors({{0x40, {'N'}}, {0xFE, {0}}}),
                      tsEntry(5, 1, descriptors({{0x44, {}}, {0x41, {}}}), tsEntry(6, 1)));
    // Takes the last record of the list; the next delete takes the first one, where the head has
    // to move.
    d = psi::DeleteNitDescriptor(n, 1);
    EXPECT_EQ(tags(n->descriptors), "40 ");
    FreeDescriptorList(d);
    d = psi::DeleteTsEntryDescriptor(n->transport_streams, 0);
    EXPECT_EQ(tags(n->transport_streams->descriptors), "41 ");
    FreeDescriptorList(d);
    // Entry 5 is unlinked as a whole and entry 6 becomes the head.
    TTsInfo* entry = psi::DeleteNitTsEntry(n, 0);
    EXPECT_EQ(PsiGet16(entry->transport_stream_id), 5);
    EXPECT_EQ(PsiGet16(n->transport_streams->transport_stream_id), 6);
    EXPECT_EQ(entry->next, nullptr);
    FreeStreamList(entry);
    FreeNit(n);
    FreeServiceList(s);
}

TEST(PsiRecordEdits, AppendsPrivateAndServiceDescriptors) {
    TPmtInfo* p = twoDescriptorsThreeStreams();
    // The result points at the record inside the PMT's list, so it is not freed here; FreePmt does
    // that. A second FE is added behind the first, not merged with it.
    const TDescriptorInfo* d = psi::AppendProgramPrivateDescriptor(p);
    EXPECT_EQ(tags(p->descriptors), "09 FE FE ");
    EXPECT_EQ(d->descriptor_length, 1);
    EXPECT_EQ(d->payload[0], 0);
    // The stream had no descriptors, so this append has to set the head.
    psi::AppendStreamPrivateDescriptor(p->streams);
    EXPECT_EQ(tags(p->streams->descriptors), "FE ");
    FreePmt(p);

    TServiceInfo* s = service(101, 0, 1, 4, 0);
    // 4A is not a tag this function adds: it returns null and leaves the list empty.
    EXPECT_EQ(psi::AddServiceDescriptor(s, 0x4A), nullptr);
    EXPECT_EQ(s->descriptors, nullptr);
    const TDescriptorInfo* named = psi::AddServiceDescriptor(s, 0x48);
    ASSERT_NE(named, nullptr);
    // Type 01, a provider of length 00, then a name of length 06 and its text.
    EXPECT_EQ(hex(named->payload, named->descriptor_length), "010006" + hex((const uint8_t*)"NoName", 6));
    QString name, provider;
    int type = 0;
    ASSERT_TRUE(psi::DecodeServiceDescriptor(named, name, provider, type));
    EXPECT_EQ(name, "NoName");
    EXPECT_EQ(type, 1);
    psi::AddServiceDescriptor(s, 0xFE);
    EXPECT_EQ(tags(s->descriptors), "48 FE ");
    FreeServiceList(s);
}

TEST(PsiRecordEdits, SetDescriptorFromHex) {
    struct Case {
        QString tag, payload;
        bool accepted;
        std::string tagAfter, payloadAfter;
    };
    // 510 digits, the 255 bytes that a descriptor holds at most.
    const QString longest = QString("AB").repeated(255);
    // The odd digit is dropped at the end here, while DescriptorPayloadValue puts a zero in front.
    // Dropping does not rescue a text that is too long: 511 digits are refused although 510 would
    // fit.
    const Case cases[] = {
        // The seventh digit is dropped.
        {"FE", "0102030", true, "FE", "010203"},
        {"4a", "", true, "4A", ""},
        {"48", longest, true, "48", hex(std::vector<uint8_t>(255, 0xAB).data(), 255)},
        // Refused: the descriptor keeps tag 09 and payload 0B00.
        {"FE", longest + "0", false, "09", "0B00"},
        {"FE", longest + "00", false, "09", "0B00"},
        {"FE", "01G2", false, "09", "0B00"},
        {"XY", "01", false, "09", "0B00"},
        {"1FF", "01", false, "09", "0B00"},
        {"", "01", false, "09", "0B00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag.toStdString() + " " + c.payload.left(12).toStdString());
        const uint8_t original[] = {0x0B, 0x00};
        TDescriptorInfo* d = NewDescriptor(0x09, 2, original);
        if (c.accepted)
            EXPECT_NO_THROW(psi::SetDescriptorFromHex(d, c.tag, c.payload));
        else
            EXPECT_THROW(psi::SetDescriptorFromHex(d, c.tag, c.payload), std::invalid_argument);
        // Checked after a refusal too. FE with 01G2 has a good tag and a bad payload, so both
        // texts must be checked before the tag is written.
        EXPECT_EQ(hex(&d->descriptor_tag, 1), c.tagAfter);
        EXPECT_EQ(hex(d->payload, d->descriptor_length), c.payloadAfter);
        FreeDescriptorList(d);
    }
}
