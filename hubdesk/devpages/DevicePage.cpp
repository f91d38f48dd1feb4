// What every device page shares: the frames on the device link, the plain
// box, the "Read error!" report, the send buttons, the spin step and the
// key filters.
#include "hubdesk/devpages/DevicePage.h"
#include "hubdesk/SubsystemSet.h"
#include "hubdesk/mainwin/AlarmList.h"
#include "hubdesk/mainwin/DeviceLink.h"
#include "hubdesk/mainwin/EquipmentView.h"
#include "hubdesk/mainwin/PageFrame.h"
#include "hubdesk/mainwin/SettingsStore.h"
#include "hubdesk/mainwin/WindowText.h"
#include <QMainWindow>
#include "hubdesk/SectionRecords.h"
#include "platform/Controls.h"
#include <functional>
#include "hubdesk/devpages/CommandFrames.h"
#include "hubdesk/devpages/DeviceFrames.h"
#include "common/SectionLimit.h"
#include "hubdesk/singlemux/SingleMux.h"
#include "hubdesk/nit/NitValues.h"
#include "platform/Dialogs.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QLineEdit>

#include <algorithm>

namespace {
// The length is given because the header ends in zero bytes: built from the literal alone, the
// array would stop after 01 06 and RefusableExchange would take every good reply for a refusal.
const QByteArray kDataHeader("\x01\x06\x00\x00", 4);
}

// Registers the link between field and controls in both directions: m_fields gets an entry for the
// key, m_keysOf tells Changed which keys a control stands for. Watching the same pair twice adds
// nothing, and try_emplace keeps a value already held for the key.
void DeviceValues::Watch(int key, std::initializer_list<QWidget*> controls) {
    m_fields.try_emplace(key);
    for (QWidget* control : controls) {
        std::vector<int>& keys = m_keysOf[control];
        if (std::find(keys.begin(), keys.end(), key) != keys.end())
            continue;
        // A control is connected for its first key only. One that shows two fields has one
        // connection, and Changed then marks both keys from the list.
        const bool first = keys.empty();
        keys.push_back(key);
        if (!first)
            continue;
        const auto changed = [this, control] { Changed(control); };
        // Changes from code count too: a spin button steps its edit by code.
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            QObject::connect(edit, &QLineEdit::textChanged, &m_context, changed);
        else if (auto* box = qobject_cast<QComboBox*>(control)) {
            // An editable box can change its text without choosing another item, so both signals
            // count as a change.
            QObject::connect(box, &QComboBox::currentIndexChanged, &m_context, changed);
            QObject::connect(box, &QComboBox::editTextChanged, &m_context, changed);
        } else if (auto* button = qobject_cast<QAbstractButton*>(control))
            QObject::connect(button, &QAbstractButton::toggled, &m_context, changed);
        else if (auto* slider = qobject_cast<QAbstractSlider*>(control))
            QObject::connect(slider, &QAbstractSlider::valueChanged, &m_context, changed);
    }
}

// Runs for each signal of a watched control. While a Filling lives the change comes from the read
// itself and must not mark the field, or the next send would write back the control's rounding
// instead of the device's value. m_filling is a count, so fillings may nest.
void DeviceValues::Changed(QWidget* control) {
    if (m_filling > 0)
        return;
    const auto it = m_keysOf.find(control);
    if (it == m_keysOf.end())
        return;
    for (int key : it->second)
        m_fields[key].changed = true;
}

// The whole record is replaced, so an earlier change mark and earlier bytes go with the old value.
void DeviceValues::Take(int key, qint64 value) {
    m_fields[key] = Field{value, false};
}

// The keys and the watch connections stay; only values and change marks go. Typed is then true for
// each field until the next Take.
void DeviceValues::Forget() {
    for (auto& [key, field] : m_fields)
        field = Field{};
}

void DeviceValues::Forget(int key) {
    m_fields[key] = Field{};
}

