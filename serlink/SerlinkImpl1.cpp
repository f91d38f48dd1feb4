/*
 * Carries host calls to the serial port by two routes. Family-1 frames go out byte by byte through
 * writeFrame and sendstr, twice with a delay between, and the port is closed afterwards. The other
 * families' frames pass through sendAfterHandshake to acceptsend and wait there for the device's
 * "H", except in dev2_consendfp, which writes at once. Waits and sends serve host events, so other
 * calls or the release of the control can arrive midway; m_handshakes turns overlapping commands
 * away and m_ending stops the work with an error.
 */
#include "serlink/SerlinkImpl1.h"

#include "platform/Automation.h"
#include "platform/Dialogs.h"
#include "platform/EventLoop.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "serlink/SerlinkFrames.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

using serlink::ESerlinkError;

namespace {

const QString DelayKey = QStringLiteral("\\Software\\zuziv");
const QString DelayValue = QStringLiteral("delay");

// Undoes a count when the scope ends, however it ends.
struct CountGuard {
    int& count;
    explicit CountGuard(int& c) : count(c) { ++count; }
    ~CountGuard() { --count; }
};

} // namespace

TSerlink::TSerlink(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Serlink"));
    setWindowTitle(QStringLiteral("Serlink"));
    resize(165, 150);
    setFocusPolicy(Qt::StrongFocus);
    fire("OnCreate");
}

TSerlink::~TSerlink() {
    fire("OnDestroy");
}

void TSerlink::setWaitClock(serlink::WaitClock* clock) {
    m_clock = clock;
}

serlink::WaitClock& TSerlink::clock() {
    return m_clock ? *m_clock : m_realClock;
}

void TSerlink::fire(const char* name, const QVariantList& args) {
    if (OnEvent)
        OnEvent(QLatin1String(name), args);
}

void TSerlink::throwIfEnding() const {
    if (m_ending)
        throw ESerlinkError(QStringLiteral("The control was released"));
}

void TSerlink::openPort() {
    if (!MSComm1.PortOpen())
        MSComm1.SetPortOpen(true);
}

void TSerlink::Open_port(bool o) {
    MSComm1.SetPortOpen(o);
}

// A QByteArray goes out as it is, with no text conversion of frame bytes. Other values are
// converted before the port is opened, so a conversion that raises leaves the port as it was.
void TSerlink::sendstr(const QVariant& datastr) {
    const bool bytes = datastr.typeId() == QMetaType::QByteArray;
    const QString text = bytes ? QString() : plat::ole::argText(datastr, QStringLiteral("datastr"));
    openPort();
    if (bytes)
        MSComm1.Output(datastr.toByteArray());
    else
        MSComm1.Output(text);
    plat::processMessages();
}

void TSerlink::ComSet(int port, const QString& setstr) {
    // The port is closed first; a port number or settings the serial control
    // cannot take fail the call there, each before it is set.
    if (MSComm1.PortOpen())
        MSComm1.SetPortOpen(false);
    if (port < 1)
        throw ESerlinkError(QStringLiteral("ComSet: port %1 is below 1").arg(port));
    MSComm1.SetCommPort(port);
    // Bad settings raise with the new port number already set, the old settings kept and the port
    // closed.
    if (!plat::SerialPort::parseSettings(setstr, nullptr))
        throw ESerlinkError(QStringLiteral("ComSet: invalid Settings \"%1\", expected baud,parity,data,stop such as \"9600,n,8,1\"").arg(setstr));
    MSComm1.SetSettings(setstr);
}

int TSerlink::registryDelay() {
    QString text = plat::Registry::readString(DelayKey, DelayValue);
    // A value of blanks counts as missing too, and " 150 " reads as 150.
    if (text.trimmed().isEmpty()) {
        plat::Registry::writeString(DelayKey, DelayValue, QStringLiteral("200"));
        text = QStringLiteral("200");
    }
    const int ms = serlink::readDecimal(text.trimmed(), QStringLiteral("The registry delay"));
    // A wait of 0 or less would never end.
    if (ms <= 0)
        throw ESerlinkError(QStringLiteral("The registry delay must be above 0 ms, not %1").arg(ms));
    return ms;
}

// 0 stands for the registry delay: delay(50) waits 50 ms, delay(0) waits 200 ms when the registry
// holds no value yet. The check after the wait turns an early end into an error, so the caller
// stops sending.
void TSerlink::delay(int t) {
    if (t < 0)
        throw ESerlinkError(QStringLiteral("delay: %1 ms is below 0").arg(t));
    const int ms = t != 0 ? t : registryDelay();
    throwIfEnding();
    clock().wait(ms, [this] { return m_ending; });
    throwIfEnding();
}

void TSerlink::writeFrame(const QString& frame) {
    // Byte by byte, each through sendstr: field n of the frame's text read
    // just before its byte goes out.
    for (int n = 1; n <= frame.count(QLatin1Char(',')); ++n) {
        // Each sendstr serves events, so the release can come between two bytes; the rest of the
        // frame is then not sent.
        throwIfEnding();
        sendstr(QByteArray(1, serlink::FieldToChar(frame, n)));
    }
}

