// The six-channel demodulator's "Program" tab: its controls, "Read" and
// "Search" of the input programs, the input tree and the EMM tables.
#include "hubdesk/demod/Demod6Page.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/DeviceKind.h"
#include "hubdesk/demod/DemodPages.h"
#include "hubdesk/demod/DemodShared.h"
#include "hubdesk/demod/DemodText.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/TreeView.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>

#include <stdexcept>

using demod::Entry;
using demod::Field;
using demod::Items;

// Fills the device's section with the input programs and shows them again from there. Read goes
// through the channels in turn and stores, per key, one backslash-closed entry for each channel,
// itself a comma list with one item per program; ShowDemodPrograms rebuilds the input tree from
// these entries, and a click on a channel node fills the two EMM lists. Search empties the
// section, lets the device search and then ends in Read. The output flags in o_mux_info are shared
// with Select and stand 70 to a channel, so positions in that string carry meaning and its length
// must be kept.
void Demod6Page::BuildProgramTab() {
    auto* grid = new QGridLayout(TabSheet20);
    TreeView261 = Named(new plat::TTreeView, "TreeView261");
    TreeView361 = Named(new plat::TTreeView, "TreeView361");
    plat::TTreeNode* root = TreeView261->Items.AddChild(nullptr, QStringLiteral("Input Programs Information"));
    // A node's index plus one is taken as its channel number throughout the page, so no other node
    // may be put among these six.
    for (int c = 1; c <= 6; ++c)
        TreeView261->Items.AddChild(root, QStringLiteral("CH%1").arg(c));
    root->SetExpanded(true);
    TreeView361->Items.AddChild(nullptr, QStringLiteral("Output Programs Information"));
    TreeView261->OnClick = [this] { frm.text.Guarded([this] { TreeView261Click(); }); };
    TreeView361->OnDblClick = [this] { frm.text.Guarded([this] { TreeView361DblClick(); }); };

    auto emmList = [](const char* name) {
        auto* v = Named(new plat::TListView, name);
        v->Columns.Add(QStringLiteral("No."), 40);
        v->Columns.Add(QStringLiteral("CA_ID"), 80);
        v->Columns.Add(QStringLiteral("EMM_PID"), 80);
        return v;
    };
    ListView561 = emmList("ListView561");
    ListView661 = emmList("ListView661");
    ProgressBar2 = Named(new plat::TProgressBar, "ProgressBar2");
    // One step per channel, for Read and for a search of all channels.
    ProgressBar2->SetMax(6);
    ProgressBar3 = Named(new plat::TProgressBar, "ProgressBar3");
    ProgressBar3->SetMax(10);
    auto button = [this](const char* name, const char* caption, void (Demod6Page::*handler)()) {
        auto* b = Named(new plat::TButton(QString::fromLatin1(caption)), name);
        b->OnClick = [this, handler] { frm.text.Guarded([this, handler] { (this->*handler)(); }); };
        return b;
    };
    BitBtn35 = button("BitBtn35", "Read", &Demod6Page::BitBtn35Click);
    BitBtn36 = button("BitBtn36", "Select", &Demod6Page::BitBtn36Click);
    BitBtn37 = button("BitBtn37", "Read Out", &Demod6Page::BitBtn37Click);
    // The button is hidden, but its handler is still used: ReadPrograms calls it to refresh the
    // output.
    BitBtn37->setVisible(false);
    BitBtn38 = button("BitBtn38", "Send", &Demod6Page::BitBtn38Click);
    BitBtn39 = button("BitBtn39", "Delete", &Demod6Page::BitBtn39Click);
    BitBtn40 = button("BitBtn40", "Search", &Demod6Page::BitBtn40Click);

    grid->addWidget(TreeView261, 0, 0, 4, 1);
    auto* buttons = new QVBoxLayout;
    for (plat::TButton* b : {BitBtn35, BitBtn40, BitBtn36, BitBtn39, BitBtn38, BitBtn37})
        buttons->addWidget(b);
    buttons->addStretch(1);
    grid->addLayout(buttons, 0, 1, 4, 1);
    grid->addWidget(TreeView361, 0, 2, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("CH Originality EMM_PID Table")), 4, 0);
    grid->addWidget(new QLabel(QStringLiteral("CH New EMM_PID Table")), 4, 2);
    grid->addWidget(ListView561, 5, 0);
    grid->addWidget(ListView661, 5, 2);
    grid->addWidget(ProgressBar2, 6, 0);
    grid->addWidget(ProgressBar3, 6, 2);
}

