// The transport-stream editor's tree popup: the items offered for each kind
// of node, input or output, and the add-to-output action that takes an
// input's programs, CA systems, NITs and PIDs into an output.
#include "devmgr/core/Glob.h"
#include "devmgr/tseditors/TSForm_Unit.h"
#include "devmgr/tseditors/TSTreeIndex.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <functional>

using namespace tsindex;

namespace {

// Walks the linked descriptor list and stops at the first node whose tag is among those given, so
// {0x43, 0x44, 0x5A} asks for any one of the three. A null list has no nodes and gives false,
// which lets callers pass an absent descriptor list straight in.
bool hasTag(const TDescriptorInfo* list, std::initializer_list<int> tags) {
    for (; list; list = list->next)
        for (int tag : tags)
            if (list->descriptor_tag == tag)
                return true;
    return false;
}

// Positions of the NIT_POP items.
enum NitItem {
    // The values count from 0 and are used as indexes into the actions of NIT_POP, so the order
    // here must follow the order of that menu: NitAddNit takes action 0 and NitDelete action 9. An
    // item put into the menu between the others shifts each one after it.
    NitAddNit,
    NitAddTs,
    NitNetworkName,
    NitPrivate,
    NitCable,
    NitSatellite,
    NitTerrestrial,
    NitServiceList,
    NitLogical,
    NitDelete,
};

} // namespace

// One menu object, a child of the window, serves every request. It is emptied and refilled just
// before it is shown.
void TTSForm::createPopupMenu() {
    PopupMenu1 = new QMenu(this);
    TSTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(TSTreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        PopupMenu1Popup(p);
        // PopupMenu1Popup clears the menu before anything else, so each of its early returns
        // leaves it empty and nothing opens.
        if (!PopupMenu1->actions().isEmpty())
            PopupMenu1->popup(TSTreeView->viewport()->mapToGlobal(p));
    });
}

