#pragma once
// What the shared descriptor pages store when the user commits a field: the
// rules every PSI editor applies to a network name, a private descriptor,
// the delivery systems, the service list, the logical channels and a
// service's names. Each reads its page, checks the text and stores into the
// descriptor. The result is the key of the message the editor shows ("" when
// the value was stored or nothing happened); a refused value leaves the
// descriptor as it was, and the page shows the stored value again where the
// rule says so.
#include "devmgr/psi/DescriptorPages.h"

#include <optional>

namespace psi {

// The bytes a name takes on the wire (code page 936).
int NameByteCount(const QString& text);

// A descriptor tag as typed: 1 or 2 hex digits (blanks around it ignored).
// An empty text is no tag.
std::optional<uint8_t> DescriptorTagValue(const QString& text);
// A payload as typed: trimmed, upper-cased, an odd count of digits padded
// with a "0" in front (`text` becomes that form); hex digits only, at most
// 255 bytes, else nothing.
std::optional<QByteArray> DescriptorPayloadValue(QString& text);
// The centre frequency field holds 32 bits of 10 Hz.
constexpr quint64 kTerrestrialFrequencyMax = 0xFFFFFFFFull;

// The page's name, trimmed; more than 255 bytes: "input", the stored name back.
QString CommitNetworkName(TNetworkNamePage& page, TDescriptorInfo* d);
// A tag of 1..2 hex digits: stored, the field shows it upper-cased; else
// "isinteger". `stored` tells whether the tag went in.
QString CommitDescriptorTag(plat::TEdit* edit, TDescriptorInfo* d, bool& stored);
// Hex digits, an odd count padded with a "0" in front, at most 255 bytes;
// else "isinteger" and nothing changes.
QString CommitDescriptorPayload(TUserDescriptorPage& page, TDescriptorInfo* d);
// The same while the user types: the edit keeps the text as typed, so no
// "0" goes in front of a half-typed byte.
QString StoreDescriptorPayload(TUserDescriptorPage& page, TDescriptorInfo* d);
// Numbers within the fields' ranges, written in the fields' forms; else
// "input" and the stored values back.
QString CommitCableDelivery(TCableDeliveryPage& page, TDescriptorInfo* d);
QString CommitSatelliteDelivery(TSatelliteDeliveryPage& page, TDescriptorInfo* d);
QString CommitTerrestrialDelivery(TTerrestrialDeliveryPage& page, TDescriptorInfo* d);
// The entry of the page's fields appended ("isint" for an id outside
// 0..65535, the id field then has the focus; "input" when the list no
// longer fits the descriptor, and the entry is not added). With no service
// type chosen the type list gets the focus and nothing is said.
QString AddServiceListEntry(TServiceListPage& page, TDescriptorInfo* d);
QString DeleteServiceListEntry(TServiceListPage& page, TDescriptorInfo* d);
// The selected line into the id and type fields.
void ShowServiceListSelection(TServiceListPage& page);
// "isint" (the failing field selected) for an id outside 0..65535 or a
// number outside 0..1023; "input" when the list no longer fits.
QString AddLogicalChannel(TLogicalChannelPage& page, TDescriptorInfo* d);
QString DeleteLogicalChannel(TLogicalChannelPage& page, TDescriptorInfo* d);
// Every service_descriptor of the service gets the names (trimmed), its
// service type kept; "input" when both together take more than 252 bytes.
QString SetServiceNames(TServiceInfo* service, const QString& serviceName, const QString& providerName);
// One service_descriptor rebuilt: the type, the provider and the service
// name (trimmed); "input" when both names take more than 252 bytes.
QString SetServiceDescriptor(TDescriptorInfo* d, int serviceType, const QString& serviceName,
                             const QString& providerName);
// Every service_descriptor of the service gets this service type.
void SetServiceType(TServiceInfo* service, int serviceType);

} // namespace psi
