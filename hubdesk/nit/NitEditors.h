#pragma once
// The NIT, SDT and service-list trees of the device pages and the NIT kept
// as keys of a device's section (the key groups are in NitKeys.h, the value
// layout in NitValues.h).
//
// The operations on the stored NIT work on the device selected in the
// equipment tree, or on an exchange's or a page's device (see Device): each opens Setting.vqs, reads what it needs and writes a change
// back before it returns. Twins: the plain form works on section 1,
// "InSection" on section s, "Input" on the "in_" keys. A writer returns
// whether it wrote; it writes nothing when the section or slot it names is
// missing, when a text would break the layout or when the value would grow
// past what the store reads back. A stored number that is not decimal throws
// nitvalues::EConvertError before anything is written; the event guard of
// the main window drops it.
#include "hubdesk/SectionScratch.h"
#include "hubdesk/Subsystem.h"
#include "hubdesk/nit/NitEditor.h"
#include "platform/Controls.h"
#include "platform/TreeView.h"
#include "platform/VerticalGrid.h"

#include <QHash>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QMenu;
namespace nittree {
struct Node;
struct Options;
}
namespace nitrecord {
enum class StoreKind;
}

class NitEditors : public Subsystem {
public:
    // Puts the NIT trees and their menus on the encoder multiplexer, DVB-T
    // and QAM 4 in 1 pages.
    explicit NitEditors(const PageServices& frm);

    // ===== NIT trees (NitTrees.cpp) =====
    // The page editors build their trees with these; a build only reads the
    // stored values. One stored descriptor slot as display fields, each
    // followed by "|": kind 1 "service_list" (service_id, type name per
    // service), any other kind "private_des" (a tag in hex per descriptor).
    QString ServiceListToTree(int kind, int section, int slot);
    QString InputServiceListToTree(int kind, int section, int slot);
    // Section s ("in_" values when input) as a node below root, when the
    // section has a network.
    void BuildSingleSectionTree(plat::TTreeView* tree, bool input, int s, plat::TTreeNode* root,
                                const QString& sectionText);
    // The sections of net_id below the branch node, "section:0".."section:3".
    void BuildSectionsBelow(plat::TTreeView* tree, plat::TTreeNode* branch, const nittree::Options& options,
                            int stateIndex);
    // Channel n's "NIT" node of a multiplexer's input tree from section n
    // of the "in_" values.
    void BuildChannelInputTree(plat::TTreeView* tree, int n);
    // Level-1 node of the tree whose text begins with "NIT"; null when none.
    static plat::TTreeNode* NitBranch(plat::TTreeView* tree);
    // Input channel n's NIT becomes the output NIT once the user agrees to
    // replace an existing one: CopyWholeOutput makes it section 1 and
    // rebuilds the output tree (a check tree without boxes below "NIT");
    // CopyInputNitToOutput makes it section n and leaves the rebuild to its
    // caller.
    void CopyWholeOutput(int n, plat::TTreeView* tree, int descriptorFields, bool checkTree);
    void CopyInputNitToOutput(int n);

    // ===== The page editors (NitEditor.h) =====
    // The output NIT editor of a page: its add and delete commands and the
    // lookups in its tree.
    NitEditor& editor(NitPage page) const { return *Editors[std::size_t(page)]; }

    // ===== NIT property grids (NitGrids.cpp) =====
    // The grids' one edit state: the value before an edit, the edited row,
    // its new value.
    void GridEditing(const std::optional<QString>& oldValue);
    // The refusal of a value that does not fit its row, said; 100.
    int Invalid();
    // Every value written, or none when one would not read back whole.
    bool WriteAll(const QList<std::pair<QString, QString>>& writes);
    QString EditingOldValue;
    QString EditedRowValue;
    QString EditedRowCategory;
    int EditedRowIndex = 0;
    // The stored text of the service list slot, TS or network user
    // descriptor an output display showed last; empty after a display
    // that could not read it. The single-channel multiplexer's output
    // tree shares it (its NIT click context).
    QString CurrentDescriptorText;
    int NetworkDescriptorRowsChanged = 0;
    int TsDescriptorRowsChanged = 0;

