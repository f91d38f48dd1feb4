#pragma once
// The input an encoder's search finds: the program-read stream's tables,
// its PAT with a third program whose PMT (PID 0x0100, channel 1's PMT PID)
// has a video and an audio stream.
#include "FakeQamOne.h"

#include "tests/support/DvbPsiEncoder.h"

namespace devmgrtest {

inline std::map<int, std::vector<QByteArray>> ThreeProgramInput() {
    auto sections = ProgramReadSections();
    sections[0x0000] = {fixtures::MakePatSection(1, 0, {{0, 0x0010}, {1, 0x1000}, {2, 0x1001}, {3, 0x0100}})};
    sections[0x0100] = {fixtures::MakePmtSection(3, 0, 0x0120, {},
                                                 {{0x02, 0x0120, {}}, {0x03, 0x0121, {{0x0A, {'e', 'n', 'g', 0}}}}})};
    return sections;
}

} // namespace devmgrtest
