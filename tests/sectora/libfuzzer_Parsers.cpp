// libFuzzer entry for the section parsers (clang only; not part of CI):
//   sectora_libfuzzer -max_total_time=60
// The first byte chooses whether a right CRC is written before parsing.
#include "tests/sectora/ParserFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fixtures::ParseCounts counts;
    fixtures::parseAll(data + 1, size - 1, data[0] & 1, counts);
    if (counts.rebuildMismatches) __builtin_trap();
    return 0;
}
