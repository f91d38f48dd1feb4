/*
 * Turns an output's editor data into a byte string, so that two states can be compared with a
 * plain equality test. TBytes appends to one growing buffer: its record methods walk a table's
 * linked records and close them with an end mark, and lists() and of() run such a method over a
 * container of list heads. OutputFingerprint puts the parts in a fixed order, and a change in that
 * order or in the fields taken makes fingerprints kept earlier differ from new ones.
 */
#include "devmgr/tseditors/EditorFingerprint.h"

namespace {

class TBytes {
public:
    QByteArray out;
    void raw(const void* p, qsizetype n) { out.append(static_cast<const char*>(p), n); }
    // The length comes from the array's type, so a field declared with another size is still taken
    // whole, and a bare pointer does not compile here.
    template <size_t N>
    void field(const uint8_t (&b)[N]) { raw(b, N); }
    void byte(int v) { out.append(char(v)); }
    // A list's end, so two lists never read as one.
    void end() { out.append("\xFF\xFE", 2); }

    // The length byte goes in even when there is no payload, so a missing payload still differs
    // from an empty one of length 0. Tag 0x40 with the three payload bytes 41 42 43 gives 40 03 41
    // 42 43, and FF FE closes the list.
    void descriptors(const TDescriptorInfo* d) {
        for (; d; d = d->next) {
            byte(d->descriptor_tag);
            byte(d->descriptor_length);
            if (d->payload)
                raw(d->payload, d->descriptor_length);
        }
        end();
    }
    void pat(const TPatInfo* e) {
        for (; e; e = e->next) {
            field(e->program_number);
            field(e->pid);
        }
        end();
    }
    void cat(const TCatInfo* c) {
        for (; c; c = c->next) {
            field(c->ca_system_id);
            field(c->ca_pid);
            byte(c->private_length);
            if (c->private_data)
                raw(c->private_data, c->private_length);
        }
        end();
    }
    // Takes the one PMT it is given and does not follow a chain, unlike pat() and cat(). A null
    // record leaves just the end mark, so an empty place in a list still counts.
    void pmt(const TPmtInfo* p) {
        if (p) {
            field(p->program_number);
            field(p->pcr_pid);
            descriptors(p->descriptors);
            for (const TStreamInfo* s = p->streams; s; s = s->next) {
                byte(s->stream_type);
                field(s->elementary_pid);
                descriptors(s->descriptors);
            }
        }
        end();
    }
    void sdt(const TSdtInfo* s) {
        if (s) {
            field(s->transport_stream_id);
            field(s->original_network_id);
            for (const TServiceInfo* v = s->services; v; v = v->next) {
                field(v->service_id);
                byte(v->eit_schedule_flag);
                byte(v->eit_present_following_flag);
                byte(v->running_status);
                byte(v->free_ca_mode);
                descriptors(v->descriptors);
            }
        }
        end();
    }
    void nit(const TNitInfo* n) {
        if (n) {
            field(n->network_id);
            descriptors(n->descriptors);
            for (const TTsInfo* t = n->transport_streams; t; t = t->next) {
                field(t->transport_stream_id);
                field(t->original_network_id);
                descriptors(t->descriptors);
            }
        }
        end();
    }
    // A channel outside the container adds the end mark alone, so the parts after it keep their
    // place in the sequence.
    template <class List, class Each>
    void lists(const std::vector<List>& perChannel, int channel, Each each) {
        if (channel >= 0 && channel < int(perChannel.size()))
            for (const auto* head : perChannel[size_t(channel)])
                (this->*each)(head);
        end();
    }
    template <class List, class Each>
    QByteArray of(const List& heads, Each each) {
        for (const auto* head : heads)
            (this->*each)(head);
        end();
        return out;
    }
};

} // namespace

QByteArray OutputFingerprint(const TTsEditorData& d, int output) {
    TBytes b;
    // The table containers hold the inputs first, then the outputs: with 8 inputs, output 1 is
    // channel 9. The program and PID maps further down are indexed by the output itself.
    const int ch = d.InputCount + output;
    b.lists(d.PatLists, ch, &TBytes::pat);
    if (ch < int(d.PatTsIds.size()))
        for (const uint32_t id : d.PatTsIds[size_t(ch)])
            b.raw(&id, sizeof id);
    b.end();
    b.lists(d.CatLists, ch, &TBytes::cat);
    b.lists(d.PmtLists, ch, &TBytes::pmt);
    b.lists(d.SdtActual, ch, &TBytes::sdt);
    b.lists(d.SdtOther, ch, &TBytes::sdt);
    b.lists(d.NitActual, ch, &TBytes::nit);
    b.lists(d.NitOther, ch, &TBytes::nit);
    if (output >= 0 && output < int(d.ProgramMaps.size()))
        b.raw(d.ProgramMaps[size_t(output)].data(), ProgramMapSize);
    b.end();
    if (output >= 0 && output < int(d.PidMaps.size()))
        for (const TPID& e : d.PidMaps[size_t(output)]) {
            // The name has no fixed length, so it is closed with a zero byte that keeps it apart
            // from the next entry's fields.
            b.byte(e.InputChannel);
            b.byte(e.OutputOrdinal);
            b.field(e.InputPid);
            b.field(e.OutputPid);
            b.byte(e.Kind);
            b.out.append(e.Name.toUtf8()).append('\0');
        }
    b.end();
    // The scrambled streams of the output.
    for (const TCaAssociation& a : d.CaAssociations)
        if (a[4] == output)
            b.raw(a.data(), qsizetype(a.size()));
    return b.out;
}

QByteArray AssociationsFingerprint(const TTsEditorData& d) {
    QByteArray out;
    for (const TCaAssociation& a : d.CaAssociations)
        out.append(reinterpret_cast<const char*>(a.data()), qsizetype(a.size()));
    return out;
}

QByteArray PatListsFingerprint(const PPAT_INFOS& lists) {
    return TBytes().of(lists, &TBytes::pat);
}

QByteArray SdtListsFingerprint(const PSDT_INFOS& lists) {
    return TBytes().of(lists, &TBytes::sdt);
}

QByteArray NitListsFingerprint(const PNIT_INFOS& lists) {
    return TBytes().of(lists, &TBytes::nit);
}

QByteArray PmtListsFingerprint(const PPMT_INFOS& lists) {
    return TBytes().of(lists, &TBytes::pmt);
}

QByteArray CatListsFingerprint(const PCAT_INFOS& lists) {
    return TBytes().of(lists, &TBytes::cat);
}
