// The demodulators' command layer: each routine writes its frame on the
// device link and reads the reply with exact byte counts.
#include "hubdesk/demod/Demod6Page.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include "hubdesk/MyIniFiles.h"
#include "hubdesk/SectionRecords.h"
#include "platform/Controls.h"
#include <cstdint>
#include "hubdesk/demod/DemodFrames.h"
#include "hubdesk/demod/DemodPages.h"
#include <stdexcept>
#include "hubdesk/demod/DemodText.h"
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/mux/MuxPrograms.h"
#include "hubdesk/twomux/TwoOutputMux.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace {

// Separates a reply that is merely late, which the polling loops retry, from other socket errors,
// which they rethrow to end the handler.
bool timedOut(const plat::SocketError& e) {
    return e.kind() == plat::SocketError::Kind::Timeout;
}

} // namespace

// A count of zero or less gives an empty array without touching the link. ReadDemod4Programs
// relies on this: a reply of length 1 holds no entries and ends in Read(0).
QByteArray DemodPages::Read(int n) {
    if (n <= 0)
        return {};
    return frm.link.IdTCPClient.read(std::size_t(n));
}

// Consumes the four header bytes either way. On false the rest of the exchange is already
// discarded, so a caller must return without reading further; a timeout is not turned into false
// but leaves as an exception.
bool DemodPages::DataHeaderRead() {
    if (Read(4) == demod::DataHeader())
        return true;
    // What came with that head is no reply of the next exchange.
    DropArrived();
    return false;
}

// Bytes the socket holds are pulled in before the buffer is emptied; otherwise they would turn up
// at the head of the next reply.
void DemodPages::DropArrived() {
    frm.link.IdTCPClient.pullArrived();
    frm.link.IdTCPClient.takeAll();
}

// Leaves text as it was when the header does not match. Both reads come before the two
// assignments, so a timeout half way changes neither the version text nor the caller's text.
void DemodPages::ReadDemod4Status(int n, QString& text) {
    frm.link.IdTCPClient.write(demod::GetRequest(demod::FourChannel, n));
    if (!DataHeaderRead())
        return;
    // The first of the nine head bytes is the version, which decides how much is still to be read.
    // With v = 2 twelve status bytes follow and the version text becomes "12".
    const int v = uint8_t(Read(9).at(0));
    const QByteArray status = Read(demod::Demod4StatusBytes(v));
    // Set from a whole reply only.
    frm.tree.HardwareVersionText = QStringLiteral("1") + QString::number(v);
    text = demod::Demod4StatusText(status, v);
}

void DemodPages::SetDemod4Tuner(int n, const QString& text, bool with22k) {
    SetTuner(demod::FourChannel, n, text, with22k);
}

// The 22K byte is sent only above version value 32, the same limit by which ReadDemodTunerStatus
// expects a twelfth status byte. The two must change together.
void DemodPages::SetDemodTuner(int n, const QString& text) {
    SetTuner(demod::SixChannel, n, text, VersionValue() > 32);
}

// Sends the frame, then polls up to ten times with two seconds before each read. Only a timeout
// leads to another poll: the first four bytes that arrive decide between success and failure, and
// any other socket error leaves the method. A bad field throws while the frame is built, before
// anything is written.
void DemodPages::SetTuner(int device, int n, const QString& text, bool with22k) {
    frm.link.IdTCPClient.write(demod::TunerFrame(device, n, text, with22k));
    Read(4); // not examined
    for (int poll = 0; poll < 10; ++poll) {
        frm.link.WaitMs(2000);
        QByteArray reply;
        try {
            reply = Read(4);
        } catch (const plat::SocketError& e) {
            if (timedOut(e))
                continue;
            throw; // the link is gone: the handler ends without a word
        }
        if (reply == demod::TunerOkReply())
            frm.text.Say(QStringLiteral("Sending setting succeed!"), QStringLiteral("设置成功!"));
        else
            frm.text.Say(QStringLiteral("Sending setting failed!"), QStringLiteral("设置失败!"));
        return;
    }
    // Reached only after all ten polls timed out, so at least 20 seconds have passed. The English
    // text of this Say is empty because the branch runs only in Chinese.
    if (frm.text.Chinese() && device == demod::SixChannel)
        frm.text.Say(QString(), QStringLiteral("设置出错!"));
    else
        ShowPlain(frm.text.Chinese() ? QStringLiteral("   错误!") : QStringLiteral("   Error!"));
}