// No number is kept beside the bytes, so Untouched gives none for such a field and Typed calls it
// typed; its send has to ask UntouchedBytes instead.
void DeviceValues::TakeBytes(int key, const QByteArray& bytes) {
    m_fields[key] = Field{std::nullopt, false, bytes};
}

std::optional<QByteArray> DeviceValues::UntouchedBytes(int key) const {
    const auto it = m_fields.find(key);
    if (it == m_fields.end() || it->second.changed)
        return std::nullopt;
    return it->second.bytes;
}

std::optional<qint64> DeviceValues::Untouched(int key) const {
    const auto it = m_fields.find(key);
    if (it == m_fields.end() || it->second.changed)
        return std::nullopt;
    return it->second.device;
}

// `control` is called only when no untouched value is held, so whatever it corrects in the page or
// throws for a bad text does not happen for a field the operator left alone.
qint64 DeviceValues::Sent(int key, const std::function<qint64()>& control) const {
    if (const std::optional<qint64> device = Untouched(key))
        return *device;
    return control();
}

void DevicePage::ShowPlain(const QString& text) {
    plat::messageBox(text, QCoreApplication::applicationName(), plat::MsgIcon::None, plat::MsgButtons::OK, &frm.window);
}

void DevicePage::SayFinish() {
    // Each unanswered step said "Error!" when it happened; the log keeps
    // them together.
    Unanswered.Log(frm.link.DeviceSection());
    frm.text.Say(QStringLiteral("Finish"), QStringLiteral("完成！"));
}

void DevicePage::SayCrcError(const QByteArray& frame) {
    qWarning().noquote() << "CRC error in the reply" << frame.toHex(' ');
    ShowPlain(QStringLiteral("CRC error"));
}

// Reads in pieces no larger than one DeviceBlock: were that 1000 bytes, a count of 2500 would come
// as 1000, 1000 and 500. A piece that fails throws and discards what was gathered, so the result
// has exactly count bytes.
QByteArray DevicePage::ReadReplyBytes(int count) {
    QByteArray out;
    out.reserve(count);
    DeviceLink::DeviceBlock block;
    while (out.size() < count) {
        const int chunk = std::min<int>(int(block.size()), count - int(out.size()));
        if (!frm.link.ReadDeviceReply(0, chunk, block))
            throw plat::SocketError(plat::SocketError::Kind::Timeout, "device reply incomplete");
        out.append(reinterpret_cast<const char*>(block.data()), chunk);
    }
    return out;
}

// Reads in three steps, since the length is known only from the block's head: the 4-byte reply
// header, the head, then as many bytes as the head announces. The head is cut off the result,
// which may be longer than dataBytes.
QByteArray DevicePage::ReadChecksummedReply(const QByteArray& request, int dataBytes) {
    frm.link.IdTCPClient.write(request);
    // Plain reads: a reply that does not come raises on the link's read
    // time-out, without the reader's alarm row.
    frm.link.IdTCPClient.read(4); // reply header, not examined
    QByteArray block = frm.link.IdTCPClient.read(frames::kReplyHeadSize);
    const int len = frames::ChecksummedReplyLen(block);
    // The block must fit the reply buffer: a longer one is not read on.
    if (len > frames::kMaxReplyLen)
        throw plat::SocketError(plat::SocketError::Kind::Other, "device reply longer than its buffer");
    // A length of zero leaves the head alone for the check below; a negative one must not reach
    // the cast to an unsigned size.
    if (len > 0)
        block += frm.link.IdTCPClient.read(std::size_t(len));
    switch (frames::CheckChecksummedReply(block, dataBytes)) {
    case frames::ReplyFault::Crc:
        // A device may count its CRC over another span: its values are used.
        SayCrcError(block);
        [[fallthrough]];
    case frames::ReplyFault::None:
        return block.mid(frames::kReplyHeadSize);
    // Unlike a bad CRC, a missing byte cannot be passed over: callers index into the data up to
    // dataBytes without a test of their own, as ReadDvbtModulatorStatus does.
    case frames::ReplyFault::Short:
    case frames::ReplyFault::Length:
        break;
    }
    throw plat::SocketError(plat::SocketError::Kind::Other, "device reply too short");
}

