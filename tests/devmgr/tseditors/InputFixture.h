#pragma once
// One input of an editor as the section library parses it: a PAT whose
// program-0 entry stands between two programs, a PMT with two program
// descriptors and three streams, an SDT naming service 101 "News", a NIT
// with cable, service list and logical channel descriptors.
#include "devmgr/psi/DescriptorCodecs.h"
#include "devmgr/tseditors/TSForm_Unit.h"
#include "tests/devmgr/tseditors/ParsedTables.h"

#include <functional>
#include <string>

namespace fixtures {

inline Bytes serviceDescriptor(uint8_t type, const std::string& provider, const std::string& name) {
    Bytes b = {type, uint8_t(provider.size())};
    b.insert(b.end(), provider.begin(), provider.end());
    b.push_back(uint8_t(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    return b;
}

inline TDescriptorInfo* encoded(uint8_t tag, uint8_t length, const std::function<bool(TDescriptorInfo*)>& encode) {
    TDescriptorInfo* d = NewDescriptor(tag, length, Bytes(length, 0).data());
    EXPECT_TRUE(encode(d));
    return d;
}

// The fixture of one input: a PAT whose program-0 entry stands in the middle,
// a PMT with 2 program descriptors and 3 streams, an SDT naming service 101
// "News", a NIT with cable, service list and logical channel descriptors.
struct InputFixture : ParsedInput {
    // With `scrambled`, the third stream carries a CA descriptor too and two
    // CAT sections (two records, then one) come with the input.
    explicit InputFixture(bool scrambled = false) {
        addPat(patList({{101, 0x100}, {0, 0x10}, {102, 0x110}}), 0x0005);
        addPmt(pmt(101, 0x101, descriptors({{0x09, {0x0B, 0x00, 0xF2, 0x34, 0xAB}}, {0xFE, {0x00}}}),
                   stream(0x02, 0x101, nullptr,
                          stream(0x04, 0x102, descriptors({{0x0A, {'e', 'n', 'g', 0}}}),
                                 stream(0x06, 0x103,
                                        scrambled ? descriptors({{0x09, {0x01, 0x00, 0xFB, 0x00, 0x11}}})
                                                  : nullptr)))),
               0x100);
        addPmt(pmt(102, 0x111, nullptr, stream(0x02, 0x111)), 0x110);
        addSdt(sdt(0x0005, 0x0001,
                   service(101, 0, 1, 4, 0, descriptors({{0x48, serviceDescriptor(1, "P", "News")}}),
                           service(102, 1, 0, 2, 1))));
        TDescriptorInfo* cable = encoded(0x44, 11, [](TDescriptorInfo* d) {
            return psi::EncodeCableDelivery(d, "0474.0000", "006.8750", 2, 3, 15);
        });
        TDescriptorInfo* list = encoded(0x41, 0, [](TDescriptorInfo* d) {
            return psi::EncodeServiceList(d, {"22|22", "101|1", "33|19"});
        });
        TDescriptorInfo* lcn = encoded(0x83, 0, [](TDescriptorInfo* d) {
            return psi::EncodeLogicalChannels(d, {"101|1|5", "102|0|6"});
        });
        cable->next = list;
        list->next = lcn;
        addNit(nit(0x0001, descriptors({{0x40, {'N', 'e', 't'}}}), tsEntry(0x0005, 0x0001, cable)));
        if (scrambled) {
            addCat(catList({{0x0100, 0x1E01}, {0x0200, 0x0500}}));
            addCat(catList({{0x0B00, 0x0600}}));
        }
    }

    // The input as a device window fills it (no CAT).
    void fill(TTSForm& f, int channel, uint32_t tsId = 5) const {
        f.PatLists[channel] = pats;
        f.PatTsIds[channel] = std::vector<uint32_t>(pats.size(), tsId);
        f.PmtLists[channel] = pmts;
        f.SdtActual[channel] = sdts;
        f.NitActual[channel] = nits;
    }
};

} // namespace fixtures