// Asks for one channel's program list and stores it under three keys in the settings. The device
// may answer late or in pieces, so up to 60 attempts are made, each after a one-second wait, and
// the settings are written only once a whole reply has been decoded.
void DemodPages::ReadDemod4Programs(int n) {
    // The keys of the device the read started for, whatever the tree's
    // selection does during its waits.
    const QString name = frm.link.DeviceSection();
    // Op n by itself is the status request, so programs are asked for as n + 4: channel 2 sends op
    // 6.
    frm.link.IdTCPClient.write(demod::GetRequest(demod::FourChannel, n + 4));
    if (!DataHeaderRead())
        return;
    plat::TcpClient& link = frm.link.IdTCPClient;
    std::optional<demod::Demod4Programs> programs;
    // Bytes of a cut reply still to come: they are dropped as they arrive,
    // never read as the head of the next attempt.
    qsizetype owed = 0;
    // What came of a reply is dropped now and its rest as it comes.
    const auto dropReply = [&](qsizetype coming) {
        link.pullArrived();
        // Works out how much of the broken reply is still on its way. With 50 bytes expected and
        // 30 dropped here, owed becomes 20; the lower bound of 0 covers extra bytes having
        // arrived.
        owed = std::max<qsizetype>(0, coming - qsizetype(link.takeAll().size()));
    };
    for (int attempt = 0; attempt < 60 && !programs; ++attempt) {
        frm.link.WaitMs(1000);
        if (owed > 0) {
            // Takes no more than is owed, since whatever lies behind those bytes may be the start
            // of a fresh reply.
            owed -= link.take(std::size_t(std::min<qsizetype>(owed, qsizetype(link.pullArrived())))).size();
            // Until the rest of a broken reply is all in, nothing read
            // could be the head of a new one.
            if (owed > 0)
                continue;
        }
        qsizetype coming = 0; // bytes of this reply not read yet, once its head told them
        try {
            const QByteArray head = Read(8);
            // The length is high byte first and counts the single byte read next as well as the
            // entries. Two programs give 1 + 2 × 25 = 51, and (51 - 1) % 25 is 0, so the reply is
            // accepted.
            const int length = uint8_t(head[6]) * 256 + uint8_t(head[7]);
            // Set before the next read, so that a timeout from here on tells dropReply how much is
            // outstanding. A timeout inside the head leaves it 0, as the length is not known then.
            coming = length;
            Read(1);
            --coming;
            if (length < 1 || (length - 1) % demod::Demod4EntryBytes != 0) {
                // No reply of whole entries: its bytes go with the attempt.
                dropReply(coming);
                continue;
            }
            programs = demod::DecodeDemod4Programs(Read(length - 1));
        } catch (const plat::SocketError& e) {
            if (!timedOut(e))
                throw;
            // Cut inside its head or its entries.
            dropReply(coming);
        }
    }
    if (!programs) {
        ShowPlain(QStringLiteral("   Error!"));
        return;
    }
    const plat::IniBatch batch(frm.store.SettingsPath);
    TMyIniFile ini(frm.store.SettingsPath);
    const std::pair<const char*, QString> keys[] = {
        {"iprogram_name", programs->names}, {"i_video_pid", programs->video}, {"i_audio_pid", programs->audio}};
    // Each key holds the entries of several channels in one text, so the stored text is read,
    // given this channel's entry and written back.
    for (const auto& [key, entry] : keys) {
        const QString k = QString::fromLatin1(key);
        ini.WriteString(name, k, demod::WithEntry(ini.ReadString(name, k, QString()), n, entry));
    }
}

void DemodPages::ReadDemodTsData(QString& text) {
    uint32_t wholeRate = 0;
    ReadDemodTsData(text, wholeRate);
}

// The text carries the rate capped for display, while wholeRate gets the full value from the same
// bytes. A version byte that is not decimal throws before either output is assigned.
void DemodPages::ReadDemodTsData(QString& text, uint32_t& wholeRate) {
    frm.link.IdTCPClient.write(demod::GetRequest(demod::SixChannel, 0x51));
    Read(4); // not examined
    const QByteArray data = Read(18);
    text = demod::TsDataText(data);
    wholeRate = demod::TsDataRate(data);
}

// The frame is built before the write, so a value that does not fit throws with nothing sent. The
// 14 reply bytes are not examined, but they must be consumed to keep the next exchange aligned.
void DemodPages::SetDemodTsData(const QString& text) {
    frm.link.IdTCPClient.write(demod::TsDataFrame(text));
    Read(4);
    Read(10);
}

// Makes a full exchange for one value, so reading both the overflow byte and the packet count
// takes two calls.
int DemodPages::ReadDemodRealTime(int selector) {
    frm.link.IdTCPClient.write(demod::GetRequest(demod::SixChannel, 0x52));
    // The count itself carries nothing to check it by: a reply whose head is
    // not the device's data head cannot be read as one.
    if (!DataHeaderRead())
        throw std::runtime_error("real-time reply not understood");
    return demod::RealTimeValue(Read(14), selector);
}

