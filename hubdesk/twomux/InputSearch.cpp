// "Search input" of the "CH Data" tab and the EMM PID lists of a clicked
// input channel.
#include "hubdesk/twomux/TwoOutputMux.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/WindowText.h"
#include <QMainWindow>
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>

void TwoOutputMux::Button4Click() {
    RunPageExchange({Button4}, [this] {
        const bool chinese = frm.text.Chinese();
        const plat::MsgResult answer =
            chinese ? plat::messageBox(QStringLiteral("搜索节目，系统将清除复用信息，是否继续(Y/N)?"),
                                       QStringLiteral("提示"), plat::MsgIcon::Question, plat::MsgButtons::YesNo, &frm.window)
                    : plat::messageBox(QStringLiteral("If Continue,Output Setting will be Clear(Y/N)?"),
                                       QCoreApplication::applicationName(), plat::MsgIcon::Question,
                                       plat::MsgButtons::YesNo, &frm.window);
        if (answer != plat::MsgResult::Yes)
            return;
        // A confirmed search drops the shared-PID pairs, also when the
        // selection then turns out to name a program.
        const QString none = QStringLiteral("\\").repeated(8);
        WriteAllOrNone([&] {
            for (const char* key : {"i_share_pid_1", "o_share_pid_1", "i_share_pid_2", "o_share_pid_2"})
                WriteMuxValue(none, QString::fromLatin1(key));
        });
        plat::TTreeNode* node = TreeView2->Selected();
        if (node && node->Level() >= 2) {
            ShowPlain(QStringLiteral("Please Choose Channel,If need to refresh all Channels,Choose root node!"));
            return;
        }
        const int input = node && node->Level() == 1 ? node->Index() : -1;
        Bar1->SetPosition(0);
        if (frm.link.ConnectTcpDevice(Section()) != 0)
            return;
        if (input < 0) {
            ClearInputTree(0);
            ClearOutputTree();
            WriteAllOrNone([&] { WriteTwoMuxProgramKeys(Section(), true); });
            MuxCommand(QStringLiteral("36"), 0);
        } else {
            ClearInputTree(input + 1);
            ClearOutputTree();
            MuxCommand(QStringLiteral("37"), input);
        }
        if (!LastMuxWritten) {
            Bar1->SetPosition(0);
            frm.text.Say(QStringLiteral("Search input failed!"), QStringLiteral("搜索节目失败！"));
            return;
        }
        // The device took the search: its completion is waited for as long
        // as it takes to search (a lost link ends the wait at once), and
        // the link made again whether it came or not.
        WaitCompletion(SearchRoundLimit, 1000, [this] { StepBar(Bar1); });
        if (frm.link.Closing)
            return;
        if (frm.tree.TreeView1->Items.Count() == 0)
            return;
        // The search's own device, whatever the tree shows meanwhile.
        if (Section().isEmpty()) {
            ShowPlain(QStringLiteral("Please Choose Equipmen!"));
            return;
        }
        if (frm.link.ConnectTcpDevice(Section()) != 0)
            return;
        Bar1->SetPosition(0);
        // The alarm poll stays off after a search that ended here.
        PollStaysStopped = true;
        frm.text.Say(QStringLiteral("Finish"), QStringLiteral("完成！"));
    }, [this] { Button4Click(); }, QStringLiteral("Button4Click"));
}

void TwoOutputMux::TreeView2Click() {
    if (frm.tree.TreeView1->Items.Count() == 0)
        return;
    ListView5->Items.Clear();
    ListView6->Items.Clear();
    plat::TTreeNode* node = TreeView2->Selected();
    if (!node || node->Level() != 1)
        return;
    const QString section = Section();
    for (auto [list, pids] : {std::pair{ListView5, ReadInputEmmPids(section, node->Index())},
                              std::pair{ListView6, ReadOutputEmmPids(section, node->Index())}}) {
        for (qsizetype i = 0; i < pids.size(); ++i) {
            plat::TListItem* row = list->Items.Add();
            row->SetCaption(QString::number(i + 1));
            row->SubItems.Add(pids[i]);
        }
    }
}
