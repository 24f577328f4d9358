#pragma once

#include <QString>
#include <QUrl>
#include <optional>

class QMimeData;

namespace grubble {

// Reads what a drag carries: image files from a file manager, links (with their titles) from
// browsers. Files are judged by their name's extension alone and never opened.
class DropPayload {
public:
    DropPayload() = delete;

    // True when the drag offers a type a link or a file can come in.
    static bool offersAcceptedType(const QMimeData& data);

    // The first file URL whose extension names an image type.
    static std::optional<QUrl> extractedImageFileURL(const QMimeData& data);

    // The link the drag carries: from the URI list, then the browsers' link-with-title type,
    // then plain text that is a whole URL. File URLs are never links.
    static std::optional<QUrl> extractedURL(const QMimeData& data);

    // The link's title: the browsers' link-with-title type first, else the link name.
    static std::optional<QString> extractedTitle(const QMimeData& data);
};

}  // namespace grubble