    // ===== Controls (NitPages.cpp) =====
    plat::TTreeView* TreeView10 = nullptr; // encoder multiplexer, root "NIT"
    plat::TPageControl* PageControl20 = nullptr; // QAM 4 in 1: "Input", "Output"
    plat::TTreeView* TreeView11 = nullptr; // QAM 4 in 1 input, roots "CH1".."CH4"
    plat::TTreeView* TreeView12 = nullptr; // QAM 4 in 1 output
    plat::TPageControl* DvbtNitPages = nullptr; // DVB-T: "Input", "Output"
    plat::TTreeView* tv1 = nullptr; // DVB-T input, root "NIT"
    plat::TTreeView* tv2 = nullptr; // DVB-T output
    plat::TVerticalGrid* cxVerticalGrid5 = nullptr; // beside TreeView10
    plat::TVerticalGrid* cxVerticalGrid6 = nullptr; // beside TreeView11, read-only
    plat::TVerticalGrid* cxVerticalGrid7 = nullptr; // beside TreeView12
    plat::TVerticalGrid* cxVerticalGrid8 = nullptr; // beside tv1, read-only
    plat::TVerticalGrid* cxVerticalGrid9 = nullptr; // beside tv2
    QMenu* PopupMenu8 = nullptr; // TreeView10
    QAction *g4Section = nullptr, *g4ts = nullptr, *g4netname = nullptr, *g4privatedescriptor = nullptr,
            *g4lnc = nullptr, *g4qam = nullptr, *g4qpsk = nullptr, *g4COFDM = nullptr, *g4Serivicelist = nullptr,
            *g4delete = nullptr, *N13 = nullptr, *g4send = nullptr;
    QMenu* PopupMenu9 = nullptr; // PageControl20, the output tree's commands
    QAction *q4Section = nullptr, *q4ts = nullptr, *q4netname = nullptr, *q4privatedescriptor = nullptr,
            *q4lnc = nullptr, *q4qam = nullptr, *q4qpsk = nullptr, *q4COFDM = nullptr, *q4Serivicelist = nullptr,
            *q4delete = nullptr;
    QMenu* PopupMenu10 = nullptr; // TreeView11
    QAction* MenuItem25 = nullptr;
    QMenu* PopupMenu11 = nullptr; // tv2
    QAction *TSection = nullptr, *Tts = nullptr, *Tnetname = nullptr, *Tprivatedescriptor = nullptr, *Tlnc = nullptr,
            *Tqam = nullptr, *Tqpsk = nullptr, *TCOFDM = nullptr, *TSerivicelist = nullptr, *Tdelete = nullptr,
            *Treadnit = nullptr, *Tenabled = nullptr;
    QMenu* PopupMenu12 = nullptr; // tv1
    QAction *T_save_nit = nullptr, *Treadinnit = nullptr;

    // ===== The controls' handlers (NitMenuHandlers.cpp) =====
    // Each runs its page editor's operation on the page's tree.
    // Encoder multiplexer, TreeView10.
    void g4SectionClick();
    void g4tsClick();
    void g4netnameClick();
    void g4privatedescriptorClick();
    void g4lncClick();
    void g4qamClick();
    void g4qpskClick();
    void g4COFDMClick();
    void g4SerivicelistClick();
    void g4deleteClick();
    void TreeView10Change();
    // QAM 4 in 1, TreeView12 (output) and TreeView11 (input).
    void q4SectionClick();
    void q4tsClick();
    void q4netnameClick();
    void q4privatedescriptorClick();
    void q4lncClick();
    void q4qamClick();
    void q4qpskClick();
    void q4COFDMClick();
    void q4SerivicelistClick();
    void q4deleteClick();
    void TreeView12Change();
    void TreeView11Change();
    void MenuItem25Click();
    // DVB-T, tv2 (output) and tv1 (input).
    void TSectionClick();
    void TtsClick();
    void TnetnameClick();
    void TprivatedescriptorClick();
    void TlncClick();
    void TqamClick();
    void TqpskClick();
    void TCOFDMClick();
    void TSerivicelistClick();
    void TdeleteClick();
    void tv2Change();
    void tv2Click();
    void tv1Change();
    void tv1Click();
    void T_save_nitClick();
    // The scrambling multiplexer's output NIT branch (RzCheckTree1) and its
    // input tree's "Save to output".
    void jrjqamClick();
    void jrjqpskClick();
    void jrjCOFDMClick();
    void jrjSerivicelistClick();
    void jrjnetnameClick();
    void privatedescriptor1Click();
    void Savetooutput2Click();
    // The single-channel multiplexer's input tree's "Save to output".
    void Savetooutput1Click();
    // The output grids' editing and edited events (QAM 4 in 1, DVB-T,
    // encoder multiplexer), and the DVB-T input grid's, which puts every
    // edit back.
    void cxVerticalGrid7Editing(plat::TGridRow* row, const std::optional<QString>& oldValue);
    void cxVerticalGrid7Edited(plat::TGridRow* row, const QString& category, int index,
                               const std::optional<QString>& value);
    void cxVerticalGrid9Editing(plat::TGridRow* row, const std::optional<QString>& oldValue);
    void cxVerticalGrid9Edited(plat::TGridRow* row, const QString& category, int index,
                               const std::optional<QString>& value);
    void cxVerticalGrid5Editing(plat::TGridRow* row, const std::optional<QString>& oldValue);
    void cxVerticalGrid5Edited(plat::TGridRow* row, const QString& category, int index,
                               const std::optional<QString>& value);
    void cxVerticalGrid8Editing(plat::TGridRow* row, const std::optional<QString>& oldValue);
    void cxVerticalGrid8Edited(plat::TGridRow* row, const QString& category, int index,
                               const std::optional<QString>& value);