// Fills the popup for the node under the point. Under an input it makes one add-to-output item per
// output; under the output root it borrows items from the menus of the table kind.
void TTSForm::PopupMenu1Popup(const QPoint& viewportPos) {
    PopupMenu1->clear();
    plat::TTreeNode* node = TSTreeView->GetNodeAt(viewportPos.x(), viewportPos.y());
    if (!node)
        return;
    // The right-clicked node becomes the selection because AddToOutputClick later starts from the
    // selected node, not from the mouse position.
    TSTreeView->SetSelected(node);
    const NodeLists path = NodePath(node);
    // path[k] is the node at depth k, with the root at 0. The table node is thus level 2, its
    // children are level 3, and a node at level 4 has path[3] and path[4] as its positions below
    // the table.
    const int level = int(path.size()) - 1;
    const int ch = channelOfPath(path);
    // Levels 0 and 1 are dropped here, so path[2] can be read below without a further check.
    if (level <= 1 || ch < 0 || ch >= ChannelCount() || ch >= int(SdtOther.size()))
        return;
    const TTableKind kind = TableKindOf(path[2]->Text());
    // The same QAction is placed in the popup, not a copy, so its handlers and enabled state come
    // with it. The index must exist in the source menu.
    auto offer = [this](QMenu* menu, int index) { PopupMenu1->addAction(menu->actions().at(index)); };

    if (IsInputRoot(path[0])) {
        // One item per output, off where the output has what this line stands for.
        auto offerOutputs = [&](const std::function<bool(const TPID&)>& taken) {
            // The position in AddTO is the output counted from zero, and so also the index into
            // PidMaps.
            const QList<QAction*> items = AddTO->actions();
            for (int k = 0; k < items.size(); ++k) {
                QAction* item = PopupMenu1->addAction(items[k]->text());
                QObject::connect(item, &QAction::triggered, this, [this, item] { AddToOutputClick(item); });
                // One matching mapping is enough to switch the item off. An output without a PID
                // map keeps its item enabled.
                bool off = false;
                if (k < int(PidMaps.size()))
                    for (const TPID& e : PidMaps[k])
                        off = off || (e.InputChannel == ch && taken(e));
                item->setEnabled(!off);
            }
        };
        auto inputPid = [](const TPID& e) { return PsiGet16(e.InputPid); };
        // These lines stand for a whole program or a whole NIT, so they are checked against the
        // program maps. CA records and PID lines below are checked against the PID maps.
        // AddToOutputClick repeats the same kinds and levels; a change in one needs the same
        // change in the other.
        if ((kind == TTableKind::Pat && level == 4) || (kind == TTableKind::Pmt && level == 3) ||
            ((kind == TTableKind::NitActual || kind == TTableKind::NitOther) && level == 3) ||
            (kind == TTableKind::SdtActual && level == 4)) {
            AddOutputMenuItems(AddTO, path);
        } else if (kind == TTableKind::Cat && level == 4) {
            // path[3] picks the CAT section and path[4] the record in it. If no record is found,
            // no item is added and the popup stays closed.
            if (const TCatInfo* record = nth(presentElement(CatLists[ch], path[3]->Index()), path[4]->Index()))
                offerOutputs([&](const TPID& e) {
                    // The PID alone decides, unless Layout.CaOfferComparesSystem is set. Then the
                    // name stored with the mapping must also equal the CA system id in hex, so a
                    // mapping of the same PID under another name leaves the item enabled.
                    return inputPid(e) == PsiGet16(record->ca_pid) &&
                           (!Layout.CaOfferComparesSystem || e.Name == hex4(record->ca_system_id));
                });
        } else if (kind == TTableKind::PidList && level == 3) {
            // A PID line starts with its PID as four hex digits, and only these are compared.
            const QString pid = node->Text().left(4);
            offerOutputs([&](const TPID& e) { return hex4(inputPid(e)) == pid.toUpper(); });
        }
        return;
    }
    if (path[0] != m_outputRoot)
        return;

    // Kinds without a case, NitOther among them, offer nothing in an output.
    switch (kind) {
    case TTableKind::Pat:
        if (level == 4)
            offer(PAT_POP, 0);
        break;
    case TTableKind::Pmt: {
        // The table node itself offers nothing.
        if (level < 3)
            break;
        // The tree has nodes only for the elements that are not null, so a node position has to go
        // through presentElement and cannot index PmtLists directly.
        const TPmtInfo* pmt = presentElement(PmtLists[ch], path[3]->Index());
        // A program node lists its descriptors first and its streams after them. With two
        // descriptors, children 0 and 1 are descriptors and child 2 is the first stream.
        const bool programDescriptor = level == 4 && pmt && path[4]->Index() < countOf(pmt->descriptors);
        // Item 0 is for the program and its streams, not for the program's own descriptors; item 1
        // is offered on all of these and one level deeper.
        if (level == 3 || (level == 4 && !programDescriptor))
            offer(PMT_POP, 0);
        if (level <= 5)
            offer(PMT_POP, 1);
        break;
    }
    case TTableKind::SdtActual:
        if (level == 4) {
            const TSdtInfo* sdt = presentElement(SdtActual[ch], path[3]->Index());
            const TServiceInfo* service = sdt ? nth(sdt->services, path[4]->Index()) : nullptr;
            offer(SDT_POP, 0);
            // Tag 0x48 is DVB's service descriptor. Item 1 is left out once the service carries
            // one, and also when the service cannot be found.
            if (service && !hasTag(service->descriptors, {0x48}))
                offer(SDT_POP, 1);
            offer(SDT_POP, 2);
        } else if (level == 5) {
            offer(SDT_POP, 2);
        }
        break;
    case TTableKind::NitActual: {
        const TNitInfo* nit = level >= 3 ? nitOfPath(path, ch) : nullptr;
        // Below a NIT node, child 0 groups the network's descriptors and child 1 its transport
        // streams. Above level 4 there is no group, and -1 matches neither.
        const int group = level >= 4 ? path[4]->Index() : -1;
        if (level == 2) {
            offer(NIT_POP, NitAddNit);
        } else if (level == 3 || level == 6 || (level == 5 && group == 0)) {
            offer(NIT_POP, NitDelete);
        } else if (level == 4 && group == 0) {
            // A NIT that cannot be found counts as having no name descriptor, so the item is still
            // offered.
            if (!(nit && hasTag(nit->descriptors, {0x40})))
                offer(NIT_POP, NitNetworkName);
            offer(NIT_POP, NitPrivate);
        } else if (level == 4 && group == 1) {
            offer(NIT_POP, NitAddTs);
        } else if (level == 5 && group == 1) {
            const TTsInfo* entry = nit ? nth(nit->transport_streams, path[5]->Index()) : nullptr;
            const TDescriptorInfo* list = entry ? entry->descriptors : nullptr;
            offer(NIT_POP, NitPrivate);
            // One delivery descriptor of any of the three kinds hides all three items: an entry
            // with 0x44 offers neither cable, satellite nor terrestrial.
            if (!hasTag(list, {0x43, 0x44, 0x5A})) {
                offer(NIT_POP, NitCable);
                offer(NIT_POP, NitSatellite);
                offer(NIT_POP, NitTerrestrial);
            }
            if (!hasTag(list, {0x41}))
                offer(NIT_POP, NitServiceList);
            if (!hasTag(list, {0x83}))
                offer(NIT_POP, NitLogical);
            offer(NIT_POP, NitDelete);
        }
        break;
    }
    case TTableKind::Cat:
        if (level == 4)
            offer(CAT_POP, 0);
        break;
    case TTableKind::PidList:
        if (level == 2)
            offer(PIDListPOP, 0);
        else if (level == 3)
            offer(PIDListPOP, 1);
        break;
    default:
        break;
    }
}

