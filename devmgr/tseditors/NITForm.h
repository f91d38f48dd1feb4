#pragma once
// The NIT editor of the modulator windows: a page on a tab sheet of its
// host with one tree root per output channel ("CH1 NIT" ...). A ticked root
// means the device's NIT of that channel is replaced by the one edited here;
// below a root hang the channel's network id, network descriptors and
// transport-stream loop, and the pages on the right edit the selected one.
//
// The tree is the master copy: the records of a channel hang together as
// the NIT's lists, put in tree order after every change of the tree and
// before every build.
//
// Records: the editor owns every NIT its tree shows (those it made and
// those handed to LoadNit) and frees a record once no node carries it; a
// node only points at its record. ChannelNits are the host's copies of the
// inputs' NITs, handed over: the editor never shows one of them itself
// (loading one shows a copy) and frees them when it goes; a host that puts
// another record into a slot frees the old one first.
#include "devmgr/psi/NitDescriptorPages.h"
#include "platform/CheckTree.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Translator.h"
#include "sectora/PsiRecords.h"

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;

// Images of the tree: a root unticked and ticked; the nodes below a ticked
// and an unticked root.
enum : int {
    NitImageRootOff = 0,
    NitImageRootOn = 1,
    NitImageBelowOn = 4,
    NitImageBelowOff = 5,
};

// What a node of the tree stands for, by its place.
enum class TNitNode {
    None,
    Root,              // one channel
    NetworkId,         // "Network_id:XXXX", data the NIT
    NetworkGroup,      // "Network_Descriptors"
    TsGroup,           // "Transport_Stream_Descriptors"
    NetworkDescriptor, // data the descriptor
    TsEntry,           // data the transport-stream entry
    TsDescriptor,      // data the descriptor
};

class TForm_NIT : public QWidget {
public:
    // FormCreate: no NIT of any channel, all page tabs hidden, "Stream" shown.
    explicit TForm_NIT(QWidget* owner = nullptr);
    ~TForm_NIT() override;

    plat::Translator siLang_Encoder2644in1Form{1};
    QString Text(const QString& key) const { return siLang_Encoder2644in1Form.text(key); }

    // ---- fields the host fills ----
    std::array<TNitInfo*, 8> ChannelNits{};
    // One version (0..31) per channel; the host sets the length.
    std::vector<uint8_t> NitVersions;
    // The original_network_id of each channel's SDT as 4 hex digits; "" unknown.
    std::array<QString, 8> SdtNetworkIds;
    // The user ticked or unticked a channel's replacement switch.
    std::function<void(int channel)> OnSwitchClicked;

    // ---- controls ----
    QLabel* Label5 = nullptr;
    plat::TCheckTree* NITTree = nullptr;
    plat::TImageList ImageList1;
    plat::TPageControl* PageControl4 = nullptr;

    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr;      // Add NIT
    QAction* N2 = nullptr;      // Add The Input Channel NIT
    QAction* N3 = nullptr;      // Delete
    QAction* Add2 = nullptr;    // Add Network Name
    QAction* Add1 = nullptr;    // Add Private Descriptor
    QAction* AddTSA1 = nullptr; // Add TS
    QAction* AddCabledeliverysystemdescriptor1 = nullptr;
    QAction* AddSatelliteDeliverySystemDescriptor1 = nullptr;
    QAction* AddTerrestrialDeliverySystemDescriptor1 = nullptr;
    QAction* AddServicelistdescriptor1 = nullptr;
    QAction* AddLogical_Channel_Descriptor = nullptr;

    QWidget* Stream = nullptr;
    plat::TButton* Button1 = nullptr; // read: the host's handler
    plat::TButton* Button2 = nullptr; // send: the host's handler
    QLabel* Label9 = nullptr;
    QLabel* Label8 = nullptr;

    QWidget* NIT = nullptr;
    plat::TEdit* Edit19 = nullptr; // network_id
    plat::TEdit* Edit1 = nullptr;  // version
    QLabel* Label3 = nullptr;      // the SDT's original_network_id
    plat::TCheckBox* CheckBox1 = nullptr;
    plat::TButton* Button3 = nullptr;
    plat::TButton* Button6 = nullptr;

