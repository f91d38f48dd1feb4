#pragma once
// Base of the device page classes (one a device page, DeviceParameterPages
// for the pages not split off yet): what every page shares. The frames go
// out on the device link; every failed read (time-out, lost link, bad CRC
// or length) throws plat::SocketError, so callers treat a bad reply like a
// time-out and never use a partial block.
#include "hubdesk/Subsystem.h"
#include "hubdesk/UnansweredSteps.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <vector>

class QWidget;

namespace plat {
class TEdit;
class TScrollBar;
}
namespace frames {
class BadValue;
}

// Per field of a page: the device's own value from its last whole read, and
// whether the operator changed the field's controls since. A send writes a
// control's value only for a field the operator changed; every other field
// goes back as the device sent it, whatever its control could show of it (no
// item for it, off the control's grid, past its cap). A field never read
// goes out from its control, as before any read.
class DeviceValues {
public:
    // The field `key` is shown by `controls` (edits, combo boxes, buttons,
    // sliders): any change of one of them outside a read's fill is the
    // operator's (typed, picked, stepped by a spin button).
    void Watch(int key, std::initializer_list<QWidget*> controls);
    // While it lives, the read fills the controls: their changes are not
    // the operator's.
    class Filling {
    public:
        explicit Filling(DeviceValues& values) : m_values(values) { ++m_values.m_filling; }
        ~Filling() { --m_values.m_filling; }
        Filling(const Filling&) = delete;
        Filling& operator=(const Filling&) = delete;

    private:
        DeviceValues& m_values;
    };
    // The device sent `value` for `key` in a whole read: held, untouched.
    void Take(int key, qint64 value);
    // The same for a field no number holds (a name): the device's bytes.
    void TakeBytes(int key, const QByteArray& bytes);
    std::optional<QByteArray> UntouchedBytes(int key) const;
    // Nothing of the device held (another device shown).
    void Forget();
    // Nothing held for `key`: a read that did not bring it.
    void Forget(int key);
    // The device's value while the operator has not changed the field since
    // the read took it; none when changed or never read.
    std::optional<qint64> Untouched(int key) const;
    // The operator's value goes out (changed, or never read): the Part's
    // checks of a typed value apply to it.
    bool Typed(int key) const { return !Untouched(key); }
    // What a send writes for `key`: the device's value when untouched, else
    // what `control` makes of the control.
    qint64 Sent(int key, const std::function<qint64()>& control) const;

private:
    void Changed(QWidget* control);

    struct Field {
        std::optional<qint64> device;
        bool changed = false;
        std::optional<QByteArray> bytes;
    };
    std::map<int, Field> m_fields;
    std::map<QWidget*, std::vector<int>> m_keysOf;
    int m_filling = 0;
    // Context of the watch connections: they end with the record.
    QObject m_context;
};

class DevicePage : public Subsystem {
public:
    using Subsystem::Subsystem;

    // What a get makes of the device's refusal (a head other than
    // 01 06 00 00 with nothing behind it): a failed exchange, or, for a
    // read that only fills the page's boxes, nothing delivered.
    enum class Refusal { Fails, GivesNothing };

    // count bytes of the reply through the link's reader.
    QByteArray ReadReplyBytes(int count);
    // Writes a checksummed request; the LEN data bytes of its reply (plain
    // reads on the link's read time-out), of which the caller's decoder
    // takes the first dataBytes.
    QByteArray ReadChecksummedReply(const QByteArray& request, int dataBytes);
    void ReadDeviceIdentity(QString& text);

