#pragma once
// The "NIT" tab of the six-channel and seven-in-one demodulator pages: the
// network id and name and the cable (QAM) and satellite (QPSK) entries of
// the NIT of output 1, kept in [system] of Setting.vqs and shared with the
// two-output multiplexer's page: one set of keys for all of them.
#include "hubdesk/nit/NitTab.h"

namespace demod {
using nitedit::BuildNitTab;
using nitedit::NitTab;
using nitedit::NitTabNames;
} // namespace demod