    // ===== The pages' routines by name (NitPageRoutines.cpp) =====
    // Each runs its page editor's operation on that page's tree. s: a
    // section (the QAM 4 in 1 channel 1..4); t: a QAM 4 in 1 channel's
    // index 0..3; n: an input channel; b: the DVB-T section (1).
    // The trees built afresh from the stored values.
    void BuildNitTreeScrambler();
    void BuildNitTreeEncoderMux();
    void BuildNitTreeQam4(int s);
    void BuildNitTreeQam4Input(int s);
    void BuildNitTreeDvbt(int b);
    void BuildNitTreeDvbtInput(int b);
    void BuildInputNitTreeSingleMux(int n);
    void BuildInputNitTreeScrambler(int n);
    // Input channel n's NIT made the whole output NIT once the user agrees
    // to replace one, and the output tree built again.
    void CopyInputNitToOutputScrambler(int n);
    void CopyInputNitToOutputSingleMux(int n);
    // The lookups: the absolute index of the first matching node, 0 when
    // none; the TsNodeExists tests 100 when the stream's node exists, else 0.
    int FindNetworkNameNodeEncoderMux();
    int FindNetworkNameNodeQam4(int s);
    int FindNetworkNameNodeDvbt();
    int FindNetworkNameNodeQam4Input(int s);
    int FindNetworkNameNodeSingleMux();
    int FindLcnNodeQam4(int s);
    int FindLcnNodeDvbt();
    int FindLcnNodeQam4Input(int s);
    int FindLcnNodeEncoderMux();
    int FindLcnNodeSingleMux();
    int FindNitNetworkNameNodeSingleMux();
    int FindNitNetworkNameNodeScrambler();
    int FindNitNetworkNameNodeEncoderMux();
    int FindNitNetworkNameNodeQam4(int s);
    int FindNitNetworkNameNodeDvbt();
    int FindOrigNetIdNodeScrambler(const QString& tsId);
    int FindOrigNetIdNodeEncoderMux(const QString& tsId);
    int FindOrigNetIdNodeQam4(const QString& tsId, int t);
    int FindOrigNetIdNodeSingleMux(const QString& tsId);
    int FindOrigNetIdNodeDvbt(const QString& tsId);
    int TsNodeExistsSingleMux(const QString& tsId);
    int TsNodeExistsScrambler(const QString& tsId);
    int TsNodeExistsEncoderMux(const QString& tsId);
    int TsNodeExistsQam4(const QString& tsId, int s);
    int TsNodeExistsDvbt(const QString& tsId);
    int TsNodeExistsQam4Input(const QString& tsId, int s);
    int TsNodeExistsDvbtInput(const QString& tsId);
    int TsNodeExistsSingleMuxInput(int n, const QString& tsId);
    int TsNodeExistsScramblerInput(int n, const QString& tsId);
    int FindTsUserDescriptorNodeSingleMux(const QString& tsId);
    int FindTsUserDescriptorNodeDvbt(const QString& tsId);
    int FindTsUserDescriptorNodeScrambler(const QString& tsId);
    int FindTsUserDescriptorNodeEncoderMux(const QString& tsId);
    int FindTsUserDescriptorNodeQam4(const QString& tsId, int t);
    // The same as FindTsUserDescriptorNodeDvbt, for the DVB-T grid.
    int FindTsUserDescriptorNodeDvbtGrid(const QString& tsId);
    int FindTsDeliveryNodeScrambler(const QString& tsId);
    int FindTsDeliveryNodeEncoderMux(const QString& tsId);
    int FindTsDeliveryNodeQam4(const QString& tsId, int t);
    int FindTsDeliveryNodeDvbt(const QString& tsId);
    int FindTsDeliveryNodeSingleMux(const QString& tsId);
    int FindTsServiceListNodeSingleMux(const QString& tsNodeText);
    int FindTsServiceListNodeScrambler(const QString& tsNodeText);
    int FindTsServiceListNodeEncoderMux(const QString& tsNodeText);
    int FindTsServiceListNodeQam4(const QString& tsNodeText, int t);
    int FindTsServiceListNodeDvbt(const QString& tsNodeText);
    // The add commands on the selected node of the page's output tree.
    void AddNitSectionQam4();
    void AddNitTsQam4();
    void AddNitSectionDvbt();
    void AddNitTsDvbt();
    void AddQamDescriptorScrambler();
    void AddQpskDescriptorScrambler();
    void AddCofdmDescriptorScrambler();
    void AddQamDescriptorEncoderMux();
    void AddQpskDescriptorEncoderMux();
    void AddCofdmDescriptorEncoderMux();
    void AddQamDescriptorQam4();
    void AddQpskDescriptorQam4();
    void AddCofdmDescriptorQam4();
    void AddQamDescriptorDvbt();
    void AddQpskDescriptorDvbt();
    void AddCofdmDescriptorDvbt();
    // Every node below the scrambling multiplexer's "NIT" without a box.
    void ClearNitCheckStatesScrambler();
    void AddServiceListScrambler();
    void AddServiceListEncoderMux();
    void AddServiceListQam4();
    void AddServiceListDvbt();
    // One service more in the stream's service list.
    void AddServiceScrambler(const QString& tsId);
    void AddServiceEncoderMux(const QString& tsId);
    void AddServiceQam4(const QString& tsId, int t);
    void AddServiceDvbt(const QString& tsId);
    void AddServiceSingleMux(const QString& tsId);
    void AddNetworkNameScrambler();
    void AddNetworkNameEncoderMux();
    void AddNetworkNameQam4();
    void AddNetworkNameDvbt();
    void AddLcnDescriptorEncoderMux();
    void AddLcnDescriptorQam4();
    void AddLcnDescriptorDvbt();
    void AddLcnDescriptorSingleMux();
    // The next logical channel entry.
    void AddLcnEntryEncoderMux();
    void AddLcnEntryQam4(int s);
    void AddLcnEntryDvbt(int s);
    void AddLcnEntrySingleMux();
    void AddPrivateDescriptorScrambler();
    void AddPrivateDescriptorEncoderMux();
    void AddPrivateDescriptorQam4();
    void AddPrivateDescriptorDvbt();
    // A private descriptor (tag 0xFE) on the stream or on the network loop.
    void AddTsPrivateDescriptorScrambler(const QString& tsId);
    void AddTsPrivateDescriptorEncoderMux(const QString& tsId);
    void AddTsPrivateDescriptorQam4(const QString& tsId, int t);
    void AddTsPrivateDescriptorDvbt(const QString& tsId);
    void AddTsPrivateDescriptorSingleMux(const QString& tsId);
    void AddNetworkPrivateDescriptorScrambler();
    void AddNetworkPrivateDescriptorEncoderMux();
    void AddNetworkPrivateDescriptorQam4(int s);
    void AddNetworkPrivateDescriptorDvbt();
    void AddNetworkPrivateDescriptorSingleMux();
    // The grids: the selected node shown, the user descriptor rows again
    // after an edit, an edit stored (100 refused), a logical channel field.
    void ShowNitNodeQam4();
    void ShowNitNodeDvbt();
    void ShowNitNodeEncoderMux();
    void ShowNitNodeQam4Input();
    void ShowNitNodeDvbtInput();
    void ShowNetworkUserDescriptorRowsQam4();
    void ShowNetworkUserDescriptorRowsDvbt();
    void ShowNetworkUserDescriptorRowsEncoderMux();
    void ShowTsUserDescriptorRowsQam4();
    void ShowTsUserDescriptorRowsDvbt();
    void ShowTsUserDescriptorRowsEncoderMux();
    int EditNitNodeQam4(const QString& oldValue);
    int EditNitNodeDvbt(const QString& oldValue);
    int EditNitNodeEncoderMux(const QString& oldValue);
    void SetLcnFieldEncoderMux(int n, int i, const QString& text);
    void SetLcnFieldSingleMux(int n, int i, const QString& text);
    void SetLcnFieldQam4(int n, int i, const QString& text, int s);
    void SetLcnFieldDvbt(int n, int i, const QString& text, int s);
    // The selected node and what it stands for in the stored NIT.
    void DeleteNitNodeQam4();
    void DeleteNitNodeDvbt();
    void DeleteNitNodeEncoderMux();

