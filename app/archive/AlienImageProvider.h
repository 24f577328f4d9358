#pragma once

#include <QQuickImageProvider>

namespace grubble {

// "image://alien/<state>": the alien's own picture for a state ("sleepy" for the panel's
// search that found nothing), drawn at the size asked for.
class AlienImageProvider : public QQuickImageProvider {
public:
    static constexpr const char* kId = "alien";

    AlienImageProvider() : QQuickImageProvider(QQmlImageProviderBase::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace grubble
