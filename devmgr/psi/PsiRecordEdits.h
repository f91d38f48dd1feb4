#pragma once
// Edits of PSI record lists from the editors' menus: unlink one descriptor,
// stream or transport-stream entry, append a private or service descriptor,
// set a descriptor from hex texts.
//
// Indexes count from 0 in list order. An index outside the list throws
// std::out_of_range and changes nothing. An unlinked record is handed back,
// not freed: a tree node or a kept list may still refer to it, so the caller
// decides when it goes.
#include "sectora/PsiRecords.h"

#include <QString>

namespace psi {

TDescriptorInfo* DeleteServiceDescriptor(TServiceInfo* service, int index);
TDescriptorInfo* DeleteStreamDescriptor(TStreamInfo* stream, int index);
// Program descriptors then streams count as one sequence. Exactly one of the
// results is set.
struct TPmtItem {
    TDescriptorInfo* Descriptor = nullptr;
    TStreamInfo* Stream = nullptr;
};
TPmtItem DeletePmtItem(TPmtInfo* pmt, int index);
TDescriptorInfo* DeleteNitDescriptor(TNitInfo* nit, int index);
TTsInfo* DeleteNitTsEntry(TNitInfo* nit, int index);
TDescriptorInfo* DeleteTsEntryDescriptor(TTsInfo* entry, int index);

// Tag 0xFE, length 1, payload 00, appended; the new descriptor.
TDescriptorInfo* AppendProgramPrivateDescriptor(TPmtInfo* pmt);
TDescriptorInfo* AppendStreamPrivateDescriptor(TStreamInfo* stream);
// Appends to any descriptor list.
TDescriptorInfo* AppendDescriptor(TDescriptorInfo*& list, TDescriptorInfo* d);
// 0xFE: the private descriptor; 0x48: a service descriptor of type 1 without
// provider, named "NoName". Any other tag: nothing (null).
TDescriptorInfo* AddServiceDescriptor(TServiceInfo* service, uint8_t tag);

// A new descriptor as the editors' "Add ..." menus make it: 0x40 the network
// name "default", 0xFE one byte 00, 0x44, 0x43 and 0x5A the cable,
// satellite and terrestrial defaults (800 MHz 6.875 Msymbol/s 64-QAM;
// 0.8 GHz QPSK 27 Msymbol/s; 500 × 10 Hz), any other tag empty.
TDescriptorInfo* NewMenuDescriptor(uint8_t tag);

// tag = tagText as hex, payload one byte a pair of digits (a last odd digit
// is dropped), descriptor_length the number of pairs. A text that is not hex,
// a tag above FF or a payload of more than 510 digits throws
// std::invalid_argument and leaves the descriptor as it was.
void SetDescriptorFromHex(TDescriptorInfo* d, const QString& tagText, const QString& payloadText);

} // namespace psi