    // ===== Storing a parsed NIT (NitStores.cpp) =====
    // frm.sections.NitRecord (and for StoreNitRecord frm.sections.NitVersion into
    // "nit_version") into the selected device's values: the output keys of
    // section 1, the output keys of section s, the "in_" keys of section s.
    // Call only after a parse of the section succeeded. The record is
    // decoded whole first: when a descriptor cannot be decoded nothing is
    // written. Missing keys and sections are made with empty slots. True
    // when the record was stored whole; false when nothing was written (no
    // device, s below 1, an undecodable descriptor, a value longer than the
    // store reads back, a refused write) or when slots beyond a section's 40
    // delivery or 80 descriptor slots were left out (the rest is stored).
    bool StoreNitRecord();
    bool StoreNitRecordInSection(int s);
    bool StoreInputNitRecord(int s);
    // The single-channel multiplexer's NIT file import: the output keys of
    // section 1 with every network descriptor kept in "net_name" (its
    // logical channels too, whose section of "net_lcn_des" is emptied), a
    // stream's logical channels among its private descriptors; no
    // "nit_version".
    bool StoreSingleMuxNitRecord();

    // ===== NIT key resets (NitKeyResets.cpp, ChannelNitReset.cpp) =====
    // The selected device's output NIT keys emptied: four sections of 40
    // slots (the QAM modulator 4 in 1), or one section.
    void ResetNitSettings();
    void ResetNitSettingsOneSection();
    // Its input NIT keys, one section; the input LCN list stays.
    void ResetInputNitSettings();
    // A QAM modulator 4 in 1 channel's section (1..4) of every output NIT
    // key emptied, the other sections kept.
    void ResetChannelNit(int channel);
    // The same for the input (in_) NIT keys.
    void ResetChannelInputNit(int channel);

