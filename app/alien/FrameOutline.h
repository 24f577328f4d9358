#pragma once

#include <QCache>
#include <QRegion>
#include <QSize>

namespace grubble {

class Scene;
class SceneRenderer;

// The outline of a frame: what a window must be cut to when no compositor makes its clear parts
// see-through. Mostly the frame is one picture moved (a bob) or scaled (breathing, through a
// handful of sizes), so outlines are kept per picture and size and only moved to where the
// picture is drawn; any other frame is drawn once more to find its outline.
class FrameOutline {
public:
    static constexpr int kOutlinesKept = 64;

    QRegion of(SceneRenderer& renderer, Scene& scene, QSize frameSize, double pixelRatio);

private:
    QCache<qint64, QRegion> outlines_{kOutlinesKept};
};

}  // namespace grubble