// The body is built before the walk, so input that raises sends nothing. With 200 ms in the
// registry, 29 entries without a match take 29 x 200 = 5800 ms; a match adds one more delay
// between its two sendings.
void TSerlink::dev1_conuser(const QString& userid, int Index) {
    // An Index the table does not hold sends nothing, but the walk still
    // takes its delays.
    const std::optional<serlink::Family1Body> body = serlink::userCommandBody(userid, Index);
    for (int entry : serlink::userCommandWalk()) {
        if (body && entry == Index) {
            writeFrame(serlink::family1Text(serlink::FirstLead, *body));
            delay(0);
            writeFrame(serlink::family1Text(serlink::SecondLead, *body));
        }
        delay(0);
    }
    MSComm1.SetPortOpen(false);
}

void TSerlink::dev1_congroup(const QString& boxid, int box7, int box7_b, int box14, int box14_b, int box21,
                             int box21_b, int box24, int box24_b) {
    const serlink::Family1Body body =
        serlink::groupCommandBody(boxid, {box7, box7_b, box14, box14_b, box21, box21_b, box24, box24_b});
    writeFrame(serlink::family1Text(serlink::FirstLead, body));
    delay(0);
    writeFrame(serlink::family1Text(serlink::SecondLead, body));
    MSComm1.SetPortOpen(false);
}

void TSerlink::sendAfterHandshake(const QString& frame, bool ignoreFailure) {
    PendingFrame = frame;
    openPort();
    // openPort stays outside the try, so an error from opening reaches the host even when
    // ignoreFailure is set.
    try {
        acceptsend(PendingFrame);
    } catch (const std::exception&) {
        // Some commands were always sent without a word on a failed handshake.
        if (!ignoreFailure || m_ending)
            throw;
    }
}

// A call that arrives during a handshake returns before its frame is built, so bad input goes
// unreported then.
void TSerlink::dev2_conuser(const QString& top, const QString& stat, int code) {
    if (Timer2Running())
        return;
    sendAfterHandshake(serlink::dev2UserFrame(top, stat, code), false);
}

void TSerlink::dev2_consendfp(const QString& pindstr) {
    const QString frame = serlink::dev2SendFpFrame(pindstr);
    openPort();
    MSComm1.Output(frame);
    plat::processMessages();
}

void TSerlink::dev2_common(const QString& sedstr, int code) {
    if (Timer2Running())
        return;
    sendAfterHandshake(serlink::dev2CommonFrame(sedstr, code), code == 0);
}

void TSerlink::dev3_conuser(const QString& topid, int code, const QString& stat) {
    if (Timer2Running())
        return;
    sendAfterHandshake(serlink::dev3UserFrame(topid, code, stat), true);
}

void TSerlink::dev3_common(int code, const QString& area) {
    if (Timer2Running())
        return;
    sendAfterHandshake(serlink::dev3CommonFrame(code, area), false);
}

void TSerlink::acceptsend(const QString& data) {
    throwIfEnding();
    // A count rather than a flag: acceptsend does not check Timer2Running, so a host call served
    // during the wait can enter it again, and the end of the inner call must not hide the outer
    // wait.
    CountGuard handshake(m_handshakes);
    for (;;) {
        // m_ending is part of the condition so that a release cuts the wait short; throwIfEnding
        // then tells it apart from a ready device.
        const bool ready = clock().wait(HandshakeTimeoutMs, [this] { return m_ending || MSComm1.Input() == "H"; });
        throwIfEnding();
        if (ready || MSComm1.Input() == "H")
            break;
        const plat::MsgResult answer = plat::messageBox(
            QStringLiteral("是否继续等待，如继续等待请点击是，如退出发码请点击否！"), QStringLiteral("通讯端口错误"),
            plat::MsgIcon::Question, plat::MsgButtons::YesNo, this);
        throwIfEnding();
        if (answer != plat::MsgResult::Yes)
            return; // the operator's choice: nothing sent, no failure
    }
    // data may be PendingFrame itself, passed by reference from sendAfterHandshake, so it has to
    // be written before the clear empties it.
    MSComm1.Output(data);
    PendingFrame.clear();
}

bool TSerlink::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate)
        fire("OnActivate");
    else if (e->type() == QEvent::WindowDeactivate)
        fire("OnDeactivate");
    return QWidget::event(e);
}

void TSerlink::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        fire("OnClick");
    QWidget::mouseReleaseEvent(e);
}

void TSerlink::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        fire("OnDblClick");
    QWidget::mouseDoubleClickEvent(e);
}

void TSerlink::keyPressEvent(QKeyEvent* e) {
    if (!e->text().isEmpty())
        fire("OnKeyPress", {int(e->text().at(0).unicode())});
    QWidget::keyPressEvent(e);
}

void TSerlink::paintEvent(QPaintEvent* e) {
    // This painter ends with the statement, so an OnPaint handler can open its own on the widget,
    // over the filled background.
    QPainter(this).fillRect(rect(), palette().window());
    fire("OnPaint");
    QWidget::paintEvent(e);
}