// Each tree has a single top node, made in BuildProgramTab; the tree owns it.
plat::TTreeNode* Demod6Page::InputRoot() const {
    return TreeView261->Items.GetFirstNode();
}
plat::TTreeNode* Demod6Page::OutputRoot() const {
    return TreeView361->Items.GetFirstNode();
}

// Takes the hold and the connection that ReadPrograms relies on and does not check itself.
void Demod6Page::BitBtn35Click() {
    const BusyHold hold(frm.link.DeviceBusy, [this] { BitBtn35Click(); }, QStringLiteral("BitBtn35Click"));
    if (!hold.held())
        return;
    if (frm.link.ConnectTcpDevice(Section()) != 0)
        return;
    ReadPrograms();
}

// Each channel is read completely and then stored in its own batch. The EMM lists and pass-through
// PIDs are gathered over the six channels and stored after the loops, so a read that fails halfway
// leaves their former values beside new program keys. A failure of any step ends in the one catch
// below.
void Demod6Page::ReadPrograms() {
    DemodPages& link = frm.parts.demod();
    // The flag is 1 just while one channel's details are read: it is raised after the program
    // count, lowered after the commit, and lowered again in the catch.
    link.ChannelCacheFlag = 0;
    BitBtn35->setEnabled(false);
    TreeView261->SetSelected(InputRoot());
    const QString name = Section();
    const QStringList& keys = ProgramKeys();
    try {
        TMyIniFile ini(frm.store.SettingsPath);
        QString caIds, inputEmm, outputEmm, pass;
        for (int c = 1; c <= 6; ++c) {
            // The channel's keys are written whole when its step ends; a
            // later channel that fails leaves them written.
            plat::IniBatch channelKeys(frm.store.SettingsPath);
            QString text;
            link.ReadDemodChannelInfo(c - 1, 2, 1, text);
            bool ok = false;
            const int count = text.toInt(&ok);
            // An empty or garbled reply must not pass as zero programs, since that would wipe the
            // channel's keys and output flags.
            if (!ok)
                throw std::invalid_argument("program count is not a number");
            link.ChannelCacheFlag = 1;
            QString t3, t4, t5;
            link.ReadDemodChannelInfo(c - 1, 3, 1, t3);
            link.ReadDemodChannelInfo(c - 1, 4, 1, t4);
            link.ReadDemodChannelInfo(c - 1, 5, 1, t5);
            // The backslash is added for an empty text too, so that an entry's place in the string
            // remains its channel number.
            caIds += t3 + QLatin1Char('\\');
            inputEmm += t4 + QLatin1Char('\\');
            outputEmm += t5 + QLatin1Char('\\');
            // One growing comma list per key, in the order of ProgramKeys.
            QStringList lists(keys.size());
            QList<int> marked; // output flags set by this channel's records
            const auto markFlags = [&] {
                // The string is read afresh and only this channel's marks are set in it, so the
                // other channels' flags are carried over. It is not lengthened: a mark beyond its
                // end is dropped.
                QString flags = ini.ReadString(name, QStringLiteral("o_mux_info"), QString());
                for (const int at : marked)
                    if (at < flags.size())
                        flags[at] = QLatin1Char('1');
                ini.WriteString(name, QStringLiteral("o_mux_info"), flags);
            };
            try {
                for (int j = 0; j < count; ++j) {
                    QString record;
                    link.ReadDemodProgram(c - 1, j, record);
                    // A record whose head was not the data header is no program.
                    if (record.isEmpty())
                        throw std::runtime_error("program record not read");
                    // Field k + 1 of a record belongs to keys[k], so the key order must match the
                    // record's. Every item gets a closing comma, even an empty one; two programs
                    // give "0001,0002,", and the number of commas is later taken as the number of
                    // programs.
                    for (int k = 0; k < keys.size(); ++k)
                        lists[k] += Field(record, k + 1) + QLatin1Char(',');
                    // A channel has 70 flags: a program past them cannot be marked.
                    if (Field(record, 20) == QLatin1String("1") && j < 70) {
                        // Flags run channel after channel: the fifth record (j = 4) of channel 3
                        // has flag 70 * 2 + 4 = 144.
                        marked.append(70 * (c - 1) + j);
                        markFlags();
                    }
                }
            } catch (const std::exception&) {
                // A flag is written as its record comes: the channel's keys
                // go, the flags of the records read before this one stay.
                channelKeys.discard();
                // Written once more after the discard, so that the marks do not depend on the
                // batch that was given up.
                if (!marked.isEmpty())
                    markFlags();
                throw;
            }
            // A program the channel no longer has leaves the output: its flag
            // would name keys that are gone.
            QString flags = ini.ReadString(name, QStringLiteral("o_mux_info"), QString());
            bool dropped = false;
            // With 12 programs left, flags 12 to 69 of the channel are looked at. The lower bound
            // of 0 keeps a negative count from reaching into the previous channel's flags.
            for (int j = std::max(count, 0); j < 70; ++j) {
                const int at = 70 * (c - 1) + j;
                if (at < flags.size() && flags[at] == QLatin1Char('1')) {
                    flags[at] = QLatin1Char('0');
                    dropped = true;
                }
            }
            if (dropped)
                ini.WriteString(name, QStringLiteral("o_mux_info"), flags);
            // Only entry c is replaced, the other channels' entries stay. A channel without
            // programs gets an empty list, which removes its old ones.
            for (int k = 0; k < keys.size(); ++k)
                ini.WriteString(name, keys[k], demod::WithEntry(ini.ReadString(name, keys[k], QString()), c, lists[k]));
            channelKeys.commit();
            ProgressBar2->SetPosition(ProgressBar2->Position() + 1);
            link.ChannelCacheFlag = 0;
        }
        {
            // The three lists belong together item by item, so they are stored in one batch.
            const plat::IniBatch emm(frm.store.SettingsPath);
            ini.WriteString(name, QStringLiteral("CA_ID"), caIds);
            ini.WriteString(name, QStringLiteral("O_EMM_PID"), inputEmm);
            ini.WriteString(name, QStringLiteral("N_EMM_PID"), outputEmm);
        }
        for (int c = 1; c <= 6; ++c) {
            QString text;
            link.ReadDemodPassPids(c - 1, text);
            pass += text + QLatin1Char('\\');
        }
        ini.WriteString(name, QStringLiteral("pass_pid"), pass);
    } catch (const std::exception&) {
        // The bar stays at the channels read.
        link.ChannelCacheFlag = 0;
        BitBtn35->setEnabled(true);
        ShowPlain(QStringLiteral("Error!"));
        return;
    }
    // The input tree is rebuilt first, then the output is read out; the bar goes back to 0 after
    // both.
    ShowDemodPrograms();
    BitBtn37Click();
    ProgressBar2->SetPosition(0);
    BitBtn35->setEnabled(true);
}

