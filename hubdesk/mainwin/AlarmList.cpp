// The alarm rows of the main window and the periodic alarm poll.
#include "hubdesk/mainwin/PageHost.h"
#include "hubdesk/devpages/DeviceParameterPages.h"
#include "hubdesk/devpages/Mpeg2EncoderPage.h"
#include "platform/Dialogs.h"

#include <QDateTime>
#include <QLocale>

#include <optional>

namespace {

// Fills the alarm list from a walk over the equipment tree and handles the list's popup and its
// period dialog. The poll takes the one device link, then for each device node of a polled kind
// connects, sends that kind's query and turns the answer into rows. The mux and QAM readers talk
// over the connection the poll has just made, so they must run after a successful connect. Rows
// are only appended here; nothing removes them but the two popup commands.
const QByteArray kGreeting("\x01\x06\x00\x00", 4);

// Compared whole and case-sensitively with the text of a device's parent node, so each list
// carries the spellings of both languages. A kind in none of the lists is passed over without a
// connect.
const QStringList kPolledEncoders{"mpeg-2 Encoder(4 in 1)", "编码器(四合一)", "Encoder(4 IN 1)", "Encoder"};
const QStringList kPolledMuxes{"Two Separate Outputs Mux", "Multiplexer", "复用器"};
const QStringList kPolledQams{"QAM Modulator", "QAM调制器"};

} // namespace

