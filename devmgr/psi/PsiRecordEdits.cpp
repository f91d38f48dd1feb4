/*
 * Edits the singly linked record lists behind PSI tables and makes the descriptors that go into
 * them. The delete functions all go through one unlink helper, which walks to a position, closes
 * the gap and hands the record back detached. The append functions walk to the end of a list and
 * hang a new descriptor there. Setting a descriptor from text checks both texts completely before
 * it touches the record, so a throw leaves the old contents in place.
 */
#include "devmgr/psi/PsiRecordEdits.h"

#include "devmgr/psi/DescriptorCodecs.h"

#include <stdexcept>

namespace psi {

namespace {

// Takes record `index` out of the list headed by `head` and closes the list up.
template <class T>
T* unlink(T*& head, int index) {
    if (index < 0)
        throw std::out_of_range("list index out of bounds");
    // `link` is the address of the pointer that leads to the current record, so removing the first
    // record rewrites `head` itself without a special case. With two records and index 2 the walk
    // stops on the last null `next`, and the throw below comes before anything was changed.
    T** link = &head;
    for (int i = 0; *link && i < index; ++i)
        link = &(*link)->next;
    T* taken = *link;
    if (!taken)
        throw std::out_of_range("list index out of bounds");
    *link = taken->next;
    // Detached, so that walking on from the returned record does not lead back into the list it
    // left.
    taken->next = nullptr;
    return taken;
}

template <class T>
int countOf(const T* list) {
    int n = 0;
    for (; list; list = list->next)
        ++n;
    return n;
}

TDescriptorInfo* privateDescriptor() {
    const uint8_t zero = 0;
    return NewDescriptor(0xFE, 1, &zero);
}

// Takes ASCII digits and letters only; -1 marks everything else, such as blanks, signs or digits
// of other scripts.
int hexDigit(QChar c) {
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

TDescriptorInfo* DeleteServiceDescriptor(TServiceInfo* service, int index) {
    return unlink(service->descriptors, index);
}

TDescriptorInfo* DeleteStreamDescriptor(TStreamInfo* stream, int index) {
    return unlink(stream->descriptors, index);
}

TPmtItem DeletePmtItem(TPmtInfo* pmt, int index) {
    // Counted before the unlink, since the number decides which list the index falls in. With 2
    // program descriptors, index 1 is the second descriptor and index 3 becomes stream 1. A
    // negative index goes to the stream branch, stays negative there and throws.
    const int programDescriptors = countOf(pmt->descriptors);
    TPmtItem item;
    if (index >= 0 && index < programDescriptors)
        item.Descriptor = unlink(pmt->descriptors, index);
    else
        item.Stream = unlink(pmt->streams, index - programDescriptors);
    return item;
}

TDescriptorInfo* DeleteNitDescriptor(TNitInfo* nit, int index) {
    return unlink(nit->descriptors, index);
}

TTsInfo* DeleteNitTsEntry(TNitInfo* nit, int index) {
    return unlink(nit->transport_streams, index);
}

TDescriptorInfo* DeleteTsEntryDescriptor(TTsInfo* entry, int index) {
    return unlink(entry->descriptors, index);
}

// Only the last link is written: `d` keeps its own `next`, so it should come in detached unless a
// whole chain is to be appended.
TDescriptorInfo* AppendDescriptor(TDescriptorInfo*& list, TDescriptorInfo* d) {
    TDescriptorInfo** link = &list;
    while (*link)
        link = &(*link)->next;
    *link = d;
    return d;
}

TDescriptorInfo* AppendProgramPrivateDescriptor(TPmtInfo* pmt) {
    return AppendDescriptor(pmt->descriptors, privateDescriptor());
}

TDescriptorInfo* AppendStreamPrivateDescriptor(TStreamInfo* stream) {
    return AppendDescriptor(stream->descriptors, privateDescriptor());
}

TDescriptorInfo* NewMenuDescriptor(uint8_t tag) {
    static const uint8_t kName[] = {'d', 'e', 'f', 'a', 'u', 'l', 't'};
    if (tag == 0x40)
        return NewDescriptor(tag, sizeof kName, kName);
    if (tag == 0xFE)
        return privateDescriptor();
    uint8_t payload[11] = {};
    // The encoders fill in a record, so this one on the stack lends them the 11 zeroed payload
    // bytes; the descriptor handed out is made from those bytes afterwards.
    TDescriptorInfo scratch{tag, 11, {}, payload, nullptr};
    switch (tag) {
    case 0x44: EncodeCableDelivery(&scratch, "0800.0000", "006.8750", 2, 3, 15); break;
    case 0x43: EncodeSatelliteDelivery(&scratch, "000.80000", "000.0", "027.0000", 0, 0, 1, 0); break;
    case 0x5A: EncodeTerrestrialDelivery(&scratch, "500", 0, 0, 0, 0, 0, 0, 0, 0); break;
    default: return NewDescriptor(tag, 0, nullptr);
    }
    return NewDescriptor(tag, 11, payload);
}

TDescriptorInfo* AddServiceDescriptor(TServiceInfo* service, uint8_t tag) {
    if (tag == 0xFE)
        return AppendDescriptor(service->descriptors, privateDescriptor());
    if (tag == 0x48) {
        static const uint8_t kNoName[] = {0x01, 0x00, 0x06, 'N', 'o', 'N', 'a', 'm', 'e'};
        return AppendDescriptor(service->descriptors, NewDescriptor(0x48, sizeof kNoName, kNoName));
    }
    return nullptr;
}

void SetDescriptorFromHex(TDescriptorInfo* d, const QString& tagText, const QString& payloadText) {
    // Everything is read before anything is written: a refused text leaves
    // the descriptor whole.
    if (tagText.isEmpty())
        throw std::invalid_argument("tag is not hex");
    int tag = 0;
    for (QChar c : tagText) {
        const int v = hexDigit(c);
        if (v < 0)
            throw std::invalid_argument("tag is not hex");
        tag = tag * 16 + v;
        // Tested after each digit, so a long text cannot overflow `tag`: "1FF" fails at its third
        // digit, while "0048" passes as 48.
        if (tag > 0xFF)
            throw std::invalid_argument("tag does not fit one byte");
    }
    // The payload block holds 255 bytes.
    if (payloadText.size() > 2 * 255)
        throw std::invalid_argument("payload longer than 255 bytes");
    uint8_t bytes[255];
    const int pairs = int(payloadText.size() / 2);
    // Covers a last odd digit as well: "ABC" gives the single byte AB, but "ABX" is refused
    // although X would be dropped.
    for (QChar c : payloadText)
        if (hexDigit(c) < 0)
            throw std::invalid_argument("payload is not hex");
    for (int i = 0; i < pairs; ++i)
        bytes[i] = uint8_t(hexDigit(payloadText[2 * i]) * 16 + hexDigit(payloadText[2 * i + 1]));
    // A descriptor without a payload gets its block only here, after the last check that can
    // refuse the texts.
    if (!d->payload)
        d->payload = NewPsiBlock();
    d->descriptor_tag = uint8_t(tag);
    d->descriptor_length = uint8_t(pairs);
    std::copy(bytes, bytes + pairs, d->payload);
}

} // namespace psi
