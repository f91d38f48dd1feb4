/*
 * Builds PAT and PMT sections as raw bytes by filling libdvbpsi tables and letting the library
 * serialise them. Each builder makes its table, generates the section list through a temporary
 * handle, copies out the first section and frees the table.
 */
#include "tests/support/DvbPsiEncoder.h"

#include <sys/types.h>

extern "C" {
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/pat.h>
#include <dvbpsi/pmt.h>
}

namespace fixtures {

namespace {

// Ties the library handle to the builder's scope, so it is released on return, after the builder
// has deleted its table.
struct Generator {
    dvbpsi_t* h = dvbpsi_new(nullptr, DVBPSI_MSG_NONE);
    ~Generator() { dvbpsi_delete(h); }
};

// Takes ownership of the whole list, which is freed even though only its first section is copied.
// The 4 extra bytes are the CRC, which lies behind p_payload_end: a PAT with one program gives 8 +
// 4 + 4 = 16 bytes. A null list gives an empty array.
QByteArray firstSection(dvbpsi_psi_section_t* s) {
    QByteArray out;
    if (s)
        out = QByteArray(reinterpret_cast<const char*>(s->p_data), int(s->p_payload_end - s->p_data) + 4);
    dvbpsi_DeletePSISections(s);
    return out;
}

} // namespace

QByteArray MakePatSection(int tsId, int version, const std::vector<std::pair<int, int>>& programs) {
    Generator g;
    dvbpsi_pat_t* pat = dvbpsi_pat_new(uint16_t(tsId), uint8_t(version), true);
    for (const auto& [number, pid] : programs)
        dvbpsi_pat_program_add(pat, uint16_t(number), uint16_t(pid));
    // 253 entries of 4 bytes, with 8 header and 4 CRC bytes, fill the 1024-byte section limit;
    // further programs would land in a later section, which is not returned.
    const QByteArray out = firstSection(dvbpsi_pat_sections_generate(g.h, pat, 253));
    dvbpsi_pat_delete(pat);
    return out;
}

QByteArray MakePmtSection(int programNumber, int version, int pcrPid, const std::vector<PsiDescriptor>& descriptors,
                          const std::vector<PmtStreamSpec>& streams) {
    Generator g;
    dvbpsi_pmt_t* pmt = dvbpsi_pmt_new(uint16_t(programNumber), uint8_t(version), true, uint16_t(pcrPid));
    for (const PsiDescriptor& d : descriptors)
        dvbpsi_pmt_descriptor_add(pmt, uint8_t(d.tag), uint8_t(d.data.size()), const_cast<uint8_t*>(d.data.data()));
    for (const PmtStreamSpec& s : streams) {
        dvbpsi_pmt_es_t* es = dvbpsi_pmt_es_add(pmt, uint8_t(s.type), uint16_t(s.pid));
        for (const PsiDescriptor& d : s.descriptors)
            dvbpsi_pmt_es_descriptor_add(es, uint8_t(d.tag), uint8_t(d.data.size()),
                                         const_cast<uint8_t*>(d.data.data()));
    }
    const QByteArray out = firstSection(dvbpsi_pmt_sections_generate(g.h, pmt));
    dvbpsi_pmt_delete(pmt);
    return out;
}

} // namespace fixtures
