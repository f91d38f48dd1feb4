#pragma once
// Records a window parsed from a device into its channel editor's output
// lists. The editor edits those lists in place: it links its own copies
// behind parsed records and keeps what it unlinks (TKeptCopies), so a parsed
// list cannot be freed whole. What the parser made is noted here node by
// node and freed node by node, except what the editor keeps by then.
#include "sectora/PsiRecords.h"

#include <map>
#include <vector>

class TKeptCopies;

class TParsedRecords {
public:
    TParsedRecords() = default;
    TParsedRecords(const TParsedRecords&) = delete;
    TParsedRecords& operator=(const TParsedRecords&) = delete;
    // Frees nothing the editor keeps: call Free(kept) while it lives.
    ~TParsedRecords();

    // Every node the parser made of the record, noted for the channel.
    void Note(int channel, TPatInfo* list);
    void Note(int channel, TCatInfo* list);
    void Note(int channel, TPmtInfo* pmt);
    void Note(int channel, TSdtInfo* sdt);
    void Note(int channel, TNitInfo* nit);

    // The channel's nodes (or every channel's) freed, but those `kept` holds.
    void Free(int channel, const TKeptCopies& kept);
    void FreeAll(const TKeptCopies& kept);
    // Test seam: only the tests use it.
    bool Empty() const { return m_nodes.empty(); }

private:
    enum class Kind { Pat, Cat, Pmt, Sdt, Nit, Descriptor, Stream, Service, TsEntry };
    struct Node {
        Kind kind;
        void* record;
    };
    void noteDescriptors(int channel, TDescriptorInfo* list);
    void freeNodes(std::vector<Node>& nodes, const TKeptCopies& kept);
    std::map<int, std::vector<Node>> m_nodes;
};
