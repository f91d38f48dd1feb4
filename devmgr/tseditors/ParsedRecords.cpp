/*
 * Notes each parsed record by address and kind while its lists are still as the parser left them,
 * and later deletes the noted ones singly. Note must therefore run before the editor relinks
 * anything, and once per record, since a record noted twice would be deleted twice. Free and
 * FreeAll first collect what the editor's TKeptCopies will free itself and pass over those, so
 * each record has one owner at the end.
 */
#include "devmgr/tseditors/ParsedRecords.h"

#include "devmgr/tseditors/ProgramTransfer.h"

#include <algorithm>
#include <set>

// Without the editor what it keeps cannot be told apart: the owner frees
// through Free or FreeAll first.
TParsedRecords::~TParsedRecords() = default;

// Follows the links as they stand at this moment; descriptors linked in later are not noted and
// stay the editor's to free.
void TParsedRecords::noteDescriptors(int channel, TDescriptorInfo* list) {
    for (TDescriptorInfo* d = list; d; d = d->next)
        m_nodes[channel].push_back({Kind::Descriptor, d});
}

void TParsedRecords::Note(int channel, TPatInfo* list) {
    for (TPatInfo* p = list; p; p = p->next)
        m_nodes[channel].push_back({Kind::Pat, p});
}

void TParsedRecords::Note(int channel, TCatInfo* list) {
    for (TCatInfo* c = list; c; c = c->next)
        m_nodes[channel].push_back({Kind::Cat, c});
}

// The PMT, its streams and both levels of descriptors become separate nodes, because the editor
// may keep a stream or a descriptor while the rest goes.
void TParsedRecords::Note(int channel, TPmtInfo* pmt) {
    if (!pmt)
        return;
    m_nodes[channel].push_back({Kind::Pmt, pmt});
    noteDescriptors(channel, pmt->descriptors);
    for (TStreamInfo* s = pmt->streams; s; s = s->next) {
        m_nodes[channel].push_back({Kind::Stream, s});
        noteDescriptors(channel, s->descriptors);
    }
}

void TParsedRecords::Note(int channel, TSdtInfo* sdt) {
    if (!sdt)
        return;
    m_nodes[channel].push_back({Kind::Sdt, sdt});
    for (TServiceInfo* s = sdt->services; s; s = s->next) {
        m_nodes[channel].push_back({Kind::Service, s});
        noteDescriptors(channel, s->descriptors);
    }
}

void TParsedRecords::Note(int channel, TNitInfo* nit) {
    if (!nit)
        return;
    m_nodes[channel].push_back({Kind::Nit, nit});
    noteDescriptors(channel, nit->descriptors);
    for (TTsInfo* t = nit->transport_streams; t; t = t->next) {
        m_nodes[channel].push_back({Kind::TsEntry, t});
        noteDescriptors(channel, t->descriptors);
    }
}

// The kept set is complete before the first delete. Its walks read links only in records that are
// kept themselves, so FreeAll can repeat them for each channel without touching a record already
// deleted.
void TParsedRecords::freeNodes(std::vector<Node>& nodes, const TKeptCopies& kept) {
    // Every node the editor frees with what it keeps (TKeptCopies' own
    // frees reach the lists hanging from a kept record).
    std::set<const void*> keptNodes;
    const auto descriptors = [&](const TDescriptorInfo* d) {
        for (; d; d = d->next)
            keptNodes.insert(d);
    };
    const auto streams = [&](const TStreamInfo* s) {
        for (; s; s = s->next) {
            keptNodes.insert(s);
            descriptors(s->descriptors);
        }
    };
    const auto tsEntries = [&](const TTsInfo* t) {
        for (; t; t = t->next) {
            keptNodes.insert(t);
            descriptors(t->descriptors);
        }
    };
    // Entered singly, not along next: TKeptCopies deletes PAT entries one by one, so a parsed
    // entry linked behind a kept one still has to be freed here.
    for (const TPatInfo* p : kept.PatEntries)
        keptNodes.insert(p);
    for (const TPmtInfo* p : kept.Pmts) {
        keptNodes.insert(p);
        descriptors(p->descriptors);
        streams(p->streams);
    }
    for (const TServiceInfo* p : kept.Services) {
        keptNodes.insert(p);
        descriptors(p->descriptors);
    }
    for (const TCatInfo* p : kept.CaRecords)
        keptNodes.insert(p);
    for (const TNitInfo* p : kept.Nits) {
        keptNodes.insert(p);
        descriptors(p->descriptors);
        tsEntries(p->transport_streams);
    }
    // The services are not followed, because deleting a kept SDT leaves them alone; kept services
    // have a list of their own.
    for (const TSdtInfo* p : kept.Sdts)
        keptNodes.insert(p);
    // These are list heads that TKeptCopies frees to the end, so everything linked behind them
    // counts as kept.
    for (const TDescriptorInfo* p : kept.Descriptors)
        descriptors(p);
    for (const TStreamInfo* p : kept.Streams)
        streams(p);
    for (const TTsInfo* p : kept.TsEntries)
        tsEntries(p);
    // Each node alone: its lists are noted (or were made by the editor).
    for (const Node& n : nodes) {
        if (keptNodes.count(n.record))
            continue;
        // The record is a void pointer, so the noted kind must match its real type for the delete
        // to be valid.
        switch (n.kind) {
        case Kind::Pat: delete static_cast<TPatInfo*>(n.record); break;
        case Kind::Cat: {
            auto* c = static_cast<TCatInfo*>(n.record);
            // The private data is an array owned by the record and goes first, while the record
            // can still be read.
            delete[] c->private_data;
            delete c;
            break;
        }
        case Kind::Pmt: delete static_cast<TPmtInfo*>(n.record); break;
        case Kind::Sdt: delete static_cast<TSdtInfo*>(n.record); break;
        case Kind::Nit: delete static_cast<TNitInfo*>(n.record); break;
        case Kind::Descriptor: {
            auto* d = static_cast<TDescriptorInfo*>(n.record);
            delete[] d->payload;
            delete d;
            break;
        }
        case Kind::Stream: delete static_cast<TStreamInfo*>(n.record); break;
        case Kind::Service: delete static_cast<TServiceInfo*>(n.record); break;
        case Kind::TsEntry: delete static_cast<TTsInfo*>(n.record); break;
        }
    }
    nodes.clear();
}

void TParsedRecords::Free(int channel, const TKeptCopies& kept) {
    const auto it = m_nodes.find(channel);
    if (it == m_nodes.end())
        return;
    freeNodes(it->second, kept);
    // Dropping the channel makes a second Free for it do nothing.
    m_nodes.erase(it);
}

void TParsedRecords::FreeAll(const TKeptCopies& kept) {
    for (auto& [channel, nodes] : m_nodes)
        freeNodes(nodes, kept);
    m_nodes.clear();
}
