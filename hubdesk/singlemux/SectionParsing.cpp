/*
 * Runs a section through the section library and flattens the linked records it returns into text
 * fields. Each parse function lets the library fill an owned list or record inside
 * WithSectoraEntry, returns early when that failed, and otherwise builds a fresh local table or
 * record that is moved to the output last. A failed parse therefore leaves the caller's data
 * alone. The descriptor helpers are shared, while separators and number base are chosen by the
 * calling parser and differ from table to table. Nothing is kept between calls.
 */
#include "hubdesk/singlemux/SectionParsing.h"

#include "sectora/Sectora.h"

#include <algorithm>

namespace singlemux {
namespace {

template <class T, void (*Free)(T*&)>
using Owned = OwnedRecord<T, Free>;

// Pads to four digits but does not cut: 0x1FF gives "01FF". The upper-casing is needed because arg
// writes hex letters in lower case.
QString hex4(unsigned v) {
    return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper();
}

// Any nonzero value counts as set and reads "-1", not "1"; code that compares these fields has to
// expect that.
QString flag(uint8_t v) {
    return v ? QStringLiteral("-1") : QStringLiteral("0");
}

// One descriptor as text: tag, the separator, length, the separator, every
// payload byte followed by byteEnd, then closing.
QString descriptorText(const TDescriptorInfo& d, QChar separator, QChar byteEnd, bool hexBytes,
                       QLatin1StringView closing) {
    // Tag and length stay decimal even when hexBytes is set. With ',' as separator, '.' as byteEnd
    // and "," as closing, tag 9 with the bytes 6, 0, 225, 0 gives "9,4,6.0.225.0.,".
    QString text = QString::number(d.descriptor_tag) + separator + QString::number(d.descriptor_length) + separator;
    // Without a payload pointer the declared length still stands in the text, but no bytes follow
    // it.
    const int n = d.payload ? d.descriptor_length : 0;
    for (int i = 0; i < n; ++i) {
        text += hexBytes ? QStringLiteral("%1").arg(d.payload[i], 2, 16, QLatin1Char('0')).toUpper()
                         : QString::number(d.payload[i]);
        text += byteEnd;
    }
    return text + closing;
}

// Descriptors of an item that ends each of them with ".,".
QString itemDescriptors(const TDescriptorInfo* d, bool hexBytes) {
    QString text;
    for (; d; d = d->next)
        text += descriptorText(*d, QLatin1Char('.'), QLatin1Char('-'), hexBytes, QLatin1StringView(".,"));
    return text;
}

// Fills items from a linked list, at most items.size() of them; the count.
template <class T, std::size_t N, class Text>
int fillSlots(std::array<QString, N>& items, const T* item, int keep, Text text) {
    // Both limits are checked, so a keep larger than the array cannot write past its end. Slots
    // behind the count are not touched, which is why the callers pass a freshly made record.
    int n = 0;
    for (; item && n < keep && n < int(N); item = item->next)
        items[std::size_t(n++)] = text(*item);
    return n;
}

} // namespace

ParseOutcome ParsePat(const QString& library, const uint8_t* section, mux_pat_table& out) {
    ParseOutcome o;
    Owned<TPatInfo, FreePatList> list;
    WithSectoraEntry<ParsePatFn>(library, "ParsePAT", [&](ParsePatFn parse) {
        // Only the return value decides here, not the list: a PAT that parses to a null list is a
        // success that empties out and reports 0 entries.
        o.parsed = parse(&o.version, section, &list.p, &o.transportStreamId) == 1;
    });
    if (!o.parsed)
        return o;
    mux_pat_table table;
    int n = 0;
    for (const TPatInfo* e = list.p; e && n < kKeptPatEntries; e = e->next, ++n) {
        table[std::size_t(n)].program_number = QString::number(PsiGet16(e->program_number));
        table[std::size_t(n)].PID = hex4(PsiGet16(e->pid));
    }
    out = std::move(table);
    o.entries = n;
    return o;
}

ParseOutcome ParsePmt(const QString& library, const uint8_t* section, PMT& out) {
    ParseOutcome o;
    Owned<TPmtInfo, FreePmt> pmt;
    WithSectoraEntry<ParsePmtFn>(library, "ParsePMT", [&](ParsePmtFn parse) {
        // A return of 1 without a record counts as a failure, because the code below dereferences
        // pmt.p unchecked.
        o.parsed = parse(&o.version, section, &pmt.p) == 1 && pmt.p;
    });
    if (!o.parsed)
        return o;
    PMT record;
    record.program_number = QString::number(PsiGet16(pmt.p->program_number));
    record.PCR_PID = hex4(PsiGet16(pmt.p->pcr_pid));
    fillSlots(record.descriptors, pmt.p->descriptors, kKeptPmtItems, [](const TDescriptorInfo& d) {
        return descriptorText(d, QLatin1Char(','), QLatin1Char('.'), false, QLatin1StringView(","));
    });
    // Stream PIDs are written in decimal, unlike PCR_PID, which is hex. Stream type 27 on PID 256
    // with descriptor 10 holding the bytes 1, 2 becomes "27,256,10.2.1-2-.,".
    fillSlots(record.streams, pmt.p->streams, kKeptPmtItems, [](const TStreamInfo& s) {
        return QString::number(s.stream_type) + QLatin1Char(',') + QString::number(PsiGet16(s.elementary_pid)) +
               QLatin1Char(',') + itemDescriptors(s.descriptors, false);
    });
    out = std::move(record);
    return o;
}

ParseOutcome ParseSdt(const QString& library, const uint8_t* section, SDT& out) {
    ParseOutcome o;
    Owned<TSdtInfo, FreeSdt> sdt;
    WithSectoraEntry<ParseSdtFn>(library, "ParseSDT", [&](ParseSdtFn parse) {
        o.parsed = parse(&o.version, section, &sdt.p) == 1 && sdt.p;
    });
    if (!o.parsed)
        return o;
    SDT record;
    record.transport_stream_id = QString::number(PsiGet16(sdt.p->transport_stream_id));
    record.original_network_id = hex4(PsiGet16(sdt.p->original_network_id));
    // Service 101 with only the present/following flag set, running status 4 and descriptor 72
    // holding 1, 0, 0 becomes "101,0,-1,4,0,72.3.1-0-0-.,". Without descriptors the text ends in
    // ",," because the closing comma is written regardless.
    fillSlots(record.services, sdt.p->services, kKeptServices, [](const TServiceInfo& s) {
        QString text = QString::number(PsiGet16(s.service_id)) + QLatin1Char(',') + flag(s.eit_schedule_flag) +
                       QLatin1Char(',') + flag(s.eit_present_following_flag) + QLatin1Char(',') +
                       QString::number(s.running_status) + QLatin1Char(',') + flag(s.free_ca_mode) +
                       QLatin1Char(',');
        // A service's descriptors follow one another; one "," ends them all.
        for (const TDescriptorInfo* d = s.descriptors; d; d = d->next)
            text += descriptorText(*d, QLatin1Char('.'), QLatin1Char('-'), false, QLatin1StringView("."));
        return text + QLatin1Char(',');
    });
    out = std::move(record);
    return o;
}

ParseOutcome ParseNit(const QString& library, const uint8_t* section, NIT& out) {
    ParseOutcome o;
    Owned<TNitInfo, FreeNit> nit;
    WithSectoraEntry<ParseNitFn>(library, "ParseNIT", [&](ParseNitFn parse) {
        o.parsed = parse(&o.version, section, &nit.p) == 1 && nit.p;
    });
    if (!o.parsed)
        return o;
    NIT record;
    record.network_id = hex4(PsiGet16(nit.p->network_id));
    fillSlots(record.descriptors, nit.p->descriptors, kKeptNetworkDescriptors, [](const TDescriptorInfo& d) {
        return descriptorText(d, QLatin1Char(','), QLatin1Char('.'), true, QLatin1StringView(","));
    });
    // Descriptor payloads are hex in the NIT, and the two ids differ in base: stream 1 of original
    // network 1 with descriptor 65 holding 0, 1 becomes "1,0001,65.2.00-01-.,".
    fillSlots(record.transport_streams, nit.p->transport_streams, kKeptTransportStreams, [](const TTsInfo& t) {
        return QString::number(PsiGet16(t.transport_stream_id)) + QLatin1Char(',') +
               hex4(PsiGet16(t.original_network_id)) + QLatin1Char(',') + itemDescriptors(t.descriptors, true);
    });
    out = std::move(record);
    return o;
}

ParseOutcome ParseCat(const QString& library, const uint8_t* section, mux_cat_table& out) {
    ParseOutcome o;
    Owned<TCatInfo, FreeCatList> list;
    WithSectoraEntry<ParseCatFn>(library, "ParseCAT", [&](ParseCatFn parse) {
        o.parsed = parse(&o.version, section, &list.p) == 1;
    });
    if (!o.parsed)
        return o;
    mux_cat_table table;
    int n = 0;
    for (const TCatInfo* e = list.p; e && n < kKeptCatEntries; e = e->next, ++n) {
        CAT& c = table[std::size_t(n)];
        c.CA_system_id = QString::number(PsiGet16(e->ca_system_id));
        c.CA_PID = hex4(PsiGet16(e->ca_pid));
        // Every private byte, as many as the descriptor holds.
        const int count = e->private_data ? e->private_length : 0;
        // The count comes first, so the bytes 1, 255 give "2-1-255-" and an entry without private
        // data gives "0-".
        c.private_data = QString::number(count) + QLatin1Char('-');
        for (int i = 0; i < count; ++i)
            c.private_data += QString::number(e->private_data[i]) + QLatin1Char('-');
    }
    out = std::move(table);
    o.entries = n;
    return o;
}

} // namespace singlemux
