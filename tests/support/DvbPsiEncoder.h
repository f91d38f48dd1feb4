#pragma once
// Sections made by a standard DVB library (libdvbpsi's generators), for
// fakes that serve an input whose tables we did not build ourselves.
#include "tests/support/DvbPsiDecoder.h"

#include <QByteArray>

namespace fixtures {

struct PmtStreamSpec {
    int type = 0;
    int pid = 0;
    std::vector<PsiDescriptor> descriptors;
};

// One PAT section: program numbers and PIDs (program 0 the network PID).
QByteArray MakePatSection(int tsId, int version, const std::vector<std::pair<int, int>>& programs);
// One PMT section.
QByteArray MakePmtSection(int programNumber, int version, int pcrPid, const std::vector<PsiDescriptor>& descriptors,
                          const std::vector<PmtStreamSpec>& streams);

} // namespace fixtures