// Adds one item per output and disables those whose program map already holds this program from
// this input. A node without a readable program number leaves every item enabled.
void TTSForm::AddOutputMenuItems(QMenu* menu, const NodeLists& path) {
    const int ch = channelOfPath(path);
    QString number, tsId;
    ProgramNumberOfNode(path, number, tsId);
    bool ok = false;
    const uint n = number.toUInt(&ok);
    const QList<QAction*> items = menu->actions();
    for (int k = 0; k < items.size(); ++k) {
        QAction* item = PopupMenu1->addAction(items[k]->text());
        QObject::connect(item, &QAction::triggered, this, [this, item] { AddToOutputClick(item); });
        bool taken = false;
        if (ok && k < int(ProgramMaps.size())) {
            const TProgramMap& map = ProgramMaps[k];
            // The stored count is capped at ProgramMapEntries, so a larger count never leads the
            // loop past the table.
            const int count = std::min(ProgramMapCount(map), ProgramMapEntries);
            for (int i = 0; i < count && !taken; ++i) {
                const TProgramMapEntry e = ProgramMapEntry(map, i);
                // Channel and number must both match: program 5 of one input does not block
                // program 5 of another.
                taken = e.InputChannel == ch && e.InputNumber == n;
            }
        }
        item->setEnabled(!taken);
    }
}

