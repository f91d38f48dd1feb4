#pragma once
// TSerlink: the serial code sender control, a small widget a host may embed,
// with the twelve methods hosts call. Every method raises on failure (the
// message goes back to the host); bytes written before a failure stay sent.
#include "platform/SerialPort.h"
#include "serlink/WaitClock.h"

#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

class TSerlink : public QWidget {
    Q_OBJECT
public:
    static constexpr int HandshakeTimeoutMs = 3000;

    explicit TSerlink(QWidget* parent = nullptr);
    ~TSerlink() override;

    // Null puts the real event-loop clock back. Not owned.
    void setWaitClock(serlink::WaitClock* clock);

    void Open_port(bool o);
    void sendstr(const QVariant& datastr);
    void dev1_conuser(const QString& userid, int Index);
    void ComSet(int port, const QString& setstr);
    void dev1_congroup(const QString& boxid, int box7, int box7_b, int box14, int box14_b, int box21, int box21_b,
                       int box24, int box24_b);
    void dev2_conuser(const QString& top, const QString& stat, int code);
    void delay(int t);
    void dev2_consendfp(const QString& pindstr);
    void dev2_common(const QString& sedstr, int code);
    void dev3_conuser(const QString& topid, int code, const QString& stat);
    void dev3_common(int code, const QString& area);
    void acceptsend(const QString& data);

    // The serial control's comm event handler: it does nothing.
    void MSComm1Comm() {}

    // A wait for the device's "H" is in progress: the family-2 and family-3
    // methods then return at once.
    bool Timer2Running() const { return m_handshakes > 0; }
    // The frame handed to acceptsend; emptied once written.
    QString PendingFrame;
    plat::SerialPort MSComm1;

    // The frame delay of "\Software\zuziv" "delay" in milliseconds ("200"
    // written there when missing or empty). Raises for a value that is not
    // a whole number above 0.
    static int registryDelay();

    // The control is going: the wait in progress ends and none starts again.
    void endWaits() { m_ending = true; }

    // The standard events: name and arguments.
    std::function<void(const QString& name, const QVariantList& args)> OnEvent;

protected:
    bool event(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    serlink::WaitClock& clock();
    void fire(const char* name, const QVariantList& args = {});
    void openPort();
    // A family-1 frame given as text, written one byte at a time.
    void writeFrame(const QString& frame);
    // Families 2 and 3: the built frame after the device's "H".
    void sendAfterHandshake(const QString& frame, bool ignoreFailure);
    void throwIfEnding() const;

    serlink::EventLoopClock m_realClock;
    serlink::WaitClock* m_clock = nullptr;
    int m_handshakes = 0;
    bool m_ending = false;
};
