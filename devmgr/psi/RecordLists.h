#pragma once
// Frees every record list an array holds, and empties the array.
#include "sectora/PsiRecords.h"

#include <QString>

#include <optional>

namespace psi {

inline void FreeRecords(PPAT_INFOS& lists) {
    for (TPatInfo*& p : lists)
        FreePatList(p);
    lists.clear();
}
inline void FreeRecords(PCAT_INFOS& lists) {
    for (TCatInfo*& p : lists)
        FreeCatList(p);
    lists.clear();
}
inline void FreeRecords(PPMT_INFOS& pmts) {
    for (TPmtInfo*& p : pmts)
        FreePmt(p);
    pmts.clear();
}
inline void FreeRecords(PSDT_INFOS& sdts) {
    for (TSdtInfo*& p : sdts)
        FreeSdt(p);
    sdts.clear();
}
inline void FreeRecords(PNIT_INFOS& nits) {
    for (TNitInfo*& p : nits)
        FreeNit(p);
    nits.clear();
}

// The name of the first service_descriptor of the first service with this
// service_id that carries one, SDTs and services in order; none when no
// such descriptor is found.
std::optional<QString> ServiceNameIn(const PSDT_INFOS& sdts, int serviceId);

} // namespace psi