    // Key filters of the pages' edits. Decimal: `minus` lets "-" through,
    // `point` lets "." through.
    static void DecimalKeyPress(QChar& key, bool minus, bool point = false);
    static void HexKeyPress(QChar& key);
    // An edit coupled to a scroll bar, after its text changed: empty becomes
    // `empty`, a value above `above` becomes `limitText` (each change runs
    // the handler again), then the bar follows within its range. A text
    // that is no number leaves the bar alone.
    struct EditBarRule {
        const char* empty;
        int above;
        const char* limitText;
    };
    static void EditToBar(plat::TEdit* edit, plat::TScrollBar* bar, const EditBarRule& rule);

protected:
    // How the echoed request and the data of a get come: through the
    // link's reader (its tries, its "Read error!" row when they run out),
    // or plain reads on the link's read time-out, which raise without a row.
    enum class DataRead { Reader, Plain };
    // A get exchange: the request written, the reply header (on the link's
    // read time-out), the echoed request skipped and count data bytes
    // (as `data` says). With headerTest a header other
    // than 01 06 00 00 is a failed exchange, the device's refusal (the head
    // alone) as much as a reply gone wrong: what follows it is dropped and
    // plat::SocketError thrown.
    QByteArray Exchange(const QByteArray& request, int count, bool headerTest, DataRead data = DataRead::Reader);
    // The same with the header test, where the page shows the empty values
    // of a refused read and stores nothing: none for the head alone.
    std::optional<QByteArray> RefusableExchange(const QByteArray& request, int count,
                                                DataRead data = DataRead::Reader);
    // What follows a refused head within a moment (up to `bytes`) is dropped
    // with it; true when anything came.
    bool DropReplyRest(int bytes);
    // count bytes of a reply not examined, through the link's reader (the
    // long one when patient): one that never comes whole has the reader's
    // row and the command goes on, with what came of it dropped.
    void ReadUnexamined(int count, bool patient = false);
    // Writes a set frame and reads its 4-byte header on the link's read
    // time-out (a head that does not come raises, without an alarm row).
    QByteArray SendFrame(const QByteArray& frame);
    // Writes a checksummed set frame, reads its 4-byte header (not
    // examined, on the link's read time-out) and waits for the completion:
    // 0 when acknowledged.
    int SendAcknowledged(const QByteArray& frame);
    // The message of a refused value: %1 the field, %2 the value; its end
    // says what the refusal left out. A field may have its own Chinese name.
    struct BadValueText {
        QString english;
        QString chinese;
        QMap<QString, QString> chineseFields = {};
    };
    // The message of a command that sent nothing.
    static BadValueText NothingSent();
    // The message where the command goes on without what the value was
    // for: `english` and `chinese` say what was left out.
    static BadValueText LeftOut(const QString& english, const QString& chinese);
    // The TS-over-IP or H.264 network settings left out.
    static BadValueText NetworkSettingsLeftOut();
    // The frame build() makes; none, after a message naming the value, when
    // a value does not fit.
    std::optional<QByteArray> Built(const std::function<QByteArray()>& build, const BadValueText& said = NothingSent());
    // The same where a text that reads as no number ends the command on its
    // exception path: only a value too large for its field is refused with
    // the message; such a text throws on.
    std::optional<QByteArray> BuiltFitting(const std::function<QByteArray()>& build,
                                           const BadValueText& said = NothingSent());
    // Whether build() makes its frame, tried before anything is sent: false
    // after the message for a value too large for its field; a text that is
    // no number passes here (its frame throws when it is built to be sent).
    bool FitsFrame(const std::function<QByteArray()>& build, const BadValueText& said = NothingSent());
    // A box in the program's caption, whatever the language.
    void ShowPlain(const QString& text);
    // "Finish" in the window's language; the steps of the send that the
    // device did not acknowledge go to one log line.
    void SayFinish();
    // The send under way: the steps it went on past.
    UnansweredSteps Unanswered;
    // The device's values of the page's fields and the operator's changes.
    DeviceValues Values;
    // A reply whose CRC does not check: "CRC error" shown, one log line
    // naming the frame; the caller goes on with the values as received.
    void SayCrcError(const QByteArray& frame);
    // One "Read error!" row for the device unless the failure left one
    // already (rows counted before the exchange); the next click reads anew.
    void ReportReadFailure(const QString& name, int alarmRowsBefore);
    // The selected device's NIT as packets (SingleMux::BuildNit); none, after
    // a message saying why, when nothing was built. A key that is no number
    // throws nitvalues::EConvertError.
    std::optional<QByteArray> BuildNitPackets(int lookupSection, int s, int inputKeys,
                                              const QString& step = QString());
    // A NIT section longer than 1024 bytes: `step` (the NIT of a send that
    // goes on) was not sent, or nothing at all when none is named.
    void SayNitTooLong(int size, const QString& step = QString());
    // A NIT read from a device that is not a whole table, or that the keys
    // cannot hold: nothing was stored.
    void SayNitNotWhole();
    void SayNitNotStored();
    // SendButton and the popup's "Send Setting", and "Read Setting" too when asked.
    void DisableSendButtons(bool read);
    // Where a spin button stays: on its end exactly, or at or beyond it.
    enum class SpinStop { AtEnd, AtOrBeyondEnd };
    // Adds `step` (negative: down) to the edit's value, scaled by
    // 10^decimals, unless the value has reached `end` as `stop` tests it (no
    // end: never stays); the result is not clamped. A value that is not a
    // number of its kind stays as it is.
    static void StepEdit(plat::TEdit* edit, int decimals, bool fixed, qint64 step, std::optional<qint64> end,
                         SpinStop stop);

private:
    // The echoed request dropped and count data bytes read, as `data` says.
    QByteArray ReadData(int echoed, int count, DataRead data);
    // The message of Built and its kin: the field and the value named (a
    // long value cut to its start), then what was left out.
    void SayBadValue(const frames::BadValue& e, const BadValueText& said);
};