// A channel node searches that channel, the root all six; with a program or one of its details
// selected nothing happens.
void Demod6Page::BitBtn40Click() {
    plat::TTreeNode* selected = TreeView261->Selected();
    if (!selected || selected->Level() > 1)
        return;
    // 0 stands for all channels, since channel numbers start at 1.
    const int channel = selected->Level() == 1 ? selected->Index() + 1 : 0;
    const BusyHold hold(frm.link.DeviceBusy, [this] { BitBtn40Click(); }, QStringLiteral("BitBtn40Click"));
    if (!hold.held())
        return;
    if (frm.link.ConnectTcpDevice(Section()) != 0)
        return;
    // Asked before the section is emptied, so a refusal leaves the stored programs and the output
    // as they were.
    if (!demod::SearchConfirmed(frm))
        return;
    const QString name = Section();
    {
        // The braces close the batch before the device starts to search.
        const plat::IniBatch batch(frm.store.SettingsPath);
        TMyIniFile ini(frm.store.SettingsPath);
        // Six backslashes are six empty entries, one per channel.
        const QString six(6, QLatin1Char('\\'));
        // All channels are emptied even when one is searched; the Read at the end fills the others
        // again from the device.
        for (const QString& key : ProgramKeys())
            ini.WriteString(name, key, six);
        // 6 channels of 70 flags make 420. The full length matters, because marks are set only
        // within the string as it stands.
        ini.WriteString(name, QStringLiteral("o_mux_info"), QString(420, QLatin1Char('0')));
        // These two hold one item per output program instead of one entry per channel, hence
        // commas.
        for (const char* key : {"o_i_td", "o_i_pg"})
            ini.WriteString(name, QString::fromLatin1(key), QString(30, QLatin1Char(',')));
        for (const char* key : {"o_pid", "CA_ID", "O_EMM_PID", "N_EMM_PID", "pass_pid"})
            ini.WriteString(name, QString::fromLatin1(key), six);
    }
    // Enabled again however the search ends, a lost link included.
    const demod::ButtonOff off(BitBtn40);
    DemodPages& link = frm.parts.demod();
    QString text;
    if (channel == 0) {
        for (int c = 1; c <= 6; ++c) {
            link.ReadDemodChannelInfo(c - 1, 0, 0, text);
            ProgressBar2->SetPosition(ProgressBar2->Position() + 1);
        }
    } else {
        link.ReadDemodChannelInfo(channel - 1, 0, 1, text);
    }
    ProgressBar2->SetPosition(0);
    // "Read" connects anew: what is still to come of a search reply that
    // broke off stays on the old connection.
    BitBtn35Click();
}

