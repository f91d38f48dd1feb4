#pragma once
// The NIT of a device as text values of its section in Setting.vqs, as plain
// functions over texts. A value is a list of sections, each ended by "\"; a
// list key's section is a list of slots, each ended by ","; descriptors and
// logical channel entries inside a text are each ended by "|". Everything
// counts from 1; a section, slot or entry beyond the last separator reads as
// an empty text. Shared with the other folders that work on these values
// (the multiplexer's slot lists, the NIT store), like NitKeys.h.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace nitvalues {

inline constexpr QChar SectionEnd{u'\\'};
inline constexpr QChar SlotEnd{u','};
inline constexpr QChar EntryEnd{u'|'};
// The settings store reads back at most this many characters of a value; a
// longer value is never written.
inline constexpr int MaxValueLength = 32767;
// Slots a section of the delivery lists holds, and the most a service-list
// or private descriptor-slot list may grow to.
inline constexpr int DeliverySlots = 40;
inline constexpr int DescriptorSlots = 80;

// A stored number that is not decimal: ends the operation that reads it.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const QString& text);
};

// Decimal digits only, up to the largest 32-bit integer; else EConvertError.
int DecimalValue(const QString& text);

// Typed values are stored as typed; only a number its field cannot hold is
// refused. A text of decimal digits above max, of hex digits above max:
bool DecimalTooWide(const QString& text, qint64 max);
bool HexTooWide(const QString& text, quint64 max);

// ----- Sections and slots --------------------------------------------------
QString Section(const QString& value, int s);
QString Slot(const QString& section, int n);
// Slot n of section s of a value.
QString SectionSlot(const QString& value, int s, int n);
// Separators a text holds: the sections ended, the slots of a section.
int SectionCount(const QString& value);
int SlotCount(const QString& section);
// Non-empty fields of a section (the occupied slots when it has no gap).
int NonEmptyCount(const QString& section);
// Fields 1..n of a section (missing ones empty).
QStringList Slots(const QString& section, int n);
// Each text followed by ",".
QString JoinSlots(const QStringList& items);

// Section s of the value replaced by text, every other byte kept. None when
// the value does not end section s or the text holds a "\".
std::optional<QString> ReplaceSection(const QString& value, int s, const QString& text);
// Slot n of the section replaced by text, every other byte kept. A section
// that holds fewer than n slots is first filled up with empty slots when n
// lies in 41..growTo (a descriptor-slot list made with 40 slots); otherwise,
// or when the text holds "," or "\", none.
std::optional<QString> ReplaceSlot(const QString& section, int n, const QString& text, int growTo = 0);
// Sections 1 to max(4, s, sections stored) of the value, each ended, with
// section s in place of the stored one: how an operation on one section of a
// four-section value writes it back.
QString WithSection(const QString& value, int s, const QString& text);
// Section 1 followed by three empty sections: how the section-1 operations
// of the one-NIT pages write a value back.
QString AsFirstSection(const QString& section);
// Slot n taken out, the later slots moved up one, the section filled up
// with empty slots (or cut) to exactly slotCount slots. An n outside
// 1..slotCount takes nothing out.
QString RemoveSlot(const QString& section, int n, int slotCount);

// Searches of a slot list; each gives 0 when nothing fits.
// Position of text among fields 1..count, count being the non-empty fields:
// the occupied slots of a list without gaps.
int PositionInFirstCount(const QString& section, const QString& text);
// First of all the slots of the section (its "," count) that equals text.
int MatchingSlot(const QString& section, const QString& text);
// First of slots 1..lastSlot that is empty (missing slots are empty).
int FirstFreeSlot(const QString& section, int lastSlot);

// ----- "|" entries -----------------------------------------------------------
// The entries of a text, each without its bar; text after the last bar is
// not an entry.
QStringList Entries(const QString& text);
// Each entry followed by "|".
QString JoinEntries(const QStringList& entries);
// The first field of an entry: a network descriptor's tag up to its first
// ",", a transport-stream descriptor's up to its first ".".
QString NetworkDescriptorTag(const QString& entry);
QString TsDescriptorTag(const QString& entry);
inline const QString NetworkNameTag = QStringLiteral("64");
// The entries of a network-loop text other than the network_name descriptor.
QStringList UserDescriptors(const QString& text);

// ----- Text forms ------------------------------------------------------------
// Network loop: "64,7,64.65.66.61.75.6C.74.," (tag, length, bytes each with
// ".", then ",").
QString NetworkDescriptorText(int tag, const QByteArray& bytes);
// Transport-stream loop: "254.1.00-." (tag, length, bytes each with "-",
// then ".").
QString TsDescriptorText(int tag, const QByteArray& bytes);
// "1,1,1," for service 1, visible, channel 1.
QString LcnEntryText(int serviceId, bool visible, int channel);
// An entry packed for the logical channel descriptor: service id, then the
// flag in bit 15, bits 14..10 set and the number in bits 9..0. Takes the
// entry with or without its bar; a field that is not decimal throws.
QByteArray PackLcnEntry(const QString& entry);
// A stored descriptor as the property grid shows it: "FE,1,00,". A tag that
// is not decimal throws.
QString NetworkDescriptorGridText(const QString& entry);
QString TsDescriptorGridText(const QString& entry);

// ----- Enumerations (texts compared exactly, case included) ------------------
struct EnumerationText {
    QString text;
    int value;
};
// The texts of a list key ("in_" twins included); empty for a list without.
const QList<EnumerationText>& EnumerationTexts(const QString& listKey);
std::optional<int> EnumerationValue(const QString& listKey, const QString& text);
// The first text of that value; empty when none.
QString EnumerationName(const QString& listKey, int value);

// ----- Adder defaults and empty forms ----------------------------------------
struct DefaultField {
    int code; // SetDeviceField code of the output key
    QString key;
    QString text;
};
// What a new cable, satellite or terrestrial delivery entry gets.
const QList<DefaultField>& CableDefaults();
const QList<DefaultField>& SatelliteDefaults();
const QList<DefaultField>& TerrestrialDefaults();
// The network_name descriptor of a new section, "default", with its bar.
QString DefaultNetworkNameEntry();
// The first logical channel entry of a new list, with its bar.
QString DefaultLcnEntry();

// n empty sections.
QString EmptySections(int n);
// `slotCount` empty slots in section 1, then sections 2 to 4 empty.
QString EmptyListFirstSection(int slotCount);
// `slotCount` empty slots in each of `sections` sections.
QString EmptyListEverySection(int slotCount, int sections);

// ----- List tests of the NIT builder (entries each followed by ",") ----------
// 1 when text is an entry, or empty; else 0.
int ListContains(const QString& list, const QString& text);
// 0 when text is an entry of list1 and not of list2; else 100.
int InFirstListOnly(const QString& list1, const QString& list2, const QString& text);
// 0 when text is an entry of both; else 100.
int InBothLists(const QString& list1, const QString& list2, const QString& text);
// The largest number of the list; throws when an entry is not decimal, the
// first included (so a list without entries throws).
int MaxListValue(const QString& list);
// Bytes typed as "00-01-02": the number of whole 3-character groups of the
// text with "-" appended when each is two hex digits and "-", else 0.
// Characters after the last whole group are not looked at.
int CountDashHexBytes(const QString& text);

} // namespace nitvalues
