#pragma once

// The connections to the report server, as the fetches see them: sockets in
// the program (socketlinks), a stand-in of the tests' own where a test must
// make the connections fail or answer in ways no server does.

#include "fetchfailure.h"
#include "reportserver.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QObject;

// Why a connection failed, in the fetches' terms.
struct LinkFailure
{
    FetchFailure::Kind kind = FetchFailure::Kind::ConnectionError;
    QString precision;  // French, for the sign: the certificate's problems
    QString detail;     // the system's own words
    bool serverClosed = false;  // the server closed: the usual end of an answer
    bool portTrouble = false;   // the bound local port could not be used

    // The failure of the fetch that used the connection.
    FetchFailure fetchFailure() const
    {
        FetchFailure failure;
        failure.kind = kind;
        failure.precision = precision;
        failure.detail = detail;
        return failure;
    }
};

// What a connection tells. Each is called from the event loop; a handler may
// close the connection.
struct ServerLinkEvents
{
    std::function<void()> ready;     // connected, over TLS with the handshake done: the request may go
    std::function<void()> readable;  // bytes of the answer wait
    std::function<void()> closed;    // the server closed the connection
    std::function<void(const LinkFailure &)> failed;
};

// One connection to the server.
class ServerLink
{
public:
    virtual void write(const QByteArray &bytes) = 0;
    virtual QByteArray readAll() = 0;
    virtual quint16 localPort() const = 0;
    // Whether the local port asked for was had.
    virtual bool boundLocalPort() const = 0;
    // Drops the connection: no event is told after it, and the link is freed
    // on the next pass of the event loop, so a handler may close its own link.
    virtual void close() = 0;

protected:
    ~ServerLink() = default;
};

struct ServerLinkCloser
{
    void operator()(ServerLink *link) const { link->close(); }
};
using ServerLinkHandle = std::unique_ptr<ServerLink, ServerLinkCloser>;

// Opens the connections of one fetch. Over TLS peers are always verified,
// against the system's authorities and the endpoint's own; those are read at
// the first TLS connection and kept for the next ones.
class ServerLinks
{
public:
    virtual ~ServerLinks() = default;
    // Connects to the endpoint from `localPort` when it can be had (0: any).
    // The link is a child of `owner`, so none outlives it.
    virtual ServerLinkHandle open(const ReportServerEndpoint &endpoint, quint16 localPort,
                                  ServerLinkEvents events, QObject *owner) = 0;
};

// Makes a fetch's connections, at its first one.
using ServerLinksSource = std::function<std::unique_ptr<ServerLinks>()>;
