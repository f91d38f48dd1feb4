#pragma once
#include <stdexcept>
#include <string>

namespace plat {

// The one error type of the TCP and UDP layer. Callers that only care
// whether an exchange worked catch it as std::runtime_error.
class SocketError : public std::runtime_error {
public:
    enum class Kind {
        Timeout,          // a connect or read waited longer than allowed
        Closed,           // the peer closed or reset the connection
        Disconnected,     // our own disconnect() ended the operation
        NotConnected,     // no connection (or socket) to work on
        AlreadyConnected, // connect() on an open connection
        Refused,          // nothing listens at the address
        Unreachable,      // no route to the host or network
        AddressInUse,     // bind found the port taken
        Resolve,          // the host name or address cannot be used
        Other,
    };

    SocketError(Kind kind, const std::string& what, int sysError = 0)
        : std::runtime_error(what), kind_(kind), sysError_(sysError) {}

    Kind kind() const noexcept { return kind_; }
    // errno of the failing call, 0 when the error is our own.
    int sysError() const noexcept { return sysError_; }

private:
    Kind kind_;
    int sysError_;
};

} // namespace plat
