/*
 * Checks the drawn alien faces and the heart by sampling single pixels and comparing them with
 * expected colours. One test walks a table of states and their probes, reading each probe through
 * at() and judging it with near(). The other checks that a picture asked for again is the same
 * stored image, while another state or scale gets its own, and that the heart is drawn once and
 * shared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AlienPictures.h"

using namespace grubble;

namespace {

const QColor kBody = AlienPalette::bodyMid;
const QColor kNavy = AlienPalette::eyeNavy;
const QColor kIris = QColor::fromRgbF(0.227f, 0.357f, 0.627f);
const QColor kYellow = AlienPalette::antennaYellow;
const QColor kWhite = Qt::white;
// Pink at 0.7 over the body.
const QColor kCheek = QColor::fromRgbF(0.7f * 1.0f + 0.3f * 0.498f, 0.7f * 0.604f + 0.3f * 0.847f,
                                       0.7f * 0.635f + 0.3f * 0.788f);

// The colour at (x, y) of the 120-point face, y measured upwards from its bottom edge.
QColor at(const QImage& image, double x, double yUp) {
    // Assumes one pixel per point, so it suits only the 120 × 120 image: the point (45, 114) reads
    // column 45, row 6.
    return image.pixelColor(static_cast<int>(std::floor(x)),
                            static_cast<int>(std::floor(120 - yUp)));
}

// Lets each channel, alpha included, be off by up to 3 of 255, which absorbs rounding in blended
// colours such as kCheek.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3 && std::abs(a.alpha() - b.alpha()) <= 3;
}

struct Probe {
    const char* what;
    double x, yUp;
    QColor colour;
};

}  // namespace

TEST(AlienPicturesTest, EachStateShowsItsFace) {
    // Points well inside the shapes: left eye (24,38,20,h), iris (28,41,12,h-5), highlight
    // (34,45,5,5); right eye at x 76; cheeks (10,30,18,11) and (92,30,18,11); antenna balls
    // (40,109,10,10) and (70,111,10,10), stalks (43,100,4,12) and (73,103,4,10).
    const std::vector<Probe> common = {
        {"body", 60, 80, kBody},         {"left antenna ball", 45, 114, kYellow},
        {"left stalk", 45, 104, kNavy},  {"right antenna ball", 75, 115, kYellow},
        {"right stalk", 75, 106, kNavy}, {"outside the body", 2, 2, QColor(0, 0, 0, 0)},
    };
    // The iris probe at y 42.5 lies between the iris's lower edge at 41 and the highlight, which
    // starts at 45. The rim probe at x 25.5 falls between the eye's left edge at 24 and the iris
    // at 28.
    const std::vector<Probe> openEyes = {
        {"left eye rim", 25.5, 47, kNavy},      {"left iris", 34, 42.5, kIris},
        {"left highlight", 36.5, 47.5, kWhite}, {"right eye rim", 77.5, 47, kNavy},
        {"right iris", 86, 42.5, kIris},        {"right highlight", 88.5, 47.5, kWhite},
        {"above the eyes", 34, 60, kBody},
    };
    // The centres of the two cheeks, 10 + 18 / 2 = 19 and 92 + 18 / 2 = 101, at y 30 + 11 / 2 =
    // 35.5, where a cheek drawn by mistake would show.
    const std::vector<Probe> noCheeks = {{"left cheek", 19, 35.5, kBody},
                                         {"right cheek", 101, 35.5, kBody}};
    const std::vector<Probe> cheeks = {{"left cheek", 14, 35.5, kCheek},
                                       {"right cheek", 106, 35.5, kCheek}};
    struct Face {
        AlienState state;
        std::vector<std::vector<Probe>> probes;
    };
    // Blink reuses the iris point (34, 42.5) but expects body colour, so a face left with open
    // eyes fails.
    const std::vector<Face> faces = {
        {AlienState::idle, {common, openEyes, noCheeks}},
        {AlienState::eat, {common, openEyes, cheeks}},
        {AlienState::happy, {common, openEyes, cheeks}},
        {AlienState::blink,
         {common,
          noCheeks,
          {{"left lid", 34, 39, kNavy},
           {"right lid", 86, 39, kNavy},
           {"no left iris", 34, 42.5, kBody},
           {"no right eye above the lid", 86, 47, kBody}}}},
        {AlienState::sleepy,
         {common,
          noCheeks,
          {{"left half-closed eye", 30.5, 39.5, kNavy},
           {"left iris line", 34, 42, kIris},
           {"lid above the iris line", 34, 44, kNavy},
           {"right iris line", 86, 42, kIris},
           {"no eye above", 30, 48, kBody}}}},
    };
    for (const auto& face : faces) {
        const QImage image = drawnAlienPicture(face.state);
        // A wrong size ends the test here, because at() would then read the wrong pixels.
        ASSERT_EQ(image.size(), QSize(120, 120));
        for (const auto& group : face.probes) {
            for (const auto& probe : group) {
                const QColor got = at(image, probe.x, probe.yUp);
                EXPECT_TRUE(near(got, probe.colour))
                    << rawValue(face.state).toStdString() << ": " << probe.what << " is "
                    << got.name(QColor::HexArgb).toStdString() << ", expected "
                    << probe.colour.name(QColor::HexArgb).toStdString();
            }
        }
    }
}

TEST(AlienPicturesTest, MissingArtFallsBackAndTheHeartIsDrawnOnce) {
    // No art ships yet: every state is the drawn face, at the scale asked for.
    const QImage idle = alienPicture(AlienState::idle, 2.0);
    EXPECT_EQ(idle.size(), QSize(240, 240));
    EXPECT_EQ(idle.devicePixelRatio(), 2.0);
    // Compares pixel contents, whereas cacheKey() tells whether two images share the same data.
    EXPECT_EQ(idle, drawnAlienPicture(AlienState::idle, 2.0));
    // Asked again, the same image (what was worked out from it is found again), per scale.
    EXPECT_EQ(alienPicture(AlienState::idle, 2.0).cacheKey(), idle.cacheKey());
    EXPECT_NE(alienPicture(AlienState::blink, 2.0).cacheKey(), idle.cacheKey());
    EXPECT_NE(alienPicture(AlienState::idle, 1.0).cacheKey(), idle.cacheKey());

    const QImage& heart = heartPicture();
    const QImage& again = heartPicture();
    EXPECT_EQ(&heart, &again);
    EXPECT_EQ(heartDrawCount(), 1);
    // Pink lobes at the top, the point at the bottom, the shine on the upper left.
    const double s = heart.devicePixelRatio();
    // Reads the heart, 28 points high, at its own pixel ratio: with a ratio of 2, the point (14,
    // 3) is column 28, row 50.
    auto pixel = [&](double x, double yUp) {
        return heart.pixelColor(static_cast<int>(x * s), static_cast<int>((28 - yUp) * s));
    };
    EXPECT_TRUE(near(pixel(20, 20), AlienPalette::cheekPink));
    EXPECT_TRUE(near(pixel(14, 3), AlienPalette::cheekPink));
    EXPECT_EQ(pixel(2, 3).alpha(), 0);
    EXPECT_GT(pixel(8.7, 18.8).lightness(), AlienPalette::cheekPink.lightness());
}
