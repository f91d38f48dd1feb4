/*
 * Puts hand-built PSI records through a full round trip, so that a test works on records a parser
 * made. Each add method builds packets from the list it is given, joins them into one section,
 * frees that list, parses the section and keeps the result in the vector of its table type. The
 * caller hands its list over and must not use it afterwards. What the vectors hold lives until the
 * destructor runs.
 */
#pragma once
// Sections built by the section library and parsed back by it, as a device
// window fills an editor's input.
#include "sectora/Sectora.h"
#include "tests/sectora/PsiFixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace fixtures {

// Sections built by the section library and parsed back by it, as a device
// window fills an input. The parsed records belong to the test.
struct ParsedInput {
    ParsedInput() = default;
    // The vectors hold raw pointers that the destructor frees, so a copied object would free each
    // record a second time.
    ParsedInput(const ParsedInput&) = delete;
    ParsedInput& operator=(const ParsedInput&) = delete;

    std::vector<TPatInfo*> pats;
    std::vector<TPmtInfo*> pmts;
    std::vector<TSdtInfo*> sdts;
    std::vector<TNitInfo*> nits;
    std::vector<TCatInfo*> cats;

    // An editor's lists filled from these vectors share the same pointers, so they must not be
    // read once this has run.
    ~ParsedInput() {
        for (TPatInfo*& p : pats)
            FreePatList(p);
        for (TPmtInfo*& p : pmts)
            FreePmt(p);
        for (TSdtInfo*& p : sdts)
            FreeSdt(p);
        for (TNitInfo*& p : nits)
            FreeNit(p);
        for (TCatInfo*& p : cats)
            FreeCatList(p);
    }

    static Bytes section(int count, const uint8_t* packets, unsigned pid) {
        Bytes s = sectionFromPackets(packets, count, pid);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
        // do not compile in a function that returns one.
        EXPECT_FALSE(s.empty());
        return s;
    }

    uint32_t addPat(TPatInfo* list, int tsId) {
        const uint8_t* out = nullptr;
        const int n = CreatePAT(&out, 0, list, 1, tsId, 0x10);
        const Bytes s = section(n, out, kPatPid);
        FreePatList(list);
        int32_t version = 0, parsedTsId = 0;
        TPatInfo* parsed = nullptr;
        EXPECT_EQ(ParsePAT(&version, s.data(), &parsed, &parsedTsId), 1);
        pats.push_back(parsed);
        // The id comes from the parsed section, not from the argument, so a caller can check that
        // it survived the round trip.
        return uint32_t(parsedTsId);
    }
    void addPmt(TPmtInfo* pmt, int pid) {
        const uint8_t* out = nullptr;
        const int n = CreatePMT(&out, pid, 1, 0, pmt);
        const Bytes s = section(n, out, pid);
        FreePmt(pmt);
        int32_t version = 0;
        TPmtInfo* parsed = nullptr;
        EXPECT_EQ(ParsePMT(&version, s.data(), &parsed), 1);
        pmts.push_back(parsed);
    }
    void addSdt(TSdtInfo* sdt) {
        const uint8_t* out = nullptr;
        intptr_t cell = 0;
        const int n = CreateSDT(&out, sdt, &cell, 1);
        const Bytes s = section(n, out, kSdtPid);
        FreeSdt(sdt);
        int32_t version = 0;
        TSdtInfo* parsed = nullptr;
        EXPECT_EQ(ParseSDT(&version, s.data(), &parsed), 1);
        sdts.push_back(parsed);
    }
    void addCat(TCatInfo* list) {
        const uint8_t* out = nullptr;
        const int n = CreateCAT(&out, list, 0, 1);
        const Bytes s = section(n, out, kCatPid);
        FreeCatList(list);
        int32_t version = 0;
        TCatInfo* parsed = nullptr;
        EXPECT_EQ(ParseCAT(&version, s.data(), &parsed), 1);
        cats.push_back(parsed);
    }
    void addNit(TNitInfo* nit) {
        const uint8_t* out = nullptr;
        intptr_t cell = 0;
        // The network id goes in twice, inside the record and as an argument, and both come from
        // the same field.
        const int n = CreateNIT(&out, nit, &cell, 1, PsiGet16(nit->network_id));
        const Bytes s = section(n, out, kNitPid);
        FreeNit(nit);
        int32_t version = 0;
        TNitInfo* parsed = nullptr;
        EXPECT_EQ(ParseNIT(&version, s.data(), &parsed), 1);
        nits.push_back(parsed);
    }
};
} // namespace fixtures