// Rebuilds the channels' program nodes from the section alone, without asking the device. It does
// nothing unless the page's device node is a childless one of the six-channel kind.
void Demod6Page::ShowDemodPrograms() {
    // The shown demodulator's programs, wherever keys moved the selection.
    plat::TTreeNode* device = frm.tree.PageDeviceNode();
    if (frm.tree.TreeView1->Items.Count() == 0 || !device || device->HasChildren() ||
        frm.tree.DeviceTypeCode != DeviceKind::QpskDemodulator6)
        return;
    const QString name = device->Text();
    frm.parts.demod().DemodDeviceName = name;
    plat::TTreeNode* root = InputRoot();
    TreeView261->SetSelected(root->Item(0));
    TMyIniFile ini(frm.store.SettingsPath);
    auto value = [&](const char* key) { return ini.ReadString(name, QString::fromLatin1(key), QString()); };
    const QString numbers = value("O_Pro_No"), names = value("Pro_Name"), providers = value("Provider"),
                  caStates = value("CA_State"), caIds = value("CA_Sys_ID"), pmts = value("O_pmt_pid"),
                  pcrs = value("O_pcr_pid"), videos = value("O_video_pid"), audios = value("O_audio_pid"),
                  privates = value("O_Pri_PID"), ecms = value("O_ECM_PID");
    // No return may come between this and EndUpdate.
    TreeView261->Items.BeginUpdate();
    // The channel nodes themselves stay, with the caption that channel 1's read may have given the
    // sixth.
    for (int c = 0; c < root->Count(); ++c)
        root->Item(c)->DeleteChildren();
    const QString yes = frm.text.Chinese() ? QStringLiteral("是") : QStringLiteral("Yes");
    const QString no = frm.text.Chinese() ? QStringLiteral("否") : QStringLiteral("No");
    for (int c = 1; c <= 6 && c <= root->Count(); ++c) {
        const QString entry = Entry(numbers, c);
        if (entry.trimmed().isEmpty())
            continue;
        plat::TTreeNode* channel = root->Item(c - 1);
        // Each item ends in a comma, so "0001,0002," counts as two programs. The program numbers
        // set the count for all the other keys.
        const int count = int(entry.count(QLatin1Char(',')));
        auto item = [c](const QString& key, int p) { return SettingsStore::GetField(Entry(key, c), QLatin1Char(','), p); };
        for (int p = 1; p <= count; ++p) {
            plat::TTreeNode* program = TreeView261->Items.AddChild(
                channel, frm.text.ProgramCaption + QString::number(p) + QStringLiteral("  ") + item(names, p));
            auto add = [&](const QString& text) { return TreeView261->Items.AddChild(program, text); };
            add(frm.text.ProgramNoCaption + QLatin1Char(':') + item(numbers, p));
            add(frm.text.ProgramNameCaption + QLatin1Char(':') + item(names, p));
            add(frm.text.ProviderCaption + QLatin1Char(':') + item(providers, p));
            // Anything but "0" shows as encrypted, an empty state included.
            add(frm.text.EncryptCaption + QLatin1Char(':') + (item(caStates, p) == QLatin1String("0") ? no : yes));
            add(QStringLiteral("PMT_PID:") + item(pmts, p));
            add(QStringLiteral("PCR_PID:") + item(pcrs, p));
            add(frm.text.VideoPidCaption + QLatin1Char(':') + item(videos, p));
            // A PID list closes each PID with a dot: "0100.0101." becomes a label node with two
            // children.
            auto group = [&](const QString& label, const QString& list) {
                plat::TTreeNode* node = add(label);
                for (const QString& pid : Items(list, QLatin1Char('.')))
                    TreeView261->Items.AddChild(node, pid);
            };
            // Without a dot there is no PID and the group is left out, so the later groups have no
            // fixed index under the program.
            if (item(audios, p).contains(QLatin1Char('.')))
                group(frm.text.AudioPidCaption, item(audios, p));
            if (item(privates, p).contains(QLatin1Char('.')))
                group(frm.text.PrivatePidCaption, item(privates, p));
            // The CA ids decide for both groups: ECM PIDs are not shown without them.
            if (item(caIds, p).contains(QLatin1Char('.'))) {
                group(QStringLiteral("CA_SYSTEM_ID"), item(caIds, p));
                group(QStringLiteral("ECM_PID"), item(ecms, p));
            }
        }
    }
    TreeView261->Items.EndUpdate();
}

