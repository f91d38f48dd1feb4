/*
 * Builds the eight descriptor pages on an editor's page control, fills the one that fits a given
 * descriptor, and turns field and button events into changes of the selected record. Those events
 * end in the private commit template, which asks the editor's Descriptor callback for the record,
 * runs a shared rule on it and passes a non-empty result key to Message. Show raises m_filling
 * while it writes to the fields, so the change events it causes store nothing. The editor sets the
 * two callbacks after construction; until Descriptor is set, commits do nothing.
 */
#include "devmgr/psi/NitDescriptorPages.h"

#include "devmgr/psi/DescriptorCommits.h"

namespace psi {

namespace {

// Hands the page back with its own type, so a member can be set and its fields wired straight
// away. The one text serves as object name and as tab caption.
template <class Page>
Page* addPage(plat::TPageControl* pages, Page* page, const char* name) {
    page->setObjectName(name);
    pages->addTab(page, name);
    return page;
}

} // namespace

// The handlers set here capture `this`, so the object must stay at its address for as long as the
// pages can raise events; a copy would not receive them.
TNitDescriptorPages::TNitDescriptorPages(plat::Translator& texts, plat::TPageControl* pages,
                                         TServiceTypes serviceTypes)
    : m_pages(pages) {
    NetworkName = addPage(pages, new TNetworkNamePage(texts), "Network_Name");
    NetworkName->NameEdit->SetMaxLength(20);
    NetworkName->NameEdit->OnChange = [this] { CommitName(); };

    User = addPage(pages, new TUserDescriptorPage(texts), "User_Descriptor");
    CommitOnExit(User->DataEdit, TKeyFilter::Hex, [this] { CommitPayload(); });

    TsId = addPage(pages, new TTsIdPage(texts), "TS_ID_Tab");
    // Five characters are enough for the largest 16-bit id, written as 65535 or as $FFFF.
    TsId->TsIdEdit->SetMaxLength(5);

    Cable = addPage(pages, new TCableDeliveryPage(texts), "cable_delivery_system_descriptor");
    Cable->HookCommit([this] { CommitCable(); });
    Satellite = addPage(pages, new TSatelliteDeliveryPage(texts), "satellite_delivery_system_descriptor");
    Satellite->HookCommit([this] { CommitSatellite(); });
    Terrestrial = addPage(pages, new TTerrestrialDeliveryPage(texts), "terrestrial_delivery_system_descriptor");
    Terrestrial->HookCommit([this] { CommitTerrestrial(); });

    ServiceList = addPage(pages, new TServiceListPage(texts), "service_list_descriptor");
    // The null argument leaves the field without a commit of its own; this page stores through its
    // add and delete buttons.
    FilterKeys(ServiceList->ServiceIdEdit, TKeyFilter::Digits, nullptr);
    ServiceList->ServiceList->OnChange = [this](plat::TTreeNode*) { ShowServiceSelection(); };
    ServiceList->AddButton->OnClick = [this] { AddService(); };
    ServiceList->DelButton->OnClick = [this] { DeleteService(); };
    plat::TComboBox* types = ServiceList->ServiceTypeCombo;
    // With Named, the items the page was made with stay as they are.
    if (serviceTypes == TServiceTypes::EveryCode)
        types->Items.Assign(EveryServiceTypeCodeItems());
    types->OnChange = [types] { types->SetHint(types->Text()); };

    LogicalChannels = addPage(pages, new TLogicalChannelPage(texts), "Logical_Channel_Descriptor");
    FilterKeys(LogicalChannels->ServiceIdEdit, TKeyFilter::Digits, nullptr);
    FilterKeys(LogicalChannels->NumberEdit, TKeyFilter::Digits, nullptr);
    LogicalChannels->AddButton->OnClick = [this] { AddLogicalChannel(); };
    LogicalChannels->DelButton->OnClick = [this] { DeleteLogicalChannel(); };
}

// Only fills and returns the page; bringing it to the front is left to the caller. Until that is
// done, commit sees another current page and stores nothing.
TDescriptorPage* TNitDescriptorPages::Show(const TDescriptorInfo* d, bool networkLoop) {
    m_filling = true;
    TDescriptorPage* page = User;
    // The loop is folded in as a bit above the tag byte. Tag 0x40 in the network loop gives 0x140
    // and picks the name page, while 0x41 there gives 0x141 and falls to the user page. A null
    // descriptor gives -1 and also ends on the user page.
    switch (d ? d->descriptor_tag | (networkLoop ? 0x100 : 0) : -1) {
    case 0x140:
        NetworkName->Show(d);
        page = NetworkName;
        break;
    case 0x41:
        ServiceList->Show(d);
        page = ServiceList;
        break;
    case 0x43:
        Satellite->Show(d);
        page = Satellite;
        break;
    case 0x44:
        Cable->Show(d);
        page = Cable;
        break;
    case 0x5A:
        Terrestrial->Show(d);
        page = Terrestrial;
        break;
    case 0x83:
        LogicalChannels->Show(d);
        page = LogicalChannels;
        break;
    default:
        User->Show(d);
        break;
    }
    // Each case has to reach this line: a return from inside the switch would leave the flag set
    // and block later commits.
    m_filling = false;
    return page;
}

// The record is asked for at each event, so it follows the editor's selection. The page test keeps
// a late event of a hidden page from writing its fields into a descriptor of another kind.
template <class Page, class Rule>
void TNitDescriptorPages::commit(Page* page, Rule rule) {
    TDescriptorInfo* d = Descriptor ? Descriptor() : nullptr;
    if (m_filling || !d || m_pages->currentWidget() != page)
        return;
    const QString key = rule(*page, d);
    if (!key.isEmpty() && Message)
        Message(key);
}

void TNitDescriptorPages::CommitName() {
    commit(NetworkName, CommitNetworkName);
}

void TNitDescriptorPages::CommitPayload() {
    if (User->DataEdit->isEnabled())
        commit(User, CommitDescriptorPayload);
}

// The constructor wires only CommitPayload to the data field, so an editor that wants this rule
// has to call it from its own change handler.
void TNitDescriptorPages::StorePayload() {
    if (User->DataEdit->isEnabled())
        commit(User, StoreDescriptorPayload);
}

void TNitDescriptorPages::CommitCable() {
    commit(Cable, CommitCableDelivery);
}

void TNitDescriptorPages::CommitSatellite() {
    commit(Satellite, CommitSatelliteDelivery);
}

void TNitDescriptorPages::CommitTerrestrial() {
    commit(Terrestrial, CommitTerrestrialDelivery);
}

void TNitDescriptorPages::AddService() {
    commit(ServiceList, AddServiceListEntry);
}

void TNitDescriptorPages::DeleteService() {
    commit(ServiceList, DeleteServiceListEntry);
}

// Does not go through commit because it touches the page and not the record, so it also runs while
// m_filling is set or no descriptor is selected.
void TNitDescriptorPages::ShowServiceSelection() {
    ShowServiceListSelection(*ServiceList);
}

// The psi:: prefix is needed here and below: inside the class the plain name finds the member,
// which hides the free rule.
void TNitDescriptorPages::AddLogicalChannel() {
    commit(LogicalChannels, psi::AddLogicalChannel);
}

void TNitDescriptorPages::DeleteLogicalChannel() {
    commit(LogicalChannels, psi::DeleteLogicalChannel);
}

} // namespace psi
