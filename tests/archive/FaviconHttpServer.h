/*
 * Plays a scripted web server, so that a test can lead an icon fetcher through good images,
 * redirects, missing pages, chunked bodies and a server that stays mute. The test first fills a
 * table of answers, with answer() or the shorthands built on it. For each complete request head in
 * a connection's buffer, the private serve() then notes the target, looks it up in that table and
 * writes the reply. The notes stay readable afterwards, so a test can also check what was fetched
 * and how often.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpSocket>
#include <algorithm>
#include <map>
#include <vector>

#include "TestHttpServer.h"

namespace grubble::testing {

// A small HTTP/1.1 server on 127.0.0.1 for icon fetching: each request target (path and query,
// as sent) gets the answer set for it, and anything else a 404. Records every request target.
class FaviconHttpServer : public TestHttpServer {
public:
    struct Answer {
        int status = 200;
        QByteArray body{};
        QByteArray contentType = "image/png";
        QByteArray location{};
        // Send the body in chunks, with no Content-Length.
        bool chunked = false;
        // Read the request and never answer.
        bool silent = false;
    };

    QString url(const QString& target) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(target);
    }

    // A second call for the same target replaces the first answer.
    void answer(const QByteArray& target, Answer answer) { answers_[target] = std::move(answer); }
    void serve(const QByteArray& target, const QByteArray& body,
               const QByteArray& contentType = "image/png") {
        answer(target, {.body = body, .contentType = contentType});
    }
    void redirect(const QByteArray& target, const QByteArray& location) {
        answer(target, {.status = 302, .contentType = "text/html", .location = location});
    }
    void silence(const QByteArray& target) { answer(target, {.silent = true}); }

    const std::vector<QByteArray>& requests() const { return requests_; }
    int requestsFor(const QByteArray& target) const {
        return static_cast<int>(std::count(requests_.begin(), requests_.end(), target));
    }

private:
    // GET requests only: a head, no body.
    void serve(QTcpSocket* socket, QByteArray& buffer) override {
        while (true) {
            // Bytes of an unfinished head stay in the buffer for the next call; several heads that
            // arrived together are answered in turn by the loop.
            const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
            if (headEnd < 0) {
                return;
            }
            const QByteArray requestLine = buffer.left(buffer.indexOf("\r\n"));
            buffer.remove(0, headEnd + 4);
            // "GET /a?b=1 HTTP/1.1" gives "/a?b=1"; a line without a space gives an empty target.
            const QByteArray target = requestLine.split(' ').value(1);
            // Noted before the lookup, so silent and 404 targets count too.
            requests_.push_back(target);

            const auto found = answers_.find(target);
            const Answer answer = found != answers_.end() ? found->second : notFound();
            if (answer.silent) {
                continue;
            }
            QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Whatever\r\n";
            if (!answer.contentType.isEmpty()) {
                head += "Content-Type: " + answer.contentType + "\r\n";
            }
            if (!answer.location.isEmpty()) {
                head += "Location: " + answer.location + "\r\n";
            }
            if (answer.chunked) {
                head += "Transfer-Encoding: chunked\r\n\r\n";
                socket->write(head);
                for (qsizetype at = 0; at < answer.body.size(); at += kChunkBytes) {
                    const QByteArray chunk = answer.body.mid(at, kChunkBytes);
                    // Chunk sizes are hexadecimal: a body of 100000 bytes goes out as "10000"
                    // (65536) and "86a0" (34464). An empty body sends just the closing zero chunk.
                    socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
                }
                socket->write("0\r\n\r\n");
                continue;
            }
            head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n";
            socket->write(head + answer.body);
        }
    }

    static constexpr qsizetype kChunkBytes = 64 * 1024;

    static Answer notFound() {
        return {.status = 404, .body = "<html>not here</html>", .contentType = "text/html"};
    }

    std::map<QByteArray, Answer> answers_;
    std::vector<QByteArray> requests_;
};

}  // namespace grubble::testing
