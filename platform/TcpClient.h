#pragma once
#include "platform/SocketError.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>

namespace plat {

// Blocking TCP client for device links. Works on any thread (no event loop
// needed). Received bytes go to an internal buffer first, so a read that
// times out keeps what arrived for the next read.
//
// Thread-safety: every method may be called from any thread. In particular
// disconnect() from one thread releases a read, write or connect blocked in
// another one, which then throws SocketError(Disconnected).
//
// Every failure is a SocketError.
class TcpClient {
public:
    // Link states reported through onStatus.
    static constexpr int StatusConnected = 2;
    static constexpr int StatusDisconnected = 4;
    // Most bytes one call takes in from the socket; the rest waits there.
    static constexpr std::size_t PullLimit = 1024 * 1024;
    // Descriptors below the open-files limit a connect leaves to the rest of
    // the program (files, the toolkit's threads), which cannot all live
    // without one: a socket that would take one of them fails as EMFILE.
    static constexpr int DescriptorReserve = 64;

    TcpClient();
    // Closes an open connection without firing any event.
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    void setHost(const QString& host);
    QString host() const;
    void setPort(quint16 port);
    quint16 port() const;
    // Milliseconds a read waits for data; 0 waits without limit.
    void setReadTimeout(int ms);
    int readTimeout() const;

    // While a connect, read or write waits, `hook` runs every sliceMs (an
    // empty hook: one uninterrupted wait). It runs on the waiting thread
    // without the client's lock, so it may serve a window's events; the
    // time-outs stay whole. When the hook disconnects or reconnects the
    // client, the waiting call throws Disconnected.
    void setWaitHook(std::function<void()> hook, int sliceMs = 10);

    // Connects to host:port. timeoutMs <= 0 leaves the limit to the system.
    // Throws Timeout, Refused, Unreachable, Resolve, AlreadyConnected, or
    // Disconnected when another thread calls disconnect() meanwhile.
    void connect(int timeoutMs);
    // Takes over a socket connected elsewhere (to host:port as set), as if
    // connect() had made it: the client owns and closes it from now on.
    // Throws AlreadyConnected when a connection is open (the socket is then
    // closed).
    void adopt(int socketFd);
    // Closes the connection; no effect when not connected. When a connection
    // was open, fires the status event (4) and the disconnected event on the
    // calling thread.
    void disconnect();
    // True while a connection is open and not known to be lost.
    bool connected() const;

    // Writes every byte or throws (Closed when the peer is gone).
    void write(const void* data, std::size_t size);
    void write(const QByteArray& data);

    // Exactly n bytes, waiting at most the read time-out for each arrival.
    // A time-out throws Timeout and leaves what arrived in the buffer.
    // A lost connection throws Closed once the buffer holds too few bytes.
    QByteArray read(std::size_t n);
    void read(void* out, std::size_t n);

    // Waits up to the read time-out for data when the buffer is empty, then
    // takes the bytes that have arrived (up to PullLimit) into the buffer
    // and returns how many are buffered (0 when nothing came). Throws Closed
    // when the peer is gone and nothing is buffered.
    std::size_t waitForBytes();
    // The same, but waits until at least atLeast bytes are buffered (or the
    // read time-out ends the wait, or the peer is gone).
    std::size_t waitForBytes(std::size_t atLeast);
    // Makes the waitForBytes() now waiting, or else the next one, return at
    // once (with what is buffered, 0 when nothing came). From any thread.
    void interruptWait();

    std::size_t buffered() const;
    // Takes in the bytes that have arrived, without waiting, and returns how
    // many are buffered.
    std::size_t pullArrived();
    // Up to n buffered bytes, removed from the buffer / left in it.
    QByteArray take(std::size_t n);
    QByteArray takeAll();
    QByteArray peek(std::size_t n) const;

    // Events; they run on the thread that connects or disconnects, outside
    // the client's lock, so they may call back into the client. Setting
    // them is safe while another thread uses the client.
    void setOnConnected(std::function<void()> handler);
    void setOnDisconnected(std::function<void()> handler);
    void setOnStatus(std::function<void(int status)> handler);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace plat
