#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "alien/AlienPictures.h"

using namespace grubble;

namespace {

// Lets each channel, alpha included, be off by up to 3 of 255, which absorbs rounding in blended
// colours such as kCheek.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3 && std::abs(a.alpha() - b.alpha()) <= 3;
}

// What a look at one part of the face finds, counted in pixels of a region.
struct Look {
    int ink = 0;      // dark: eye rims, lids, pupils
    int inkRows = 0;  // how many rows hold ink: an open eye is tall, a closed one a line
    int shine = 0;    // near white: the light in an open eye
    int blush = 0;    // pink over the body: a cheek
    int clear = 0;    // fully transparent
    int pixels = 0;
};

// Looks at the rectangle (x, y, w, h) of the 120-point face, y measured upwards from its bottom.
Look look(const QImage& image, int x, int yUp, int w, int h) {
    Look seen;
    for (int row = 120 - yUp - h; row < 120 - yUp; ++row) {
        bool inked = false;
        for (int column = x; column < x + w; ++column) {
            const QColor c = image.pixelColor(column, row);
            ++seen.pixels;
            if (c.alpha() == 0) {
                ++seen.clear;
                continue;
            }
            if (c.alpha() < 250) {
                continue;  // an edge
            }
            if (c.lightness() < 80) {
                ++seen.ink;
                inked = true;
            } else if (c.red() > 235 && c.green() > 235 && c.blue() > 235) {
                ++seen.shine;
            } else if (c.red() > c.green() + 25 && std::abs(c.green() - c.blue()) < 30) {
                ++seen.blush;
            }
        }
        seen.inkRows += inked ? 1 : 0;
    }
    return seen;
}

}  // namespace

// What each face shows, told by what is there rather than by where the drawing put it: open,
// closed or half-closed eyes, cheeks or none, and nothing at all outside the body.
TEST(AlienPicturesTest, EachStateShowsItsFace) {
    enum class Eyes { open, closed, halfClosed };
    struct Face {
        AlienState state;
        Eyes eyes;
        bool cheeks;
    };
    const Face faces[] = {
        {AlienState::idle, Eyes::open, false},         {AlienState::eat, Eyes::open, true},
        {AlienState::happy, Eyes::open, true},         {AlienState::blink, Eyes::closed, false},
        {AlienState::sleepy, Eyes::halfClosed, false},
    };
    for (const Face& face : faces) {
        SCOPED_TRACE(rawValue(face.state).toStdString());
        const QImage image = drawnAlienPicture(face.state);
        ASSERT_EQ(image.size(), QSize(120, 120));
        // Each eye in its own quarter of the upper face, the cheeks below and outside them.
        for (const Look& eye : {look(image, 14, 28, 42, 40), look(image, 64, 28, 42, 40)}) {
            switch (face.eyes) {
                case Eyes::open:
                    EXPECT_GT(eye.shine, 4);
                    EXPECT_GE(eye.inkRows, 14);
                    break;
                case Eyes::closed:
                    EXPECT_EQ(eye.shine, 0);
                    EXPECT_GT(eye.ink, 0);
                    EXPECT_LE(eye.inkRows, 4);
                    break;
                case Eyes::halfClosed:
                    EXPECT_GE(eye.inkRows, 5);
                    EXPECT_LE(eye.inkRows, 13);
                    break;
            }
        }
        for (const Look& cheek : {look(image, 6, 26, 26, 19), look(image, 88, 26, 26, 19)}) {
            if (face.cheeks) {
                EXPECT_GT(cheek.blush, 60);
            } else {
                EXPECT_EQ(cheek.blush, 0);
            }
        }
        // The body is solid; the corners around it are empty.
        const Look middle = look(image, 50, 70, 20, 20);
        EXPECT_EQ(middle.clear, 0);
        EXPECT_EQ(middle.ink + middle.shine + middle.blush, 0);
        for (const Look& corner : {look(image, 0, 0, 6, 6), look(image, 114, 0, 6, 6),
                                   look(image, 0, 114, 6, 6), look(image, 114, 114, 6, 6)}) {
            EXPECT_EQ(corner.clear, corner.pixels);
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
