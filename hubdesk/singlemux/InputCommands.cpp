// The input tree's commands that talk to the device: "Search" (the device
// scans its inputs, then its output is emptied).
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/UdpLink.h"
#include "hubdesk/mainwin/WindowText.h"
#include <QMainWindow>
#include "platform/TreeView.h"
#include "platform/Controls.h"
#include <QAction>
#include <functional>
#include "hubdesk/singlemux/SingleMux.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>

// Guards the page's device commands and runs the search. A PageCommand starts only when its link
// guard is held and PageCommandRunning is clear; while it lives, four menu actions are disabled,
// and its destructor gives each its earlier state back. Search1Click holds one from the question
// to the final message, so the waits between cannot let a second page command start.
SingleMux::PageCommand::PageCommand(SingleMux& page, std::function<void()> again, const QString& key)
    : m_page(page), m_link(page.frm.link.DeviceBusy, std::move(again), key),
      m_started(m_link.held() && !page.PageCommandRunning) {
    if (!m_started)
        return;
    page.PageCommandRunning = true;
    for (QAction* item : {page.Search1, page.Read1, page.Send1, page.Savetooutput1}) {
        m_enabled.push_back(item->isEnabled());
        item->setEnabled(false);
    }
}

SingleMux::PageCommand::~PageCommand() {
    // A command that did not start touched neither the flag nor the actions; they belong to the
    // one still running.
    if (!m_started)
        return;
    m_page.PageCommandRunning = false;
    int i = 0;
    // Same order as in the constructor, because m_enabled is matched by position.
    for (QAction* item : {m_page.Search1, m_page.Read1, m_page.Send1, m_page.Savetooutput1})
        item->setEnabled(m_enabled[i++]);
}

void SingleMux::Search1Click() {
    const PageCommand command(*this, [this] { Search1Click(); }, QStringLiteral("Search1Click"));
    if (!command.started())
        return;
    const bool chinese = frm.text.Chinese();
    const plat::MsgResult answer = plat::messageBox(
        chinese ? QStringLiteral("搜索节目，系统将清除复用信息，是否继续(Y/N)?")
                : QStringLiteral("If Continue,All Setting will be Clear(Y/N)?"),
        chinese ? QStringLiteral("提示") : QCoreApplication::applicationName(), plat::MsgIcon::Information,
        plat::MsgButtons::YesNo, &frm.window);
    if (answer != plat::MsgResult::Yes)
        return;
    // Runs before the socket is tried, so a failed open or search comes after this clearing, while
    // the output image is reset only on success.
    ClearOutputTreeDetailsSingleMux();
    // A socket that cannot be opened ends the command, without a word.
    bool portOk = false;
    const int port = frm.udp.UdpDevicePort.toInt(&portOk);
    if (!portOk || frm.udp.UdpDeviceAddress.isEmpty() || frm.udp.OpenUdpSocket(frm.udp.UdpDeviceAddress, port) != 0) {
        frm.udp.CloseUdpSocket();
        return;
    }
    const plat::TTreeNode* node = TreeView5->Selected();
    const int level = node ? node->Level() : 0;
    // A node below the channels searches nothing, and the output is still
    // emptied.
    const int failed = level == 0 ? SearchInput(0) : level == 1 ? SearchInput(node->Index() + 1) : 0;
    frm.udp.CloseUdpSocket();
    if (failed) {
        frm.text.Say(QStringLiteral("Error!"), QStringLiteral("错误！"));
        return;
    }
    frm.link.WaitMs(100);
    ResetSingleMuxOutputImage();
    frm.text.Say(QStringLiteral("Finish"), QStringLiteral("完成！"));
}
