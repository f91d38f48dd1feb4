#pragma once
// What a NIT tree shows of one section of a device's stored NIT, as plain
// nodes: the windows put them into their tree controls. One routine serves
// every page; the options say where the pages differ (how many network
// descriptors, their order, terrestrial streams, how a stream's private
// descriptors hang). Own folder only; NitEditors is the way in for others.
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace nittree {

struct Node {
    QString text;
    std::vector<Node> children;

    Node& add(const QString& childText) {
        children.push_back(Node{childText, {}});
        return children.back();
    }
};

// The values of one section, by key without "in_" (net_id, qam_ts_id...);
// a missing key reads as an empty text.
using SectionValues = QHash<QString, QString>;

// The keys a build reads.
const QStringList& SourceKeys();

struct Options {
    // Network descriptors shown: fields 1..n of net_name.
    int descriptorFields = 20;
    // Names and other descriptors in one run, as stored; else names first.
    bool storedOrder = false;
    // A "logical_channel_descriptor" node with its services.
    bool lcnNode = true;
    // Entries read of each delivery list.
    int deliveryEntries = 41;
    // Terrestrial streams and "COFDM_descriptor".
    bool terrestrial = true;
    // The satellite descriptor goes to every stream left without one when
    // the first satellite entry has an original network id (no counter).
    bool satelliteToRest = false;
    // A stream's descriptor slot is its position among the occupied slots
    // (the input channel trees), else the first slot holding its id.
    bool slotByPosition = false;
    // Where the slot by position is looked up (kind 1 the service lists,
    // 2 the private descriptors): 1000 when the stream has none.
    std::function<int(int kind, const QString& tsId)> descriptorSlotByPosition;
    // Several sections built together walk as one tree: the counters of the
    // original network ids and of the delivery descriptors run on from one
    // section to the next; the logical channels, the descriptor-slot lists
    // and the delivery counts are those of the first section's values; and
    // a stream of the descriptor-slot lists is added to every section when
    // no section has it yet.
    bool sharedWalks = false;
    enum class TsPrivate { Node, Direct, None };
    // Private descriptors of a stream: under a "user_descriptor" node, as
    // "user_descriptor:0X.." children of the stream, or not shown.
    TsPrivate tsPrivate = TsPrivate::Node;
};

// The options of the pages.
Options OutputTree();           // QAM 4 in 1, DVB-T, encoder multiplexer, both input tabs
Options ScramblerOutputTree();  // the scrambling multiplexer's check tree
Options ChannelInputTree();     // channel n of the multiplexers' input trees
Options CopiedOutputTree(int descriptorFields); // the output after a whole-output copy
Options SingleMuxOutputTree();  // the single-channel multiplexer's output tree

// The children of a section node, built into `section` in the order the
// pages add them. A stored number that must be decimal and is not throws
// nitvalues::EConvertError; what was built up to there stays in `section`.
void BuildSection(const SectionValues& values, const Options& options, Node& section);
// Sections built together (values[i] into *sections[i]), step by step over
// all of them; as BuildSection for each when the walks are not shared.
// first: the first section's values for shared walks (else values[0]).
void BuildSections(const std::vector<SectionValues>& values, const Options& options,
                   const std::vector<Node*>& sections, const SectionValues* first = nullptr);

// One descriptor slot as display fields, each followed by "|": kind 1 a
// service-list slot ("65.3.00-01-01-."), two fields a service (service_id
// in decimal, type name); any other kind a private slot ("254.1.00-.|"),
// one field a descriptor (its tag in hex, at least two digits). A length
// or tag that is not decimal throws nitvalues::EConvertError.
QString DecodeDescriptorSlot(int kind, const QString& slotText);
// The name of a service type; a type the table does not name shows its
// code.
QString ServiceTypeName(int type);
// The twelve service types the property grids offer, for the types 1 to 12.
const QStringList& ServiceTypeChoices();
// "default" from the bytes of a network_name descriptor entry
// ("64,7,64.65.66.61.75.6C.74.,"), code page 936.
QString NetworkName(const QString& entry);
// "FE" for 254, "05" for 5: a decimal tag in upper-case hex.
QString TagHex(const QString& decimalTag);

} // namespace nittree