// A missing acknowledgement is returned, not thrown, so the caller chooses whether to go on;
// SendSettingsDvbt notes it and sends the next step.
int DevicePage::SendAcknowledged(const QByteArray& frame) {
    frm.link.IdTCPClient.write(frame);
    frm.link.IdTCPClient.read(4); // not examined; a head that does not come raises
    return frm.link.WaitTcpAck();
}

void DevicePage::ReadDeviceIdentity(QString& text) {
    const QByteArray data = ReadChecksummedReply(frames::DeviceIdentityRequest(), frames::DeviceIdentityDataBytes());
    text = frames::DeviceIdentityText(data);
}

// The reply is a 4-byte header, the request repeated, then the data: a 12-byte request for 100
// bytes takes 116 bytes off the link. With headerTest the work is RefusableExchange's, and its
// empty result becomes an exception here.
QByteArray DevicePage::Exchange(const QByteArray& request, int count, bool headerTest, DataRead data) {
    if (headerTest) {
        if (auto block = RefusableExchange(request, count, data))
            return *block;
        throw plat::SocketError(plat::SocketError::Kind::Other, "device refused the read");
    }
    frm.link.IdTCPClient.write(request);
    // Reply heads are plain reads: a device that does not answer raises on
    // the link's read time-out, without the reader's alarm row.
    frm.link.IdTCPClient.read(4); // not examined
    return ReadData(int(request.size()), count, data);
}

std::optional<QByteArray> DevicePage::RefusableExchange(const QByteArray& request, int count, DataRead data) {
    frm.link.IdTCPClient.write(request);
    if (frm.link.IdTCPClient.read(4) != kDataHeader) {
        // A refusal is its head alone; a head followed by the rest of a
        // reply is a reply that went wrong, a failed read.
        if (DropReplyRest(int(request.size()) + count))
            throw plat::SocketError(plat::SocketError::Kind::Other, "device reply with a broken header");
        return std::nullopt;
    }
    return ReadData(int(request.size()), count, data);
}

// The echo has to be taken off the link first, or the data would begin with the request's own
// bytes. Both parts are read the same way, so a Plain read leaves no alarm row for either.
QByteArray DevicePage::ReadData(int echoed, int count, DataRead data) {
    if (data == DataRead::Plain) {
        frm.link.IdTCPClient.read(std::size_t(echoed)); // the request, repeated
        return frm.link.IdTCPClient.read(std::size_t(count));
    }
    ReadReplyBytes(echoed);
    return ReadReplyBytes(count);
}

bool DevicePage::DropReplyRest(int bytes) {
    // None of it may be read as the head of the next reply.
    constexpr int kRestMs = 200;
    // The outcome of the wait is not used: what lies in the buffer afterwards decides, so a single
    // stray byte already makes the reply a broken one and not a refusal.
    frm.link.WaitLinkBytesMs(kRestMs, std::size_t(bytes));
    return !frm.link.IdTCPClient.takeAll().isEmpty();
}

// A failed read does not throw here, unlike in ReadReplyBytes. The count is not split either, so
// it has to fit one DeviceBlock.
void DevicePage::ReadUnexamined(int count, bool patient) {
    DeviceLink::DeviceBlock block;
    const bool whole = patient ? frm.link.ReadDeviceReplyLong(0, count, block) : frm.link.ReadDeviceReply(0, count, block);
    // What came of a reply that never came whole is not the next one's head.
    if (!whole)
        frm.link.IdTCPClient.takeAll();
}

// The header goes back unjudged; whether it means success is the caller's test.
QByteArray DevicePage::SendFrame(const QByteArray& frame) {
    frm.link.IdTCPClient.write(frame);
    return frm.link.IdTCPClient.read(4);
}

DevicePage::BadValueText DevicePage::NothingSent() {
    return {QStringLiteral("Invalid value for %1: \"%2\". Nothing was sent."), QStringLiteral("%1 的值无效：\"%2\"，未发送。")};
}