    // ===== Resetting a device's tables (DeviceTableResets.cpp) =====
    // The selected device's output NIT keys emptied; "net_lcn_des" and
    // "nit_version" stay. The single-channel multiplexer's NIT file import
    // empties its keys with ClearOutputNitSingleMux, the same writes.
    void ClearOutputNit();
    void ClearOutputNitSingleMux();
    // The selected single-channel multiplexer's output and input NIT,
    // selection, output and [Mux_Descriptor] pdes keys emptied.
    void ResetSingleMuxTables();

    // Empty single-channel multiplexer program, NIT and SDT keys of that
    // device (not its terrestrial or logical channel keys), and the
    // selected device's "o_mux_info".
    void ResetDeviceTables(const QString& name);

    // ===== Logical channel entries, "net_lcn_des" (NitOperations.cpp) =====
    // Entry n without its bar; empty when there is none.
    QString GetLcnEntry(int n, int section);
    QString GetInputLcnEntry(int n, int section);
    QString GetLcnEntryFirstSection(int n);
    bool DeleteLcnEntry(int n);
    bool DeleteLcnEntryInSection(int n, int section);
    bool ClearLcnSection(int section);

    // ===== Network descriptors, "net_name" =====
    bool SetNetNameSection(int section, const QString& text);
    // The descriptors other than network_name, each with its bar.
    QString GetNetUserDescriptors(int section);
    // The n-th of them as grid text ("FE,1,00,"); which 1 the output NIT,
    // else the input NIT.
    QString GetNetUserDescriptorText(int which, int section, int n);
    // n counts every descriptor, network_name included.
    bool DeleteNetworkDescriptor(int section, int n);
    // n counts the descriptors other than network_name; an empty text
    // removes the descriptor.
    bool SetNetworkUserDescriptor(const QString& text, int section, int n);

