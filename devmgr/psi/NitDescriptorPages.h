#pragma once
// The descriptor pages of a NIT's two loops as every NIT editor shows them:
// made on the editor's page control, their fields filtered and committed
// into the descriptor of the editor's selected node by the shared rules of
// DescriptorCommits, a refused value told through the editor's message box.
// The transport-stream id page is made here; what its fields store is the
// editor's own rule.
#include "devmgr/psi/DescriptorPages.h"

#include <functional>

namespace plat {
class TPageControl;
}

namespace psi {

class TNitDescriptorPages {
public:
    // The service list's type box: the named codes, or every code 00..FF
    // (item index = code).
    enum class TServiceTypes { Named, EveryCode };
    // The pages are added to `pages` in this order, their tabs left to the editor.
    TNitDescriptorPages(plat::Translator& texts, plat::TPageControl* pages,
                        TServiceTypes serviceTypes = TServiceTypes::Named);

    TNetworkNamePage* NetworkName;         // "Network_Name"
    TUserDescriptorPage* User;             // "User_Descriptor"
    TTsIdPage* TsId;                       // "TS_ID_Tab"
    TCableDeliveryPage* Cable;             // "cable_delivery_system_descriptor"
    TSatelliteDeliveryPage* Satellite;     // "satellite_delivery_system_descriptor"
    TTerrestrialDeliveryPage* Terrestrial; // "terrestrial_delivery_system_descriptor"
    TServiceListPage* ServiceList;         // "service_list_descriptor"
    TLogicalChannelPage* LogicalChannels;  // "Logical_Channel_Descriptor"

    // The descriptor of the selected node (null: nothing is stored), and
    // the box for a refused value, by message key.
    std::function<TDescriptorInfo*()> Descriptor;
    std::function<void(const QString& key)> Message;

    // The page for the descriptor, filled: in the network loop the name
    // page for tag 0x40, in an entry the page of tags 0x41, 0x43, 0x44, 0x5A
    // and 0x83, else the user page. What filling changes stores nothing.
    TDescriptorPage* Show(const TDescriptorInfo* d, bool networkLoop);

    // What the pages' fields and buttons run; each stores only while its
    // page is the one shown.
    void CommitName();
    void CommitPayload();
    // For an editor that stores the private data on every change.
    void StorePayload();
    void CommitCable();
    void CommitSatellite();
    void CommitTerrestrial();
    void AddService();
    void DeleteService();
    void ShowServiceSelection();
    void AddLogicalChannel();
    void DeleteLogicalChannel();

private:
    template <class Page, class Rule>
    void commit(Page* page, Rule rule);

    plat::TPageControl* m_pages;
    bool m_filling = false;
};

} // namespace psi