// The endings become part of the pattern that SayBadValue fills in, so they must not contain %1 or
// %2 themselves.
DevicePage::BadValueText DevicePage::LeftOut(const QString& english, const QString& chinese) {
    return {QStringLiteral("Invalid value for %1: \"%2\". ") + english, QStringLiteral("%1 的值无效：\"%2\"，") + chinese};
}

DevicePage::BadValueText DevicePage::NetworkSettingsLeftOut() {
    return LeftOut(QStringLiteral("The network settings were not sent."), QStringLiteral("网络设置未发送。"));
}

void DevicePage::SayBadValue(const frames::BadValue& e, const BadValueText& said) {
    // A whole table's worth of digits would run the box off the screen.
    constexpr qsizetype kShownCharacters = 32;
    // A text of 40 digits is shown as its first 32 and an ellipsis; one of exactly 32 is shown
    // whole.
    const QString shown =
        e.text.size() > kShownCharacters ? e.text.left(kShownCharacters) + QStringLiteral("…") : e.text;
    // Both places are filled in one call, so a refused text that itself contains "%1" is shown as
    // typed. A field without a Chinese name of its own appears under its usual one.
    frm.text.Say(said.english.arg(e.field, shown), said.chinese.arg(said.chineseFields.value(e.field, e.field), shown));
}

// Only BadValue is turned into a message; any other exception from build() passes to the caller.
std::optional<QByteArray> DevicePage::Built(const std::function<QByteArray()>& build, const BadValueText& said) {
    try {
        return build();
    } catch (const frames::BadValue& e) {
        SayBadValue(e, said);
        return std::nullopt;
    }
}

std::optional<QByteArray> DevicePage::BuiltFitting(const std::function<QByteArray()>& build, const BadValueText& said) {
    try {
        return build();
    } catch (const frames::BadValue& e) {
        // The same exception goes on to the caller, and no message is shown here for it.
        if (e.notNumber)
            throw;
        SayBadValue(e, said);
        return std::nullopt;
    }
}

// The frame made here is thrown away and built again for the sending, so build() must bear being
// run twice.
bool DevicePage::FitsFrame(const std::function<QByteArray()>& build, const BadValueText& said) {
    try {
        build();
        return true;
    } catch (const frames::BadValue& e) {
        if (e.notNumber)
            return true;
        SayBadValue(e, said);
        return false;
    }
}

void DevicePage::ReportReadFailure(const QString& name, int alarmRowsBefore) {
    // Cleared before the row test, so it happens whether or not this failure already has its row.
    frm.tree.ShownDeviceName.clear();
    // With 3 rows before the exchange and 4 now, the reader has reported the failure itself and a
    // second row would repeat it.
    if (frm.alarms.ListView1->Items.Count() != alarmRowsBefore)
        return;
    const QString ip = frm.store.OpenSettings().ReadString(name, QStringLiteral("IP Address"), QString());
    frm.alarms.AddAlarmRow(name, ip, frm.text.Chinese() ? QStringLiteral("读取设备信息错误!") : QStringLiteral("Read error!"));
}

// Nothing here enables the buttons again; that is left to the command that called for it.
void DevicePage::DisableSendButtons(bool read) {
    frm.frame.SendButton->setEnabled(false);
    frm.frame.PopSend->setEnabled(false);
    if (read) {
        frm.frame.ReadButton->setEnabled(false);
        frm.frame.PopRead->setEnabled(false);
    }
}

// Works on whole numbers to avoid rounding: with one decimal, "47.5" becomes 475, a step of 5
// makes 480, and the edit shows "48.0" when fixed or "48" when not.
void DevicePage::StepEdit(plat::TEdit* edit, int decimals, bool fixed, qint64 step, std::optional<qint64> end,
                          SpinStop stop) {
    const std::optional<qint64> value = ScaledDecimal(edit->Text(), decimals);
    if (!value)
        return; // not a number of this kind: the edit keeps its text
    if (end) {
        // With an end of 100 and a step of 1, a value of 120 stays under AtOrBeyondEnd but goes on
        // to 121 under AtEnd. From 98, a step of 5 gives 103 under either, as only the old value
        // is tested.
        const bool beyond = step > 0 ? *value >= *end : *value <= *end;
        if (stop == SpinStop::AtEnd ? *value == *end : beyond)
            return;
    }
    const qint64 next = *value + step;
    edit->SetText(fixed ? FixedDecimal(next, decimals) : ShortestDecimal(next, decimals));
}

