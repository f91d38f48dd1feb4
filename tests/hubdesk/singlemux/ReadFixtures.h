#pragma once
// The inputs and running settings image a fake single-channel multiplexer
// serves to "Read": eight input captures and an image made of real sections.
#include "hubdesk/mainwin/SettingsStore.h"
#include "common/MuxControlTables.h"
#include "sectora/Sectora.h"
#include "tests/sectora/PsiFixtures.h"
#include "tests/support/FakeRules.h"

#include <QByteArray>

#include <functional>
#include <string>
#include <vector>

namespace readtest {

using namespace fixtures;
using testsupport::hexBytes;

inline QByteArray built(const std::function<int(const uint8_t**)>& build, unsigned pid) {
    const uint8_t* bytes = nullptr;
    const int count = build(&bytes);
    const Bytes s = sectionFromPackets(bytes, count, pid);
    return QByteArray(reinterpret_cast<const char*>(s.data()), qsizetype(s.size()));
}

inline QByteArray withCrc(QByteArray s) {
    s.chop(4);
    const uint32_t crc = SettingsStore::Crc32Mpeg2(reinterpret_cast<const uint8_t*>(s.constData()), int(s.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char((crc >> shift) & 0xFF);
    return s;
}

// Section number and last section number set, the CRC made again.
inline QByteArray numbered(QByteArray s, int number, int last) {
    s[6] = char(number);
    s[7] = char(last);
    return withCrc(s);
}

// Sections one behind the other in packets of one PID.
inline QByteArray packets(int pid, const QByteArray& sections) {
    const QByteArray payload = QByteArray(1, '\0') + sections;
    QByteArray out;
    for (qsizetype at = 0, k = 0; at < payload.size(); at += 184, ++k) {
        QByteArray p;
        p += char(0x47);
        p += char((at == 0 ? 0x40 : 0) | (pid >> 8));
        p += char(pid & 0xFF);
        p += char(0x10 | (k & 0x0F));
        p += payload.mid(at, 184);
        out += p.leftJustified(188, char(0xFF));
    }
    return out;
}

inline QByteArray pat(int tsId, std::initializer_list<std::pair<uint16_t, uint16_t>> programs) {
    TPatInfo* list = patList(programs);
    QByteArray s = built([&](const uint8_t** o) { return CreatePAT(o, 0, list, 1, tsId, 0x10); }, kPatPid);
    FreePatList(list);
    return s;
}

inline QByteArray pmtSection(int pid, TPmtInfo* p) {
    QByteArray s = built([&](const uint8_t** o) { return CreatePMT(o, pid, 1, 0, p); }, unsigned(pid));
    FreePmt(p);
    return s;
}

inline QByteArray sdtSection(TSdtInfo* s) {
    QByteArray out = built([&](const uint8_t** o) { return CreateSDT(o, s, nullptr, 1); }, kSdtPid);
    FreeSdt(s);
    return out;
}

inline QByteArray nitSection(int networkId, TNitInfo* n) {
    QByteArray out = built([&](const uint8_t** o) { return CreateNIT(o, n, nullptr, 1, networkId); }, kNitPid);
    FreeNit(n);
    return out;
}

inline QByteArray catSection(TCatInfo* list) {
    QByteArray out = built([&](const uint8_t** o) { return CreateCAT(o, list, 0, 1); }, kCatPid);
    FreeCatList(list);
    return out;
}

inline Bytes named(uint8_t type, const std::string& provider, const std::string& name) {
    Bytes b{type, uint8_t(provider.size())};
    b.insert(b.end(), provider.begin(), provider.end());
    b.push_back(uint8_t(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    return b;
}

// 0x1FFF null packets: a capture without tables.
inline QByteArray nullPackets(int n) {
    QByteArray p = hexBytes("47 1F FF 10");
    p = p.leftJustified(188, char(0xFF));
    return p.repeated(n);
}

// PID list of a channel: the PID pairs in the words of table 0 on 0x1FFF.
inline QByteArray pidList(std::initializer_list<std::pair<int, int>> pairs) {
    std::vector<uint32_t> words;
    for (auto [a, b] : pairs)
        words.push_back(uint32_t(a) << 16 | uint32_t(b));
    return packets(0x1FFF, singlemux::BuildWordTableSection(0, 0, 0, 0, words));
}

// CH1's NIT: network 0001 named "In", its one stream 0101 without descriptors.
inline QByteArray channelOneNit() {
    return nitSection(0x0001, nit(0x0001, descriptors({{0x40, {'I', 'n'}}}), tsEntry(0x0101, 0x0001)));
}

// The eight inputs: CH1 two programs with CA, SDT, CAT and NIT (that NIT
// section); CH2 two PMT sections on one PID and no SDT; CH3 no data; CH4-CH7
// no tables; CH8 one program.
inline QByteArray inputCapture(int c, const QByteArray& nitOfChannelOne = channelOneNit()) {
    QByteArray ts;
    switch (c) {
    case 0: {
        ts += pidList({{0x0000, 0x0010}, {0x0100, 0x0101}});
        ts += packets(0, pat(0x0101, {{0, 0x0010}, {1, 0x0100}, {2, 0x0200}}));
        const Bytes ecm160{0x0B, 0x00, 0xE1, 0x60};
        ts += packets(0x100, pmtSection(0x100, pmt(1, 0x101, descriptors({{9, {0x0B, 0x00, 0xE1, 0x50}}}),
                                                  stream(2, 0x101, nullptr,
                                                         stream(4, 0x102, descriptors({{9, ecm160}}),
                                                                stream(3, 0x103, descriptors({{9, ecm160}}),
                                                                       stream(6, 0x104)))))));
        ts += packets(0x200, pmtSection(0x200, pmt(2, 0x201, nullptr, stream(2, 0x201))));
        ts += packets(kSdtPid, sdtSection(sdt(0x0101, 0x0001,
                                              service(1, 1, 0, 4, 1, descriptors({{0x48, named(1, "Prv", "News")}})))));
        ts += packets(kCatPid, catSection(catList({{0x0B00, 0x0300}})));
        ts += packets(kNitPid, nitOfChannelOne);
        break;
    }
    case 1:
        ts += pidList({{0x0300, 0x0301}});
        ts += packets(0, pat(0x0102, {{10, 0x0300}, {11, 0x0300}}));
        ts += packets(0x300, pmtSection(0x300, pmt(10, 0x301, nullptr, stream(2, 0x301))) +
                                 pmtSection(0x300, pmt(11, 0x311, nullptr, stream(2, 0x311))));
        break;
    case 2:
        break;
    case 7:
        ts += pidList({{0x0800, 0x0801}});
        ts += packets(0, pat(0x0108, {{0x50, 0x0800}}));
        ts += packets(0x800, pmtSection(0x800, pmt(0x50, 0x801, nullptr, stream(2, 0x801))));
        ts += packets(kSdtPid, sdtSection(sdt(0x0808, 0x0008,
                                              service(0x50, 0, 1, 4, 0, descriptors({{0x48, named(1, "", "Eight")}})))));
        break;
    default:
        ts = nullPackets(2);
    }
    return ts;
}

// The output NIT of the running image: network 0010 named "Out" with two
// logical channels, its stream nitTsId on satellite; the further network
// descriptors and streams after those.
inline QByteArray outputNit(int nitTsId = 5, std::initializer_list<Desc> moreDescriptors = {},
                            TTsInfo* moreStreams = nullptr) {
    const Bytes satellite{0x01, 0x17, 0x27, 0x50, 0x01, 0x92, 0xE1, 0x02, 0x75, 0x00, 0x03};
    TDescriptorInfo* network =
        descriptors({{0x40, {'O', 'u', 't'}}, {0x83, {0x00, 0x65, 0xFC, 0x01, 0x00, 0x66, 0x7C, 0x02}}});
    network->next->next = descriptors(moreDescriptors);
    return nitSection(0x0010, nit(0x0010, network,
                                  tsEntry(uint16_t(nitTsId), 0x0002, descriptors({{0x43, satellite}}), moreStreams)));
}

// The running settings image: map words, the service map (CH1, CH2's input
// service secondService, an added program unless left out, CH8), the
// output PAT, PMTs, CAT, SDT and NIT (by default outputNit(nitTsId)).
inline QByteArray settingsImage(uint32_t mapWord, int nitTsId = 5, bool added = true,
                                const QByteArray& nitSectionBytes = {}, uint16_t secondService = 11) {
    QByteArray ts = packets(0x1FFF, singlemux::BuildWordTableSection(38, 1, 0, 1, {mapWord}));
    ts += packets(0x1FFF, singlemux::BuildByteTableSection(0, 0, 1, QByteArray()));
    const QByteArray map = singlemux::PackServiceMapRecord(0, 101, 1, 0) + singlemux::PackServiceMapRecord(1, 102, secondService, 0) +
                           (added ? singlemux::PackServiceMapRecord(8, 103, 0, 0) : QByteArray()) +
                           singlemux::PackServiceMapRecord(7, 104, 0x50, 0);
    ts += packets(0x1FFF, singlemux::BuildByteTableSection(0, 1, 1, map));
    ts += packets(0, pat(5, {{0, 0x0010}, {101, 0x1000}, {102, 0x1010}, {103, 0x1020}, {104, 0x1030}}));
    ts += packets(0x1000, pmtSection(0x1000, pmt(101, 0x1001, descriptors({{9, {0x0B, 0x00, 0xF1, 0x50}}}),
                                                 stream(2, 0x1001, nullptr,
                                                        stream(4, 0x1002, nullptr,
                                                               stream(3, 0x1003, nullptr, stream(6, 0x1004)))))));
    ts += packets(0x1010, pmtSection(0x1010, pmt(102, 0x1011, nullptr, stream(2, 0x1011))));
    ts += packets(0x1020, pmtSection(0x1020, pmt(103, 0x1021, nullptr, stream(2, 0x1021))));
    ts += packets(0x1030, pmtSection(0x1030, pmt(104, 0x1031, nullptr, stream(2, 0x1031))));
    ts += packets(kCatPid, catSection(catList({{0x0B00, 0x0300}})));
    ts += packets(kSdtPid,
                  sdtSection(sdt(5, 0x0002,
                                 service(101, 1, 1, 4, 0, descriptors({{0x48, named(1, "P1", "Alpha")}}),
                                         service(102, 0, 0, 4, 0, descriptors({{0x48, named(1, "", "Beta")}}),
                                                 service(103, 0, 0, 4, 0, descriptors({{0x48, named(1, "", "Gamma")}}),
                                                         service(104, 0, 0, 4, 0,
                                                                 descriptors({{0x48, named(1, "", "Delta")}}))))))));
    ts += packets(kNitPid, nitSectionBytes.isEmpty() ? outputNit(nitTsId) : nitSectionBytes);
    return ts + nullPackets(1);
}

} // namespace readtest