void DemodPages::ReadDemodTunerStatus(int n, QString& text) {
    frm.link.IdTCPClient.write(demod::GetRequest(demod::SixChannel, n));
    if (!DataHeaderRead())
        return;
    Read(9);
    // The count must match what the device sends: one too few would leave a byte for the next
    // exchange, one too many would wait for a byte that never comes.
    text = demod::TunerStatusText(Read(VersionValue() > 32 ? 12 : 11));
}

// Selector 0 runs a search on channel i and polls for its result. Other selectors decode one field
// of the channel's 63-byte block, so several fields can be had from one exchange through the
// cache. A header mismatch leaves text unchanged.
void DemodPages::ReadDemodChannelInfo(int i, int selector, int progress, QString& text) {
    QByteArray block;
    // The cached block is used for whatever i is passed, so the flag may be 1 only while the cache
    // holds that same channel's block.
    if (selector != 0 && ChannelCacheFlag == 1) {
        block = ChannelBlockCache;
    } else {
        frm.link.IdTCPClient.write(demod::GetRequest(demod::SixChannel, (selector == 0 ? 0x10 : 0x20) + i));
        if (!DataHeaderRead())
            return;
        if (selector == 0) {
            plat::TProgressBar* bar = m_page6->ProgressBar2;
            // Each timeout moves the bar one step and a result sets it to 10; both happen only
            // when progress is 1.
            for (int poll = 0; poll < SearchPolls; ++poll) {
                frm.link.WaitMs(200);
                try {
                    text = demod::SearchResultText(Read(16));
                    if (progress == 1)
                        bar->SetPosition(10);
                    return;
                } catch (const plat::SocketError& e) {
                    if (!timedOut(e))
                        throw;
                    if (progress == 1)
                        bar->SetPosition(bar->Position() + 1);
                }
            }
            ShowPlain(frm.text.Chinese() ? QStringLiteral("   错误!") : QStringLiteral("   Error!"));
            m_page6->BitBtn40->setEnabled(true);
            return;
        }
        Read(9);
        block = Read(demod::ChannelBlockBytes);
        ChannelBlockCache = block;
    }
    text = demod::ChannelInfoText(block, selector);
    // Reading the input EMM PIDs also registers their output PIDs with the multiplexer. The new
    // PID is the old one plus 16 × i, the rule EmmPidFrame follows: on i = 2, 0100 becomes 0120.
    // The multiplexer's channels count from 1, hence i + 1.
    if (selector == 4)
        for (const QString& pid : demod::ChannelInputEmmPids(block))
            frm.parts.mux().AddOutputPid(i + 1, demod::Hex4(int(SettingsStore::HexToInt(pid)) + 16 * i));
}

void DemodPages::ReadDemodProgram(int i, int j, QString& text) {
    frm.link.IdTCPClient.write(demod::ProgramRequest(i, j));
    if (!DataHeaderRead())
        return;
    Read(10);
    text = demod::ProgramRecordText(Read(demod::ProgramRecordBytes));
}

// On a failed read or an implausible slot the text is cleared, not left as it was. All entries are
// checked before the first output PID is registered, so a rejected reply leaves no PIDs behind in
// the multiplexer.
void DemodPages::ReadDemodPassPids(int i, QString& text) {
    frm.link.IdTCPClient.write(demod::PassPidRequest(i));
    Read(4); // not examined
    DeviceLink::DeviceBlock block;
    if (!frm.link.ReadDeviceReply(0, demod::PassPidReplyBytes, block)) {
        // What came of it is no reply of the next exchange.
        DropArrived();
        text.clear();
        return;
    }
    const QByteArray reply(reinterpret_cast<const char*>(block.data()), demod::PassPidReplyBytes);
    const QStringList entries = demod::PassPidEntries(reply);
    // A slot of no 13-bit PIDs: the reply cannot be read as pass-through
    // entries, the same as one that did not come.
    for (const QString& e : entries)
        if (SettingsStore::HexToInt(e.left(4)) > 0x1FFF || SettingsStore::HexToInt(e.mid(4, 4)) > 0x1FFF) {
            text.clear();
            return;
        }
    text = entries.join(QString());
    for (const QString& e : entries)
        frm.parts.mux().AddOutputPid(i + 1, e.mid(4, 4));
}

// The key keeps the channels' entries split by backslashes and counted from 1, while i counts from
// 0. An empty entry sends the same frame as ClearDemodPassPids.
void DemodPages::SendDemodPassPids(int i) {
    const QString entry = SettingsStore::GetField(
        frm.store.OpenSettings().ReadString(m_page6->Section(), QStringLiteral("pass_pid"), QString()),
        QLatin1Char('\\'), i + 1);
    frm.link.IdTCPClient.write(demod::PassPidFrame(i, entry));
    Read(4);
    Read(10);
}

