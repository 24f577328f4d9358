#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <map>

namespace grubble::testing {

// The connection side of the tests' small HTTP/1.1 servers on 127.0.0.1: accepts, keeps
// connections alive and holds what each one sent until the server reads requests from it.
class TestHttpServer {
public:
    TestHttpServer() = default;
    virtual ~TestHttpServer() { close(); }
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // On `port`, or any free one when 0.
    bool listen(quint16 port = 0) {
        if (!server_.listen(QHostAddress::LocalHost, port)) {
            return false;
        }
        port_ = server_.serverPort();
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
        return true;
    }

    // Stops listening and drops every connection: later requests are refused.
    void close() {
        // The sockets must not call back into a server on its way out.
        for (const auto& open : buffers_) {
            open.first->disconnect();
            open.first->abort();
            open.first->deleteLater();
        }
        buffers_.clear();
        server_.close();
    }

    quint16 port() const { return port_; }
    int connectionsAccepted() const { return accepted_; }
    int connectionsOpen() const { return static_cast<int>(buffers_.size()); }

protected:
    // Takes every whole request off the front of `buffer` and answers it on `socket`; what is
    // left waits for more bytes.
    virtual void serve(QTcpSocket* socket, QByteArray& buffer) = 0;

private:
    void accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            ++accepted_;
            buffers_[socket];
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                QByteArray& buffer = buffers_[socket];
                buffer += socket->readAll();
                serve(socket, buffer);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                buffers_.erase(socket);
                socket->deleteLater();
            });
        }
    }

    std::map<QTcpSocket*, QByteArray> buffers_;
    int accepted_ = 0;
    quint16 port_ = 0;
    QTcpServer server_;
};

}  // namespace grubble::testing
