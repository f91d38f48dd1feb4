#pragma once
// Sections to the main window's text records through the section library,
// which the network management program binds by name at every use: load,
// look the entry up, call, free. Nothing here needs a window, so the
// benchmarks run it as it is.
#include "hubdesk/SectionRecords.h"
#include "platform/Library.h"

#include <QString>

#include <cstdint>

namespace singlemux {

// Loads the library by its plain name, looks the entry up and, when both
// worked, hands the entry to use while the library is loaded (a build
// entry's buffer is the library's: copy it inside use). The library is freed
// when this returns, also when use throws. False when the entry could not be
// reached; use has not run then.
template <class Fn, class Use>
bool WithSectoraEntry(const QString& library, const char* entry, Use&& use) {
    plat::Library lib(library);
    if (!lib.isLoaded())
        return false;
    const Fn fn = lib.resolve<Fn>(entry);
    if (!fn)
        return false;
    use(fn);
    return true;
}

// Records the library hands back or takes, released with their free
// routine (of PsiRecords.h) whatever happens.
template <class T, void (*Free)(T*&)>
struct OwnedRecord {
    T* p = nullptr;
    OwnedRecord() = default;
    OwnedRecord(const OwnedRecord&) = delete;
    OwnedRecord& operator=(const OwnedRecord&) = delete;
    ~OwnedRecord() { Free(p); }
};

// What one parse gave. version (and transportStreamId for a PAT) is what the
// entry reported, 0 when it could not run; entries counts the PAT or CAT
// entries kept. When parsed is false the output was not touched.
struct ParseOutcome {
    bool parsed = false;
    int32_t version = 0;
    int32_t transportStreamId = 0;
    int entries = 0;
};

// Most items a record keeps; later ones are dropped.
inline constexpr int kKeptPatEntries = 500;
inline constexpr int kKeptCatEntries = 500;
inline constexpr int kKeptPmtItems = 50;      // program descriptors, and streams
inline constexpr int kKeptServices = 70;
inline constexpr int kKeptNetworkDescriptors = 51;
inline constexpr int kKeptTransportStreams = 80;

// Each parses the section that starts at section (its table_id byte; the
// library reads at most 4096 bytes) and, when it parsed, replaces the output
// whole: items past the last parsed one are empty.
ParseOutcome ParsePat(const QString& library, const uint8_t* section, mux_pat_table& out);
ParseOutcome ParsePmt(const QString& library, const uint8_t* section, PMT& out);
ParseOutcome ParseSdt(const QString& library, const uint8_t* section, SDT& out);
ParseOutcome ParseNit(const QString& library, const uint8_t* section, NIT& out);
ParseOutcome ParseCat(const QString& library, const uint8_t* section, mux_cat_table& out);

} // namespace singlemux