// There is no check for duplicates: an alarm that persists gets a new row, with a new time, at
// each poll.
void AlarmList::AddAlarmRow(const QString& name, const QString& ip, const QString& text) {
    plat::TListItem* row = ListView1->Items.Add();
    row->SetCaption(name);
    row->SubItems.Add(ip);
    row->SubItems.Add(text);
    row->SubItems.Add(QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    // A longer text widens its column (the last one stretches anyway).
    const QString texts[3] = {name, ip, text};
    for (int c = 0; c < 3; ++c)
        ListView1->Columns.SetWidth(c, std::max(ListView1->Columns.Width(c), PageHost::TextColumnWidth(ListView1, texts[c])));
}

void AlarmList::N6Click() {
    if (plat::TListItem* row = ListView1->Selected())
        row->Delete();
}

void AlarmList::MenuItem5Click() {
    ListView1->Items.Clear();
}

// The first two bits report an alarm when set, the eight after them when clear. A word of 0x3FC
// therefore adds no row, and a word of 0 adds eight.
void AlarmList::PollMuxAlarms(const QString& name) {
    PageHost& f = m_window;
    f.IdTCPClient.write(QByteArray::fromHex("0102000403320000"));
    if (f.IdTCPClient.read(4) != kGreeting)
        return; // the alarm word is unknown
    const QByteArray block = f.IdTCPClient.read(12);
    const auto b = [&block](int i) { return uint32_t(uint8_t(block[i])); };
    // The last four of the 12 bytes, high byte first. With 00 00 03 FD the word is 0x3FD: bit 0
    // gives the CH1 overflow row, bit 1 is clear, and bits 2 to 9 are set, so no input is
    // reported.
    const uint32_t word = (b(8) << 24) | (b(9) << 16) | (b(10) << 8) | b(11);
    const QString ip = f.OpenSettings().ReadString(name, QStringLiteral("IP Address"), QString());
    const bool cn = f.Chinese();
    if (word & 0x1)
        f.AddAlarmRow(name, ip, cn ? QStringLiteral("通道1码流溢出!") : QStringLiteral("CH1 bit Rate overflow!"));
    if (word & 0x2)
        f.AddAlarmRow(name, ip, cn ? QStringLiteral("通道2码流溢出!") : QStringLiteral("CH2 bit Rate overflow!"));
    // Input n sits in bit n + 1: input 1 is 0x4, input 8 is 0x200.
    for (int input = 1; input <= 8; ++input)
        if (!(word & (1u << (input + 1))))
            f.AddAlarmRow(name, ip, cn ? QStringLiteral("输入通道%1无信号!").arg(input)
                                       : QStringLiteral("Input CH%1 no signal!").arg(input));
}

// The four header bytes are read only to move past them; they are not compared as in
// PollMuxAlarms.
uint8_t AlarmList::QamHasInput() {
    plat::TcpClient& link = m_window.IdTCPClient;
    link.write(QByteArray::fromHex("010200040" "3FF0000"));
    link.read(4);
    const QByteArray block = link.read(24);
    return uint8_t(block[22]);
}

void AlarmList::Timer1Timer(bool refresh) {
    PageHost& f = m_window;
    // The poll moves the one device link from device to device: never in the
    // middle of a page's exchange, and never twice at once (ticks and
    // "Refresh Alarm" also come during its own waits).
    std::optional<BusyHold> link;
    // The fixed key makes repeated refreshes replace one another in the queue, so one waiting poll
    // remains however often the command is given.
    if (refresh)
        link.emplace(f.DeviceBusy, [this] { Timer1Timer(true); }, QStringLiteral("Timer1Timer"));
    else
        link.emplace(f.DeviceBusy);
    if (!link->held())
        return;
    f.devPages().mpeg2Page().EncoderStatusCached = 0;
    // By index: handlers that run during the waits may change the tree.
    for (int i = 0; i < f.TreeView1->Items.Count(); ++i) {
        plat::TTreeNode* node = f.TreeView1->Items.Item(i);
        if (!node || node->Level() != 2)
            continue;
        // Both texts are copied before the first wait, and the node is not touched after it,
        // because the tree may have changed by then.
        const QString name = node->Text();
        const QString kind = node->Parent()->Text();
        // Makes this device the one the running exchange works on, so that the connect and any
        // read that asks for the exchange's device refer to it and not to the page shown.
        f.WorkOn(name);
        if (kPolledEncoders.contains(kind)) {
            // A failed connect has already added its own alarm row, unless the device has no
            // address.
            if (f.ConnectTcpDevice(name) != 0)
                continue;
            f.devPages().mpeg2Page().StatusByteCount = f.devPages().mpeg2Page().ReadEncoderStatus();
            const QString ip = f.OpenSettings().ReadString(name, QStringLiteral("IP Address"), QString());
            QString text;
            f.devPages().mpeg2Page().GetEncoderStatusField(0, 22, text);
            // Keeps n - 1 a valid index: a count of 0 looks at element 0, a count of 22 at element
            // 21.
            const int n = std::clamp(f.devPages().mpeg2Page().StatusByteCount, 1, int(f.devPages().mpeg2Page().EncoderStatus.size()));
            const int state = f.devPages().mpeg2Page().EncoderStatus[std::size_t(n - 1)];
            if (state == 0)
                continue;
            if (text.isEmpty()) // a state without a text of its own
                text = f.Chinese() ? QStringLiteral("编码器状态异常(%1)").arg(state)
                                 : QStringLiteral("Encoder state %1").arg(state);
            AddAlarmRow(name, ip, text);
        } else if (kPolledMuxes.contains(kind)) {
            if (f.ConnectTcpDevice(name) == 0)
                PollMuxAlarms(name);
        } else if (kPolledQams.contains(kind)) {
            if (f.ConnectTcpDevice(name) != 0)
                continue;
            const QString ip = f.OpenSettings().ReadString(name, QStringLiteral("IP Address"), QString());
            if (QamHasInput() == 0)
                AddAlarmRow(name, ip, f.Chinese() ? QStringLiteral("无码流") : QStringLiteral("No TS"));
        }
    }
}

void AlarmList::Show1Click() {
    TMyIniFile& ini = m_window.OpenSettings();
    const QString current = ini.ReadString(QStringLiteral("System"), QStringLiteral("Alarm"), QStringLiteral("0"));
    // Cancelling yields the current value, which then passes the same checks and is written back.
    const QString answer = plat::inputBox(QStringLiteral("System Setting"),
                                          QStringLiteral("please input interval(Minute)[0:Disable] ：         "),
                                          current, plat::EchoMode::Normal, &m_window)
                               .value_or(current);
    if (answer.isEmpty())
        return;
    bool whole = false;
    (void)answer.trimmed().toInt(&whole);
    // "5" and " 5 " pass, "1.5" and "abc" do not.
    if (!whole)
        return; // nothing stored, nothing said
    // Stored as typed; the timer keeps its period until the next start.
    m_window.OpenSettings().WriteString(QStringLiteral("System"), QStringLiteral("Alarm"), answer);
}
