// What a drag carries, as the alien reads it. The first byte's low four bits say which formats
// the drag offers: 1 text/uri-list, 2 text/x-moz-url, 4 text/plain, 8 _NETSCAPE_URL; the rest of
// the input is their data in that order, separated by 0x1E bytes (a missing part is empty).
#include <QByteArray>
#include <QList>
#include <QMimeData>
#include <QString>
#include <array>
#include <cstdint>

#include "FuzzSupport.h"
#include "alien/DropPayload.h"

using grubble::DropPayload;

GRUBBLE_FUZZ_TARGET(DropPayloadFuzz) {
    if (size == 0) {
        return 0;
    }
    static const std::array<QString, 4> formats = {
        QStringLiteral("text/uri-list"), QStringLiteral("text/x-moz-url"),
        QStringLiteral("text/plain"), QStringLiteral("_NETSCAPE_URL")};
    const unsigned offered = data[0] & 0xF;
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1))
            .split('\x1e');
    QMimeData payload;
    qsizetype next = 0;
    for (size_t i = 0; i < formats.size(); ++i) {
        if (offered & (1u << i)) {
            payload.setData(formats[i], parts.value(next++));
        }
    }

    GRUBBLE_FUZZ_CHECK(DropPayload::offersAcceptedType(payload) == (offered != 0));
    if (const auto image = DropPayload::extractedImageFileURL(payload)) {
        GRUBBLE_FUZZ_CHECK(image->isLocalFile());
    }
    if (const auto link = DropPayload::extractedURL(payload)) {
        GRUBBLE_FUZZ_CHECK(link->isValid() && !link->isLocalFile());
    }
    DropPayload::extractedTitle(payload);
    return 0;
}