    std::unique_ptr<psi::TNitDescriptorPages> DescriptorPages;
    psi::TNetworkNamePage* Network_Name = nullptr;
    plat::TEdit* Edit22 = nullptr;
    psi::TUserDescriptorPage* User_Descriptor = nullptr;
    plat::TEdit *Edit44 = nullptr, *Edit31 = nullptr;
    psi::TTsIdPage* TS_ID_Tab = nullptr;
    plat::TEdit *Edit32 = nullptr, *Edit33 = nullptr;
    psi::TServiceListPage* Service_list_descriptor = nullptr;
    plat::TEdit* Edit43 = nullptr;
    plat::TComboBox* ComboBox28 = nullptr;
    plat::TButton *Button4 = nullptr, *Button5 = nullptr;
    psi::TSatelliteDeliveryPage* satellite_delivery_system_descriptor = nullptr;
    plat::TEdit *Edit36 = nullptr, *Edit41 = nullptr, *Edit37 = nullptr;
    psi::TCableDeliveryPage* Cable_delivery_system_descriptor = nullptr;
    plat::TEdit *Edit34 = nullptr, *Edit35 = nullptr;
    psi::TTerrestrialDeliveryPage* terrestrial_delivery_system_descriptor = nullptr;
    plat::TEdit* Edit42 = nullptr;
    psi::TLogicalChannelPage* Logical_Channel_Descriptor = nullptr;
    plat::TEdit *Edit28 = nullptr, *Edit52 = nullptr;
    plat::TComboBox* ComboBox37 = nullptr;
    plat::TButton *Button13 = nullptr, *Button14 = nullptr;

    QList<QWidget*> Pages() const;
    // Test seam: only the tests use it.
    QWidget* ActivePage() const { return PageControl4->ActivePage(); }

    // ---- operations ----
    // The top-level node of that 0-based channel; null past the last.
    plat::TTreeNode* ChannelRoot(int channel) const;
    // The channel's subtree rebuilt from the record; null leaves it empty.
    // The editor takes the record over (a record of ChannelNits is copied
    // instead); the NIT it showed before goes.
    void LoadNit(TNitInfo* nit, int channel);
    // The channel's NIT as upper-case hex of whole packets; "" when the
    // channel has none. Advances the channel's version first while
    // CheckBox1 is ticked. A NIT longer than a section holds gives "" with a
    // message, its version as it was.
    QString BuildNitSection(int channel);
    // The version the channel's NIT is built with (advanced as above).
    int EncodeNit(int channel);
    // What a build would send of the channel's NIT, its version aside (the
    // build advances it): equal contents are one NIT; "" for none.
    QByteArray NitContent(int channel);

    // ---- the tree ----
    TNitNode KindOf(const plat::TTreeNode* node) const;
    // The 0-based channel of the root above the node; -1 for none.
    int ChannelOf(const plat::TTreeNode* node) const;
    // The NIT of the channel the node belongs to; null when it has none.
    TNitInfo* NitOf(const plat::TTreeNode* node) const;

    // ---- handlers ----
    void NITTreeChanging(plat::TTreeNode* node, bool& allowChange);
    void NITTreeChange(plat::TTreeNode* node);
    void NITTreeStateChange(plat::TTreeNode* node);
    void NITTreeCustomDrawItem(plat::TTreeNode* node, const plat::TCustomDrawState& state, plat::TNodeDraw& draw);
    // Opens at a point of the tree's viewport: the node there is selected
    // and decides the items shown.
    void PopupMenu1Popup(const QPoint& viewportPos);
    void N1Click();
    void N2Click();
    void N3Click();
    void AddTSA1Click();
    void AddDescriptorClick(int tag);

    void Edit19Commit();
    void Edit1Commit();
    void Edit44Commit();
    void Edit32Commit();
    void Edit33Commit();
    void Button5Click();
    void ServiceListChange();

    void ShowMessage(const QString& key);

private:
    void CreateControls();
    // A node without a box, its image after the root's tick.
    plat::TTreeNode* addNode(plat::TTreeNode* parent, const QString& text, void* data);
    void addDescriptorNode(plat::TTreeNode* parent, TDescriptorInfo* d, bool loaded);
    void fillNit(plat::TTreeNode* root, TNitInfo* nit);
    // The channel's records put in tree order; records no node carries any
    // more are freed.
    void relink(plat::TTreeNode* root);
    // The channel's NIT in tree order; null when it has none.
    TNitInfo* relinkedNit(int channel);
    // The node's record when it is one of that kind; null otherwise.
    TDescriptorInfo* descriptorOf(const plat::TTreeNode* node) const;
    TTsInfo* entryOf(const plat::TTreeNode* node) const;
    TDescriptorInfo* pageDescriptor() const { return descriptorOf(m_pageNode); }
    // The channel's root loses its children, and its NIT goes.
    void clearChannel(plat::TTreeNode* root);
    bool isChannelNit(const TNitInfo* nit) const;
    // Stored, and shown where the page shows that channel's version.
    void setNitVersion(int channel, uint8_t version);

    plat::TTreeNode* m_pageNode = nullptr; // the node the page shows
    bool m_filling = false;                // pages are being filled: edits store nothing
};

// What a modulator window does to put the editor on its NIT tab: the editor
// made with the tab as owner and parent, in the program's language, its
// read and send buttons running the window's handlers, shown; then one
// version of 0 and one root "CH<n> NIT" (unticked, image 0) per channel.
TForm_NIT* CreateNitEditor(QWidget* tabSheet, int channelCount, std::function<void()> onRead,
                           std::function<void()> onSend);
