/*
 * Checks the layout of the table records and the functions that copy and free them. The tests
 * build linked records with the fixture helpers, copy them in full or only the first record or
 * header, and compare the text that dump makes of both sides. Comparing text covers nested lists
 * by value, while separate pointer checks show that a copy owns its blocks. Originals and copies
 * are therefore freed apart, in either order.
 */
#include "sectora/PsiRecords.h"

#include "tests/sectora/PsiFixtures.h"

#include <gtest/gtest.h>

#include <cstddef>

using namespace fixtures;

namespace {

// Field order and byte offsets of the narrow fields are part of the interface.
static_assert(offsetof(TDescriptorInfo, descriptor_length) == 1);
static_assert(offsetof(TPatInfo, pid) == 2);
static_assert(offsetof(TStreamInfo, elementary_pid) == 1);
static_assert(offsetof(TServiceInfo, free_ca_mode) == 5);
static_assert(offsetof(TCatInfo, private_length) == 4);
// Only the order is pinned here: pointers come before word, so its exact offset depends on the
// target.
static_assert(offsetof(TNitInfo, word) > offsetof(TNitInfo, transport_streams));

TEST(PsiRecords, DescriptorCopiesGetTheirOwnBlocks) {
    // 0 and 255 are the ends of the one-byte length field.
    for (int length : {0, 1, 255}) {
        Bytes payload(length);
        for (int i = 0; i < length; ++i) payload[i] = uint8_t(i ^ 0x5A);
        TDescriptorInfo* d = NewDescriptor(0x80, uint8_t(length), payload.data());
        TDescriptorInfo* c = CopyDescriptorList(d, false);
        ASSERT_NE(c, nullptr);
        EXPECT_NE(c->payload, d->payload) << length;
        // Even a descriptor of length 0 gets a block of its own, so payload is never null in a
        // copy.
        EXPECT_NE(c->payload, nullptr) << length;
        EXPECT_EQ(dump(c), dump(d)) << length;
        FreeDescriptorList(c);
        FreeDescriptorList(d);
        // The free call clears the caller's pointer as well as releasing the list.
        EXPECT_EQ(d, nullptr);
    }
}

TEST(PsiRecords, FirstOnlyCopiesOneRecordElseAllInOrder) {
    TPatInfo* list = patList({{1, 0x100}, {2, 0x200}, {3, 0x300}});
    TPatInfo* one = CopyPatList(list, true);
    EXPECT_EQ(dump(one), "1->256;");
    EXPECT_EQ(one->next, nullptr);
    TPatInfo* all = CopyPatList(list, false);
    EXPECT_EQ(dump(all), dump(list));
    FreePatList(one);
    FreePatList(all);
    FreePatList(list);

    TCatInfo* cats = catList({{1, 2}, {3, 4}}, {9, 8, 7});
    TCatInfo* firstCat = CopyCatList(cats, true);
    EXPECT_EQ(dump(firstCat), "1@2:090807;");
    TCatInfo* allCats = CopyCatList(cats, false);
    EXPECT_EQ(dump(allCats), dump(cats));
    EXPECT_NE(allCats->private_data, cats->private_data);
    FreeCatList(firstCat);
    FreeCatList(allCats);
    FreeCatList(cats);
    EXPECT_EQ(cats, nullptr);
}

TEST(PsiRecords, HeaderOnlyCopiesLeaveTheListsOut) {
    TPmtInfo* p = pmt(5, 0x100, descriptors({{9, {1, 2, 3, 4}}}),
                      stream(2, 0x101, descriptors({{0x0A, {1}}}), stream(4, 0x102)));
    TPmtInfo* header = CopyPmt(p, true);
    EXPECT_EQ(dump(header), "5 pcr 256[]");
    TPmtInfo* deep = CopyPmt(p, false);
    EXPECT_EQ(dump(deep), dump(p));
    EXPECT_NE(deep->streams->descriptors, p->streams->descriptors);
    FreePmt(header);
    FreePmt(deep);
    FreePmt(p);

    TSdtInfo* s = sdt(1, 2, service(3, 1, 0, 4, 1, descriptors({{0x48, {1, 0, 0}}})));
    TSdtInfo* sdtHeader = CopySdt(s, true);
    EXPECT_EQ(sdtHeader->services, nullptr);
    TSdtInfo* sdtDeep = CopySdt(s, false);
    EXPECT_EQ(dump(sdtDeep), dump(s));
    FreeSdt(sdtHeader);
    FreeSdt(sdtDeep);
    FreeSdt(s);
}

TEST(PsiRecords, NitCopiesZeroTheWordAndSkipTheUnusedBytes) {
    TNitInfo* n = nit(0x00A1, descriptors({{0x40, {'N'}}}),
                      tsEntry(1, 2, descriptors({{0x41, {0, 1, 1}}}), tsEntry(3, 4)));
    // Nonzero values in both fields, so that zeros in the copy prove they were not carried over.
    n->unused[0] = 0x55;
    n->word = 0xDEADBEEF;
    TNitInfo* c = CopyNit(n, false);
    EXPECT_EQ(c->word, 0u);
    EXPECT_EQ(c->unused[0], 0);
    // Back to the value the copy has, so the comparison is about the remaining fields.
    n->word = 0;
    EXPECT_EQ(dump(c), dump(n));
    TNitInfo* h = CopyNit(n, true);
    EXPECT_TRUE(h->descriptors == nullptr && h->transport_streams == nullptr);
    TTsInfo* firstTs = CopyNitTsEntries(n->transport_streams, true);
    EXPECT_EQ(firstTs->next, nullptr);
    FreeStreamList(firstTs);
    EXPECT_EQ(firstTs, nullptr);
    FreeNit(h);
    FreeNit(c);
    FreeNit(n);
}

TEST(PsiRecords, ServiceCopyOfNothingMakesTheNoneService) {
    // With no source record the last two arguments supply the service id, high byte first: 0x00
    // and 0x65 give 0x0065.
    TServiceInfo* s = CopyServiceList(nullptr, false, 0x00, 0x65);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(PsiGet16(s->service_id), 0x0065);
    EXPECT_EQ(s->running_status, 4);
    EXPECT_EQ(s->eit_schedule_flag + s->eit_present_following_flag + s->free_ca_mode, 0);
    EXPECT_EQ(s->next, nullptr);
    // 72 is tag 0x48. The payload is service type 1, an empty provider name, then length 4 and the
    // letters "None".
    EXPECT_EQ(dump(s->descriptors), "[72:0100044E6F6E65;]");
    FreeServiceList(s);
}

TEST(PsiRecords, LongListsCopyAndFreeWithoutDeepRecursion) {
    TStreamInfo* streams = nullptr;
    // Each new record takes the list so far as its next. At this length one stack frame per record
    // could exhaust the stack, so copying and freeing have to loop. The mask keeps the PID within
    // 13 bits.
    for (int i = 0; i < 200000; ++i) streams = stream(2, uint16_t(i & 0x1FFF), nullptr, streams);
    TStreamInfo* copy = CopyStreamList(streams, false);
    int n = 0;
    for (TStreamInfo* s = copy; s; s = s->next) ++n;
    EXPECT_EQ(n, 200000);
    FreeStreamList(copy);
    FreeStreamList(streams);
}

} // namespace