void DemodPages::ClearDemodPassPids(int i) {
    frm.link.IdTCPClient.write(demod::ClearPassPidFrame(i));
    Read(4);
    Read(10);
}

void DemodPages::SendDemodEmmPids(int i) {
    const QString entry = SettingsStore::GetField(
        frm.store.OpenSettings().ReadString(m_page6->Section(), QStringLiteral("O_EMM_PID"), QString()),
        QLatin1Char('\\'), i + 1);
    frm.link.IdTCPClient.write(demod::EmmPidFrame(i, entry));
    if (DataHeaderRead())
        Read(10);
}

// Returns 0 for the exact acknowledgement and 1 for any other reply or when every poll timed out.
// A wrong reply ends the wait at once. The first four bytes are read outside the try, so a timeout
// there reaches the caller.
int DemodPages::WaitOkReply(int polls, bool stepProgress) {
    Read(4); // not examined
    int timeouts = 0;
    for (int poll = 0; poll < polls; ++poll) {
        frm.link.WaitMs(200);
        try {
            return Read(10) == demod::OkReply() ? 0 : 1;
        } catch (const plat::SocketError& e) {
            if (!timedOut(e))
                throw; // the link is gone: the handler ends without a word
            // The bar moves on the first timeout and then on every tenth: at counts 0, 10, 20 and
            // so on.
            if (stepProgress && timeouts % 10 == 0)
                m_page6->ProgressBar3->SetPosition(m_page6->ProgressBar3->Position() + 1);
            ++timeouts;
        }
    }
    return 1;
}

int DemodPages::BeginDemodChannelSend(int i) {
    frm.link.IdTCPClient.write(demod::BeginChannelFrame(i));
    return WaitOkReply(BeginPolls, false);
}

int DemodPages::EndDemodChannelSend() {
    frm.link.IdTCPClient.write(demod::EndChannelFrame());
    return WaitOkReply(EndPolls, false);
}

// Unlike the begin and end steps, this wait moves ProgressBar3 while it lasts.
int DemodPages::ApplyDemodOutput() {
    frm.link.IdTCPClient.write(demod::ApplyOutputFrame());
    return WaitOkReply(ApplyPolls, true);
}

// Picks one program out of two nested lists: backslashes part the channels, commas the programs.
// With i = 1 and j = 2 it takes the third item of the second channel's entry. The items are
// gathered in ProgramRecordKeys order, which EncodeProgramRecord depends on.
QByteArray DemodPages::DemodProgramRecord(int i, int j) const {
    TMyIniFile ini(frm.store.SettingsPath);
    const QString name = m_page6->Section();
    QStringList items;
    for (const QString& key : demod::ProgramRecordKeys()) {
        const QString entry = SettingsStore::GetField(ini.ReadString(name, key, QString()), QLatin1Char('\\'), i + 1);
        items << SettingsStore::GetField(entry, QLatin1Char(','), j + 1);
    }
    return demod::EncodeProgramRecord(items);
}

// The record is read from the settings and encoded before the write, so a malformed stored value
// throws without a partial send.
void DemodPages::SendDemodProgram(int i, int j) {
    frm.link.IdTCPClient.write(demod::ProgramFrame(i, j, DemodProgramRecord(i, j)));
    Read(4);
    Read(10);
}

// Returns false, with nothing sent, when the section is too long. The size is tested here so that
// the user learns both numbers; NitFrame would only throw.
bool DemodPages::SendDemodNit() {
    QString hex;
    frm.parts.twoMux().BuildNitHex(1, hex);
    const QByteArray section = QByteArray::fromHex(hex.toLatin1());
    if (section.size() > demod::NitSectionLimit) {
        frm.text.Say(QStringLiteral("The NIT is %1 bytes; the demodulator takes at most %2. Remove entries or shorten "
                               "the network name, then send again.")
                    .arg(section.size())
                    .arg(demod::NitSectionLimit),
                QStringLiteral("NIT 有 %1 字节，解调器最多接收 %2 字节。请删除条目或缩短网络名称后再发送。")
                    .arg(section.size())
                    .arg(demod::NitSectionLimit));
        return false;
    }
    frm.link.IdTCPClient.write(demod::NitFrame(section));
    Read(4);
    // The device gets a second between the two parts of its reply before the ten bytes are read;
    // their content is not examined.
    frm.link.WaitMs(1000);
    Read(10);
    return true;
}

void DemodPages::SendDemodEmptyNit() {
    frm.link.IdTCPClient.write(demod::EmptyNitFrame());
    Read(4);
    frm.link.WaitMs(1000);
    Read(10);
}