// Each correction returns at once, because setting the text runs the handler again and that run
// moves the bar. So limitText has to read as a number not above `above`, or the bar would never
// follow.
void DevicePage::EditToBar(plat::TEdit* edit, plat::TScrollBar* bar, const EditBarRule& rule) {
    const QString text = edit->Text();
    if (text.isEmpty()) {
        edit->SetText(QString::fromLatin1(rule.empty));
        return;
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        return;
    if (value > rule.above) {
        edit->SetText(QString::fromLatin1(rule.limitText));
        return;
    }
    bar->SetPosition(value);
}

void DevicePage::DecimalKeyPress(QChar& key, bool minus, bool point) {
    // Backspace (8) and Enter (13) pass as well. Each character is judged alone, without its place
    // in the text, so the whole text still has to be parsed where it is used.
    const bool pass = key == QChar(8) || key == QChar(13) || (key >= QLatin1Char('0') && key <= QLatin1Char('9')) ||
                      (minus && key == QLatin1Char('-')) || (point && key == QLatin1Char('.'));
    if (!pass)
        key = QChar();
}

void DevicePage::HexKeyPress(QChar& key) {
    if (key == QChar(8))
        return;
    // The test is on the upper-case form but the key is left as typed, so "a" stays "a". Control
    // characters are dropped before the conversion, Enter among them, unlike in DecimalKeyPress.
    if (key.unicode() < 0x20 || SettingsStore::HexToInt(QString(key.toUpper())) < 0)
        key = QChar();
}

// Three ways out: the packets, an exception for a key that is no number, or none after a message.
// A caller that gets none need not report anything more.
std::optional<QByteArray> DevicePage::BuildNitPackets(int lookupSection, int s, int inputKeys, const QString& step) {
    SingleMux& single = frm.parts.singleMux();
    QByteArray packets;
    if (single.BuildNit(lookupSection, s, inputKeys, packets))
        return packets;
    // A key that is no number ends the caller on its exception path.
    if (single.LastBuildFailure == SingleMux::BuildFailure::NotANumber)
        throw nitvalues::EConvertError(single.LastBuildError);
    // A refused size above zero means the section was too long, which has its own message; any
    // other failure is told by the builder's text.
    if (single.LastRefusedSize > 0)
        SayNitTooLong(single.LastRefusedSize, step);
    else
        frm.text.Say(QStringLiteral("The NIT could not be built (%1). It was not sent.").arg(single.LastBuildError),
                QStringLiteral("NIT无法生成（%1），未发送。").arg(single.LastBuildError));
    return std::nullopt;
}

void DevicePage::SayNitTooLong(int size, const QString& step) {
    const hd::SectionMessage m = hd::SectionTooLongMessage(QStringLiteral("NIT"), size);
    if (step.isEmpty())
        frm.text.Say(m.english + QStringLiteral(" Nothing was sent."), m.chinese + QStringLiteral("未发送。"));
    else
        frm.text.Say(m.english + QStringLiteral(" %1 was not sent.").arg(step), m.chinese + step + QStringLiteral("未发送。"));
}

void DevicePage::SayNitNotWhole() {
    frm.text.Say(QStringLiteral("The NIT read from the device is not a whole table that fits its section. "
                           "Nothing was stored."),
            QStringLiteral("从设备读取的NIT不完整或超出段长度，未保存。"));
}

void DevicePage::SayNitNotStored() {
    frm.text.Say(QStringLiteral("The NIT read from the device could not be stored whole: "
                           "some of its values do not fit the device's settings."),
            QStringLiteral("从设备读取的NIT未能完整保存：部分值不符合设备设置。"));
}