    // ===== Transport-stream private descriptors, "private_des" =====
    // Descriptor `index` of the slot as grid text; empty when there is none.
    QString GetTsPrivateDescriptor(int section, int slot, int index);
    QString GetInputTsPrivateDescriptor(int section, int slot, int index);
    bool SetTsPrivateDescriptor(const QString& text, int section, int slot, int index);

    // ===== Descriptor slots =====
    // First empty slot of 1..80 of the "_ts_id" list; 1000 when all are taken.
    int NextServiceListSlot();
    int NextServiceListSlotInSection(int section);
    int NextPrivateDesSlot();
    int NextPrivateDesSlotInSection(int section);
    bool SetServiceListSlot(const QString& text, int section, int slot);
    // The slot's ts id and network id become empty; its descriptor stays.
    bool ClearServiceListSlotIds(int section, int slot);
    bool ClearPrivateDesSlotIds(int section, int slot);

    // ===== Finding a transport stream =====
    // Kinds 1 cable, 2 satellite, 5 terrestrial: position among the occupied
    // slots, 100 when absent; 3, 4, 6: the number of occupied slots.
    int FindTsIdPosition(int kind, const QString& tsId);
    int FindTsIdPositionInSection(int kind, const QString& tsId, int section);
    int FindInputTsIdPositionInSection(int kind, const QString& tsId, int section);
    // Kinds 1 cable and 2 satellite position (100 when absent); 3 cable,
    // any other satellite count.
    int FindInputTsIdPosition(int section, int kind, const QString& tsId);
    // The same, 0 instead of 100 when the list holds no entry.
    int InputTsIdPosition(int kind, int section, const QString& tsId);
    // Kinds 1 service list and 2 private: the slot holding the ts id, every
    // slot searched (free slots may lie before taken ones), 100 when none;
    // 3 service-list, other kinds private count.
    int TsDescriptorSlotOrCount(int kind, const QString& tsId);
    int TsDescriptorSlotOrCountInSection(int kind, const QString& tsId, int section);
    // Kind 1 service list, other kinds private: the first slot equal to the
    // ts id; 1000 when none is, 0 when the section has no slot.
    int FindTsDescriptorSlot(int kind, const QString& tsId);
    int FindTsDescriptorSlotInSection(int kind, const QString& tsId, int section);
    int FindInputTsDescriptorSlotInSection(int kind, const QString& tsId, int section);
    // The same "in_" lists: the ts id's position among the first count
    // entries; 1000 when absent, also when the section holds no entry.
    int FindInputTsDescriptorSlot(int kind, int section, const QString& tsId);
    // Whether the ts id is one of the first count entries of "qam_ts_id",
    // "qpsk_ts_id" or "cofdm_ts_id". Numbers compare by value ("007" is
    // 7); an entry written as `own` (the stream being edited) is passed over
    // when only its number matches.
    bool IsTsIdInDeliveryLists(const QString& tsId, const QString& own = QString());
    bool IsTsIdInDeliveryListsInSection(const QString& tsId, int section, const QString& own = QString());
    // The largest ts id of the delivery and descriptor-slot lists; 0 when
    // all are empty.
    int MaxTsId();
    int MaxTsIdInSection(int section);

    // ===== Writing ts ids =====
    // Slot `slot` of the kind's ts id list (1 "qam_ts_id", 2 "qpsk_ts_id",
    // 3 "service_list_ts_id", 4 "private_des_ts_id", 5 "cofdm_ts_id")
    // becomes text; the text "," empties it. The section-1 form writes
    // section 1 and three empty sections, the other keeps the others.
    bool SetTsIdSlot(int kind, const QString& text, int slot);
    bool SetTsIdSlotInSection(int kind, const QString& text, int slot, int section);

    // ===== Deleting transport streams =====
    // Kinds 1 cable, 2 satellite, 5 terrestrial: the slot leaves every list
    // of the group, the later ones move up, the section keeps 40 slots.
    bool DeleteDeliveryTsEntry(int kind, int slot);
    bool DeleteDeliveryTsEntryInSection(int kind, int slot, int section);