void TTSForm::AddToOutputClick(QAction* item) {
    // The add-to-output items are the only items of the popup: the position
    // is the output.
    const int ordinal = PopupMenu1->actions().indexOf(item);
    // Outputs follow the inputs in channel numbering. With four inputs, the third item has ordinal
    // 2 and means channel 6.
    const int output = InputCount + ordinal;
    plat::TTreeNode* node = TSTreeView->Selected();
    // indexOf gives -1 for an action that is no longer in the popup.
    if (ordinal < 0 || !IsOutputChannel(output) || !node)
        return;
    const NodeLists path = NodePath(node);
    const int level = int(path.size()) - 1;
    const int input = channelOfPath(path);
    if (level < 3 || !IsInputRoot(path[0]) || input < 0 || input >= InputCount)
        return;
    const TTableKind kind = TableKindOf(path[2]->Text());
    if ((kind == TTableKind::Pat && level == 4) || (kind == TTableKind::Pmt && level == 3) ||
        (kind == TTableKind::SdtActual && level == 4)) {
        QString number, tsId;
        ProgramNumberOfNode(path, number, tsId);
        // The number is decimal text here, while AddProgramByNumber expects hex: "10" is passed on
        // as "000A".
        if (!number.isEmpty())
            AddProgramByNumber(path, hex4(number.toUInt()), output, input);
    } else if (kind == TTableKind::Cat && level == 4) {
        if (TCatInfo* record = nth(presentElement(CatLists[input], path[3]->Index()), path[4]->Index()))
            PassCaSystem(record, input, output);
    } else if ((kind == TTableKind::NitActual || kind == TTableKind::NitOther) && level == 3) {
        if (const TNitInfo* nit = nitOfPath(path, input))
            addNitToOutput(kind, nit, output);
    } else if (kind == TTableKind::PidList && level == 3) {
        addPidLineToOutput(node->Text(), input, output);
    }
}

void TTSForm::addNitToOutput(TTableKind kind, const TNitInfo* nit, int output) {
    // The question comes up only if the output already has an actual NIT. Any answer but Yes
    // leaves the output as it was.
    if (presentIndex(NitActual[output], 0) >= 0 &&
        plat::messageBox(Text("NIT_Re"), Glob ? Glob->GetSelfCaption() : QString(), plat::MsgIcon::Question,
                         plat::MsgButtons::YesNo, this) != plat::MsgResult::Yes)
        return;
    // The output gets its own copy because the network id is overwritten below, and the input's
    // NIT must keep its own.
    TNitInfo* copy = CopyNit(nit, false);
    // The section array holds plain pointers, and assign replaces them without freeing anything,
    // so the copy is also recorded here.
    KeptCopies.Nits.push_back(copy);
    // The output carries the copied NIT alone: NITs read back from the
    // device after the first would still go out with it.
    auto& sections = (kind == TTableKind::NitActual ? NitActual : NitOther)[output];
    sections.assign(1, copy);
    if (kind == TTableKind::NitActual) {
        // The output's network is the one its SDT names.
        if (!SdtActual[output].empty() && SdtActual[output][0])
            PsiSet16(copy->network_id, PsiGet16(SdtActual[output][0]->original_network_id));
        // The new network id is already in place at this point, so the rebuilt node shows it.
        RemoveNitActualNode(output);
        ShowNitActual(output, true);
    } else {
        RemoveNitOtherNode(output);
        ShowNitOther(output, true);
    }
}

// Asks for the output PID until one is in range and free, then maps the line's input PID to it.
void TTSForm::addPidLineToOutput(const QString& line, int input, int output) {
    const QString inputPid = line.left(4).toUpper();
    const QString caption = Text("TSIN") + " PID:";
    const QString prompt = QStringLiteral("\"0000\"--\"1FFE\"");
    for (;;) {
        // Cancelling keeps the proposed PID: the input PID itself.
        const std::optional<QString> answer = plat::inputBox(caption, prompt, inputPid, plat::EchoMode::Normal, this);
        // Cancel does not leave the loop. It stands for the input PID, which goes through the same
        // checks, so the question returns if that PID is taken.
        const QString typed = answer.value_or(inputPid).trimmed().toUpper();
        if (!CheckHexRange(typed, "0000", "1FFE", true))
            continue;
        // Short input is padded, "64" becoming "0064". The variable is not const because
        // IsOutputPidTaken writes the candidate back, and the mapping uses the value as it stands
        // after that call.
        QString outputPid = TGlobClass::ZeroPadHex(typed, 4, false).toUpper();
        if (IsOutputPidTaken(inputPid, outputPid, output, input)) {
            ShowMessage("ishave");
            continue;
        }
        // AddPidMapping wants the output counted from zero, not the channel: channel 6 with four
        // inputs is output 2.
        AddPidMapping(input, output - InputCount, true, PidKindUser, {}, outputPid, inputPid);
        return;
    }
}