// Shows the clicked channel's EMM PIDs, as received on the left and as renumbered for the output
// on the right. Both lists are emptied first, so a click on any other node leaves them empty.
void Demod6Page::TreeView261Click() {
    ListView561->Items.Clear();
    ListView661->Items.Clear();
    plat::TTreeNode* selected = TreeView261->Selected();
    // The root and six channels make 7 nodes; with fewer than 8 no program has been read.
    if (TreeView261->Items.Count() < 8 || !selected || selected->Level() != 1)
        return;
    const int c = selected->Index() + 1;
    TMyIniFile ini(frm.store.SettingsPath);
    const QStringList ids = Items(Entry(ini.ReadString(Section(), QStringLiteral("CA_ID"), QString()), c), QLatin1Char(','));
    const QStringList emms =
        Items(Entry(ini.ReadString(Section(), QStringLiteral("O_EMM_PID"), QString()), c), QLatin1Char(','));
    for (int i = 0; i < ids.size(); ++i) {
        // Ids and PIDs are paired by position; where the PID list is shorter, value() gives an
        // empty string instead of failing.
        const QString emm = emms.value(i);
        for (plat::TListView* view : {ListView561, ListView661}) {
            plat::TListItem* row = view->Items.Add();
            row->SetCaption(QString::number(i + 1));
            row->SubItems.Add(ids[i]);
            // Each channel is moved up by 16 per place: 0100 in channel 3 becomes 0100 + 0020 =
            // 0120 in hexadecimal.
            row->SubItems.Add(view == ListView561 ? emm
                                                  : demod::Hex4(int(SettingsStore::HexToInt(emm)) + 16 * (c - 1)));
        }
    }
}