    // ===== NIT transport-stream slots (TsSlotDeletion.cpp) =====
    // Slot `slot` (1-80) of section 1 (or `section`, 1-4) taken out of the
    // three parallel lists of the kind (1 service list, else private
    // descriptors); the streams left close up in all three lists alike, free
    // slots gather at the end. A slot outside 1-80 still closes the lists
    // up. Always 0.
    int DeleteTsSlot(int kind, int slot);
    int DeleteTsSlotInSection(int kind, int slot, int section);

    // ===== A command's writes (NitAdders.cpp) =====
    // Thrown inside a command's writes: nothing it wrote stays; the texts,
    // when given, are told to the user.
    struct CommandRefused {
        QString english, chinese;
    };
    // The refusal of a write that would grow a value past what the store
    // reads back.
    static CommandRefused TooLongRefusal();
    // Runs a command's writes in one settings batch: all of them reach the
    // file, or none when one throws (a refusal is shown).
    bool RunWrites(const std::function<void()>& writes);
    // Slot n of section s of a list, or section s of a value, replaced;
    // refused when it does not fit.
    void PutSlot(const QString& key, int s, int n, const QString& text);
    void PutSection(const QString& key, int s, const QString& text, bool firstSectionForm = false);
    // The device's value of a key; empty when there is none.
    QString ReadValue(const QString& key) const;
    // Writes the whole value; false when there is no device or the value
    // is longer than the store reads back.
    bool WriteValue(const QString& key, const QString& value);

    // ===== The device of the NIT operations =====
    // The section the operations read and write: the device a page shows
    // while that page reads its rows, else the exchange's device while one
    // holds the link, else the selected device.
    QString Device() const;
    // A page reading its rows for its own device (see Device).
    class PageReads {
    public:
        PageReads(NitEditors& nit, const QString& device) : m_nit(nit), m_before(nit.PageDevice) {
            nit.PageDevice = device;
        }
        ~PageReads() { m_nit.PageDevice = m_before; }
        PageReads(const PageReads&) = delete;
        PageReads& operator=(const PageReads&) = delete;

    private:
        NitEditors& m_nit;
        QString m_before;
    };

private:
    // ----- Trees -----
    // Section s of every value a build reads ("in_" values when input).
    QHash<QString, QString> ReadNitSection(bool input, int s) const;
    // A section node under parent with what the section shows; a build that
    // stops at a stored number that is not decimal keeps the nodes made up
    // to there and throws on. stateIndex is given to every node added.
    void AddSectionNode(plat::TTreeView* tree, plat::TTreeNode* parent, const QString& text,
                        const QHash<QString, QString>& values, const nittree::Options& options, int stateIndex = -1);
    // The replace question; true for Yes.
    bool AskReplaceOutputNit();
    // Whether the copy may go on: no output NIT in that section yet, or Yes.
    bool ConfirmOutputReplace(int section);

    std::array<std::unique_ptr<NitEditor>, 5> Editors;
    QString PageDevice;

    bool StoreNit(nitrecord::StoreKind kind, int s);
    void WriteEmptyNit(const QStringList& networkKeys, const QStringList& listKeys, const QString& emptyList);
    void ResetChannelKeys(int channel, const QStringList& networkKeys, const QStringList& listKeys);
    struct TableReset;
    void WriteTableReset(const QString& device, const TableReset& reset);
    // Section s of a key rewritten: the section-1 form writes section 1 and
    // three empty sections, the others keep every other section.
    bool WriteSection(const QString& key, int section, const QString& text, bool firstSectionForm);
    int DeliveryPositionOrCount(const QString& prefix, int kind, const QString& tsId, int section);
    bool WriteTsIdSlot(int kind, const QString& text, int slot, int section, bool firstSectionForm);
    bool TsIdInDeliveryLists(const QString& tsId, int section, const QString& own);
    int DescriptorSlotOrCount(int kind, const QString& tsId, int section);
    int MatchingDescriptorSlot(const QString& prefix, int kind, const QString& tsId, int section);
    int NextFreeSlot(const QString& key, int section);
    int LargestTsId(int section);
    bool DeleteDeliveryEntry(int kind, int slot, int section, bool firstSectionForm);
    QString LcnEntry(const QString& key, int n, int section);
    bool RemoveLcnEntry(int n, int section, bool firstSectionForm);
    QString TsPrivateDescriptor(const QString& key, int section, int slot, int index);
};
