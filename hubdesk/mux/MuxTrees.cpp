// Program trees of the scrambling multiplexer and low-rate encoder pages.
// The pages fill them from the device's keys once they are built; until
// then the device selection finds nothing to rebuild.
#include "hubdesk/Hubdesk.h"
#include "hubdesk/Unit14.h"

void BuildInputTreeScrambler(int) {}
void BuildPmtCatTreeScrambler() {}
void ClearEncoderMuxTrees() {}
void SetChannelNodeImages(int) {}
