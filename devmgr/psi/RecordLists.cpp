/*
 * Finds a service's name in parsed SDTs by walking their linked services and descriptors, which it
 * only reads.
 */
#include "devmgr/psi/RecordLists.h"

#include "devmgr/psi/DescriptorCodecs.h"

namespace psi {

std::optional<QString> ServiceNameIn(const PSDT_INFOS& sdts, int serviceId) {
    for (const TSdtInfo* sdt : sdts)
        for (const TServiceInfo* s = sdt ? sdt->services : nullptr; s; s = s->next) {
            if (PsiGet16(s->service_id) != serviceId)
                continue;
            for (const TDescriptorInfo* d = s->descriptors; d; d = d->next) {
                if (d->descriptor_tag != 0x48)
                    continue;
                QString name, provider;
                int type = 0;
                DecodeServiceDescriptor(d, name, provider, type);
                // The first matching descriptor ends the search, even if the name decoded from it
                // is empty.
                return name;
            }
        }
    return std::nullopt;
}

} // namespace psi
