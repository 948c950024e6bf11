// Draws the editor's brick images, texture packs, toolbar icons and application icon into a
// runtime folder, and the application icon at each size given into an icon theme folder
// (<size>x<size>/apps/quellon-editor.png):
//   makeArt <runtime folder> [<icon theme folder> <size>...]
// Needs no display: only wxImage and its PNG handler.
#include <png.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/init.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "data/brickCatalogue.h"

namespace {

namespace fs = std::filesystem;

// Side of a one-cell brick image in pixels. The painters below use literal coordinates laid out
// for 48 (24 is the centre, 48 the seam of a two-cell brick), so changing this alone would leave
// the drawings off centre.
constexpr int Cell = 48;
constexpr double Pi = 3.14159265358979323846;

// Channels run from 0 to 255. They are ints so that shading and blending can be calculated without
// wrapping; they narrow to bytes when a pixel is written.
struct Colour {
  int r, g, b;
};

// Takes 0xRRGGBB: 0x2c4a86 gives {44, 74, 134}.
Colour hex(unsigned v) {
  return {int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255)};
}

// f > 0 mixes toward white, f < 0 toward black.
Colour shade(Colour c, double f) {
  // Keeps a channel within 0 to 255 as long as f stays within -1 to 1. For v = 100, f = 0.45 gives
  // 169.75, rounded to 170, and f = -0.4 gives 60.
  const auto mix = [f](int v) {
    return int(std::lround(f >= 0 ? v + (255 - v) * f : v * (1 + f)));
  };
  return {mix(c.r), mix(c.g), mix(c.b)};
}

// A shape is a point test in pixel coordinates; pixel (x, y) covers [x, x + 1) x [y, y + 1).
using Shape = std::function<bool(double, double)>;
struct Point {
  double x, y;
};

Shape rect(double x0, double y0, double x1, double y1) {
  // The far edges are excluded, so two rectangles sharing an edge never both claim a point. As in
  // the other shapes, the parameters are captured by copy, because the returned test outlives this
  // call.
  return [=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
}
Shape ellipse(double cx, double cy, double rx, double ry) {
  return [=](double x, double y) {
    // Offsets are scaled by the radii, which turns the test into one against the unit circle. Both
    // radii must be non-zero.
    return (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) <= 1;
  };
}
Shape disc(double cx, double cy, double r) {
  return ellipse(cx, cy, r, r);
}
Shape ring(double cx, double cy, double r, double w) {
  // w is the full width of the stroke, centred on radius r: ring(24, 24, 11, 2) covers distances
  // 10 to 12 from the centre.
  return [=](double x, double y) { return std::abs(std::hypot(x - cx, y - cy) - r) <= w / 2; };
}
Shape polyline(std::vector<Point> pts, double w) {
  return [=](double x, double y) {
    // Starts at 1 because a segment needs two points; a list of one point or none gives an empty
    // shape.
    for (std::size_t i = 1; i < pts.size(); ++i) {
      const Point a = pts[i - 1], b = pts[i];
      const double dx = b.x - a.x, dy = b.y - a.y;
      // t is where the point projects onto the segment, 0 at a and 1 at b. Clamping measures
      // points beyond an end from that end, which rounds the caps and fills the joints. Successive
      // points must differ, since the squared length is the divisor.
      const double t = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy), 0., 1.);
      if (std::hypot(x - a.x - t * dx, y - a.y - t * dy) <= w / 2) return true;
    }
    return false;
  };
}
Shape line(double x0, double y0, double x1, double y1, double w) {
  return polyline({{x0, y0}, {x1, y1}}, w);
}
Shape polygon(std::vector<Point> pts) {
  return [=](double x, double y) {
    bool inside = false;
    // Even-odd rule: each edge crossed to the right of the point flips the answer. j starts at the
    // last point, so the outline closes itself. An edge counts only when its ends lie on different
    // sides of y, which also keeps horizontal edges, and their zero divisor, out of the division.
    for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++)
      if ((pts[i].y > y) != (pts[j].y > y) &&
          x < (pts[j].x - pts[i].x) * (y - pts[i].y) / (pts[j].y - pts[i].y) + pts[i].x)
        inside = !inside;
    return inside;
  };
}
Shape operator|(Shape a, Shape b) {
  // Painting a union blends overlapping parts once. Painting the two shapes one after the other at
  // partial opacity would make the overlap denser.
  return [=](double x, double y) { return a(x, y) || b(x, y); };
}
// The shape shrunk by d on every side (grown for d < 0): paint a shape dark, then its inset
// light, for an outline.
Shape inset(Shape s, double d) {
  return [=](double x, double y) {
    const bool grow = d < 0;
    // Probes eight points at distance |d| around the sample. When shrinking, one probe outside the
    // shape rejects the sample; when growing, one probe inside accepts it. If no probe decides,
    // the sample's own position does.
    for (int i = 0; i < 8; ++i) {
      const double a = i * Pi / 4;
      if (s(x + d * std::cos(a), y + d * std::sin(a)) == grow) return grow;
    }
    return s(x, y);
  };
}

// Glyphs, centred on (cx, cy).
Shape plusSign(double cx, double cy, double len, double w) {
  return rect(cx - len / 2, cy - w / 2, cx + len / 2, cy + w / 2) |
         rect(cx - w / 2, cy - len / 2, cx + w / 2, cy + len / 2);
}
Shape minusSign(double cx, double cy, double len, double w) {
  return rect(cx - len / 2, cy - w / 2, cx + len / 2, cy + w / 2);
}
// A triangle pointing along (dx, dy), a unit axis direction.
Shape triangle(double cx, double cy, double size, int dx, int dy) {
  // size is both the length and the width of the base. triangle(17, 24, 18, 1, 0) has its tip at
  // (26, 24) and its base corners at (8, 15) and (8, 33).
  const double h = size / 2;
  return polygon({{cx + dx * h, cy + dy * h},
                  {cx - dx * h - dy * h, cy - dy * h - dx * h},
                  {cx - dx * h + dy * h, cy - dy * h + dx * h}});
}
// An arrow pointing up (dy = -1) or down (dy = 1).
Shape arrow(double cx, double cy, double size, int dy) {
  // The head meets the shaft a tenth of h past the centre, towards the tip. For arrow(16, 16, 28,
  // -1), h is 14: the tip is at y = 2, the head ends at 14.6 and the shaft at 30.
  const double h = size / 2, head = cy + dy * h * 0.1;
  return polygon({{cx, cy + dy * h},
                  {cx + 0.95 * h, head},
                  {cx + 0.4 * h, head},
                  {cx + 0.4 * h, cy - dy * h},
                  {cx - 0.4 * h, cy - dy * h},
                  {cx - 0.4 * h, head},
                  {cx - 0.95 * h, head}});
}
Shape heart(double cx, double cy, double r) {
  return disc(cx - r * 0.5, cy - r * 0.25, r * 0.55) | disc(cx + r * 0.5, cy - r * 0.25, r * 0.55) |
         polygon({{cx - r * 1.02, cy - r * 0.05}, {cx + r * 1.02, cy - r * 0.05}, {cx, cy + r}});
}
Shape star(double cx, double cy, double r) {
  std::vector<Point> pts;
  for (int i = 0; i < 10; ++i) {
    // Ten corners, 36 degrees apart, alternate between the outer radius and 0.45 of it. The angle
    // starts at -Pi / 2, which is the top because y grows downwards.
    const double a = -Pi / 2 + i * Pi / 5, k = i % 2 ? r * 0.45 : r;
    pts.push_back({cx + k * std::cos(a), cy + k * std::sin(a)});
  }
  return polygon(pts);
}
// A bar with round ends, h thick. x1 - x0 should be at least h, or the middle rectangle is empty:
// paddle(13, 35, 26, 7) has its straight part from 16.5 to 31.5 and end discs of radius 3.5.
Shape paddle(double x0, double x1, double y, double h) {
  return rect(x0 + h / 2, y, x1 - h / 2, y + h) | disc(x0 + h / 2, y + h / 2, h / 2) |
         disc(x1 - h / 2, y + h / 2, h / 2);
}

wxImage canvas(int w, int h) {
  wxImage image(w, h);
  image.InitAlpha();
  // InitAlpha makes a new image opaque, so the alpha is cleared here to start from full
  // transparency.
  std::fill_n(image.GetAlpha(), w * h, 0);
  return image;
}

// Blends the shape over the image with 4 x 4 samples per pixel for smooth edges.
void paint(wxImage& image, const Shape& shape, Colour c, double opacity = 1) {
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x) {
      int hits = 0;
      // The samples sit at the centres of a 4 x 4 subgrid, at offsets 0.125, 0.375, 0.625 and
      // 0.875, so hits / 16 is the share of the pixel covered.
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) hits += shape(x + (i + 0.5) / 4, y + (j + 0.5) / 4);
      // Besides saving work, this avoids dividing by a zero outA on a pixel that is still
      // transparent.
      if (hits == 0) continue;
      const double a = opacity * hits / 16, da = image.GetAlpha(x, y) / 255.;
      // Source-over blending on colours that aren't premultiplied, hence the division by outA.
      // With 8 hits at full opacity over a transparent pixel, a and outA are 0.5: the colour stays
      // exactly c and the alpha becomes 128. Over an opaque pixel the same hits average the two
      // colours and the alpha stays 255.
      const double outA = a + da * (1 - a);
      const auto mix = [&](int src, int dst) {
        return (unsigned char)std::lround((src * a + dst * da * (1 - a)) / outA);
      };
      image.SetRGB(x, y, mix(c.r, image.GetRed(x, y)), mix(c.g, image.GetGreen(x, y)),
                   mix(c.b, image.GetBlue(x, y)));
      image.SetAlpha(x, y, (unsigned char)std::lround(outA * 255));
    }
}

// An opaque block with a dark rim, a light top-left bevel and a dark bottom-right one, so that
// neighbouring bricks stay apart on the dark grid.
wxImage bevelled(int w, int h, Colour base, int bevel = 4) {
  wxImage image = canvas(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Distances in pixels to the nearer of the left and top sides, and to the nearer of the
      // right and bottom ones.
      const int lightSide = std::min(x, y), darkSide = std::min(w - 1 - x, h - 1 - y);
      const int edge = std::min(lightSide, darkSide);
      // The face runs from 0.15 lighter at the top to 0.15 darker at the bottom. The divisor means
      // h must be at least 2.
      Colour c = shade(base, 0.15 - 0.3 * y / (h - 1));
      if (edge == 0)
        c = shade(base, -0.65);
      else if (edge <= bevel)
        c = lightSide < darkSide || (lightSide == darkSide && y < h / 2) ? shade(base, 0.45)
                                                                         : shade(base, -0.4);
      image.SetRGB(x, y, c.r, c.g, c.b);
      image.SetAlpha(x, y, 255);
    }
  return image;
}

// Glossy highlight along the top of a brick.
void gloss(wxImage& image) {
  // The ellipse spans y = 5 to 13, so it starts just below the rim and the default 4-pixel bevel,
  // which take rows 0 to 4.
  paint(image, ellipse(image.GetWidth() / 2., 9, image.GetWidth() / 2. - 7, 4), hex(0xffffff),
        0.22);
}

wxImage plainBrick(unsigned base) {
  wxImage image = bevelled(Cell, Cell, hex(base));
  gloss(image);
  return image;
}

// Left and right halves of one two-cell brick with a gem across the seam.
std::pair<wxImage, wxImage> richBrick(unsigned base, unsigned gem) {
  const Colour metal = hex(base);
  // Bevelled at double width and cut only at the end, so that no rim or bevel runs down the seam
  // and the gem, centred on x = 48, continues from one half into the other.
  wxImage image = bevelled(2 * Cell, Cell, metal);
  paint(image, polygon({{30, 6}, {44, 6}, {14, 42}, {0, 42}}), hex(0xffffff), 0.18);
  paint(image, polygon({{62, 6}, {70, 6}, {50, 42}, {42, 42}}), hex(0xffffff), 0.18);
  for (double x : {10., 86.})
    for (double y : {10., 38.}) {
      paint(image, disc(x, y, 3), shade(metal, -0.5));
      paint(image, disc(x - 0.7, y - 0.7, 1.7), shade(metal, 0.6));
    }
  const Shape diamond = polygon({{48, 7}, {66, 24}, {48, 41}, {30, 24}});
  paint(image, diamond, shade(metal, -0.55));
  paint(image, inset(diamond, 2), hex(gem));
  paint(image, polygon({{48, 11}, {60, 24}, {48, 24}}), hex(0xffffff), 0.35);
  return {image.GetSubImage(wxRect(0, 0, Cell, Cell)),
          image.GetSubImage(wxRect(Cell, 0, Cell, Cell))};
}

wxImage coinBrick() {
  wxImage image = plainBrick(0x2c4a86);
  // Larger discs go first: the gold disc of radius 13.5 leaves 1.5 pixels of the darker one
  // showing as the coin's edge.
  paint(image, disc(24, 24, 15), hex(0x9a6a10));
  paint(image, disc(24, 24, 13.5), hex(0xf2c230));
  paint(image, ring(24, 24, 10.5, 1.5), hex(0xb8860b));
  paint(image, star(24, 24.5, 8), hex(0xb8860b));
  return image;
}

// The nine power-ups on one purple gift colour, each with its own symbol.
std::vector<wxImage> giftBricks() {
  const Colour white = hex(0xffffff), yellow = hex(0xffd83a), red = hex(0xff5a4a);
  const Colour green = hex(0x6ee36e), glue = hex(0x9cf04a);
  // The order is the sub-category order. main pairs images with names by index and compares just
  // the counts, so swapping two entries would silently save each picture under the other's name.
  // The lambdas capture the colours by reference and must not outlive this function.
  std::vector<std::function<void(wxImage&)>> symbols = {
      [&](wxImage& i) {  // big ball
        paint(i, disc(24, 24, 14), hex(0x303030));
        paint(i, disc(24, 24, 12.5), white);
        paint(i, disc(19.5, 19.5, 4), hex(0xffffff), 0.9);
        paint(i, ring(24, 24, 11, 2), hex(0xc8c8d8));
      },
      [&](wxImage& i) {  // speed up
        paint(i, triangle(17, 24, 18, 1, 0) | triangle(29, 24, 18, 1, 0), green);
      },
      [&](wxImage& i) {  // speed down
        paint(i, triangle(19, 24, 18, -1, 0) | triangle(31, 24, 18, -1, 0), red);
      },
      [&](wxImage& i) {  // enlarge rims
        paint(i, rect(7, 8, 13, 40) | rect(35, 8, 41, 40), white);
        paint(i, plusSign(24, 24, 14, 4.5), yellow);
      },
      [&](wxImage& i) {  // shrink rims
        paint(i, rect(8, 12, 10.5, 36) | rect(37.5, 12, 40, 36), white);
        paint(i, minusSign(24, 24, 14, 4.5), red);
      },
      [&](wxImage& i) {  // enlarge racket
        paint(i, paddle(13, 35, 26, 7), white);
        paint(i, triangle(8, 29.5, 9, -1, 0) | triangle(40, 29.5, 9, 1, 0), yellow);
        paint(i, plusSign(24, 15, 10, 3.5), yellow);
      },
      [&](wxImage& i) {  // shrink racket
        paint(i, paddle(18, 30, 26, 7), white);
        paint(i, triangle(11, 29.5, 9, 1, 0) | triangle(37, 29.5, 9, -1, 0), red);
        paint(i, minusSign(24, 15, 10, 3.5), red);
      },
      [&](wxImage& i) {  // one up
        paint(i, heart(24, 24, 14), hex(0x8a0a20));
        paint(i, inset(heart(24, 24, 14), 1.5), hex(0xff4a6a));
        paint(i, disc(18, 19, 3), white, 0.7);
      },
      [&](wxImage& i) {  // glue racket
        paint(i, disc(24, 17, 6), white);
        paint(i, paddle(9, 39, 23, 7), glue);
        // The middle drop hangs 3 pixels lower than its neighbours, at y = 37 instead of 34.
        // Comparing doubles for equality works because x comes unchanged from the literals in the
        // list.
        for (double x : {14., 24., 33.})
          paint(i, disc(x, 34 + (x == 24. ? 3 : 0), 2.6) | rect(x - 1.3, 29, x + 1.3, 34), glue);
      },
  };
  std::vector<wxImage> images;
  for (const auto& symbol : symbols) {
    // The symbol is painted onto the copy already in the vector, so the push has to come first.
    images.push_back(plainBrick(0x7a3fb0));
    symbol(images.back());
  }
  return images;
}

// Untouched, then one more crack per hit.
std::vector<wxImage> tenPointsBricks() {
  // All the cracks run through (23, 24), so they join into one web. Their order is the order of
  // appearance: the image for n hits shows the first n.
  const std::vector<std::vector<Point>> cracks = {
      {{25, 3}, {22, 11}, {26, 17}, {23, 24}},           {{3, 30}, {11, 28}, {16, 33}, {23, 24}},
      {{45, 9}, {38, 15}, {36, 21}, {23, 24}},           {{23, 24}, {20, 31}, {25, 38}, {21, 45}},
      {{23, 24}, {31, 33}, {37, 37}, {45, 42}},          {{3, 7}, {10, 12}, {13, 19}, {23, 24}},
      {{45, 30}, {37, 27}, {30, 29}, {23, 24}, {3, 44}},
  };
  const Colour sand = hex(0xd9a441), dark = hex(0x3a2410);
  std::vector<wxImage> images;
  // The bound is inclusive: seven cracks give eight images, from 0 hits to 7.
  for (std::size_t hits = 0; hits <= cracks.size(); ++hits) {
    wxImage image = plainBrick(0xd9a441);
    // The number 10: a bar with a slanted flag for the 1, then a dark ellipse whose middle is
    // painted back in the brick's base colour for the 0.
    paint(image, rect(12, 14, 17, 34) | polygon({{12, 14}, {17, 14}, {9, 20}, {9, 18}}),
          shade(sand, -0.45));
    paint(image, ellipse(29, 24, 8, 10), shade(sand, -0.45));
    paint(image, ellipse(29, 24, 4, 6), sand);
    for (std::size_t i = 0; i < hits; ++i) {
      // A light copy of the crack, moved one pixel right and down, is painted before the dark one,
      // so only its lower right edge shows and the crack looks cut into the brick.
      std::vector<Point> lit = cracks[i];
      for (Point& p : lit) p = {p.x + 1, p.y + 1};
      paint(image, polyline(lit, 1.2), shade(sand, 0.5), 0.8);
      // All cracks widen as hits add up, the old ones too: 1.35 pixels after one hit, 2.25 after
      // seven.
      paint(image, polyline(cracks[i], 1.2 + 0.15 * hits), dark);
    }
    if (hits >= 5) paint(image, polygon({{1, 1}, {10, 1}, {1, 9}}), dark, 0.85);
    if (hits >= 7) paint(image, polygon({{47, 47}, {36, 47}, {47, 37}}), dark, 0.85);
    images.push_back(image);
  }
  return images;
}

std::vector<wxImage> hardBricks() {
  std::vector<wxImage> images;
  const unsigned bases[] = {0x8495a6, 0x6f8090, 0x5b6a7a};
  // Each level keeps what the one before has and adds to it: a plain plate, then a band, then a
  // cross. The rivets come last so that they lie on top of both.
  for (int level = 0; level < 3; ++level) {
    const Colour base = hex(bases[level]);
    wxImage image = bevelled(Cell, Cell, base, 5);
    // With the 5-pixel bevel, the rim and bevel take pixels 0 to 5 on each side, so 6 to 42 fills
    // exactly the width of the flat face.
    if (level >= 1) paint(image, rect(6, 21, 42, 27), shade(base, -0.35));
    if (level >= 2) paint(image, line(8, 8, 40, 40, 5) | line(40, 8, 8, 40, 5), shade(base, -0.35));
    for (double x : {11., 37.})
      for (double y : {11., 37.}) {
        paint(image, disc(x, y, 3.2), shade(base, -0.6));
        paint(image, disc(x - 0.8, y - 0.8, 1.8), shade(base, 0.7));
      }
    images.push_back(image);
  }
  return images;
}

std::vector<wxImage> iceBricks() {
  const Colour white = hex(0xffffff);
  wxImage cube = bevelled(Cell, Cell, hex(0xa6e2f5));
  paint(cube, rect(9, 9, 39, 39), hex(0xd8f4fc), 0.6);
  paint(cube, line(12, 30, 22, 12, 2.5) | line(19, 36, 34, 10, 1.5), white, 0.85);
  paint(cube, disc(34, 33, 2), white, 0.9);

  wxImage penguin = bevelled(Cell, Cell, hex(0x6cbfe0));
  const Colour orange = hex(0xff9a1a);
  // Painted from back to front: the body has to cover the tops of the feet, and the belly, eyes
  // and beak go over the body.
  paint(penguin, ellipse(18, 42, 4.5, 2.5) | ellipse(30, 42, 4.5, 2.5), orange);
  paint(penguin, ellipse(24, 27, 12, 15.5), hex(0x1a1c24));
  paint(penguin, ellipse(24, 31, 7.5, 10.5), white);
  paint(penguin, disc(20, 18, 2.6) | disc(28, 18, 2.6), white);
  paint(penguin, disc(20.6, 18.3, 1.3) | disc(27.4, 18.3, 1.3), hex(0x000000));
  paint(penguin, polygon({{21, 22}, {27, 22}, {24, 27}}), orange);
  return {cube, penguin};
}

std::vector<wxImage> hellBricks() {
  const Colour bone = hex(0xece3c8), hole = hex(0x1a0404);
  wxImage skull = bevelled(Cell, Cell, hex(0x8a1410));
  paint(skull, disc(24, 21, 13) | rect(16, 26, 32, 38), bone);
  paint(skull, disc(19, 21, 4) | disc(29, 21, 4), hole);
  paint(skull, polygon({{24, 25}, {21.5, 30}, {26.5, 30}}), hole);
  for (double x : {20., 24., 28.}) paint(skull, rect(x - 0.6, 32, x + 0.6, 38), hole);
  std::vector<wxImage> images = {skull};

  // One entry per stone, with two, three and four veins. Branches start on a point of an earlier
  // vein so that the lava looks connected.
  const std::vector<std::vector<std::vector<Point>>> veins = {
      {{{4, 14}, {16, 18}, {26, 14}, {44, 20}}, {{16, 18}, {20, 30}, {14, 44}}},
      {{{6, 4}, {14, 20}, {30, 24}, {42, 44}}, {{30, 24}, {44, 12}}, {{14, 20}, {4, 34}}},
      {{{4, 24}, {18, 22}, {24, 8}},
       {{18, 22}, {28, 32}, {44, 30}},
       {{28, 32}, {24, 44}},
       {{24, 8}, {38, 6}}}};
  for (std::size_t n = 0; n < veins.size(); ++n) {
    const Colour rock = hex(n == 0 ? 0x3c2a26 : n == 1 ? 0x332422 : 0x2a1f1e);
    wxImage stone = bevelled(Cell, Cell, rock, 3);
    // The modulo scatters the blotches without a random generator, so every run draws the same
    // stone. For n = 1, k = 2 the centre is (21, 29) and the radius 5. Centres stay within 8 to 39
    // and radii within 3 to 5, which keeps the blotches off the image's edges.
    for (int k = 0; k < 6; ++k)
      paint(stone, disc(8 + (k * 17 + n * 11) % 32, 8 + (k * 23 + n * 7) % 32, 3 + k % 3),
            shade(rock, k % 2 ? 0.15 : -0.3));
    for (const auto& vein : veins[n]) {
      // Glow, lava and bright core lie on the same path, from widest to narrowest; in another
      // order the wide strokes would hide the narrow ones.
      paint(stone, polyline(vein, 4), hex(0xd83a08), 0.6);
      paint(stone, polyline(vein, 2.2), hex(0xff8a10));
      paint(stone, polyline(vein, 0.9), hex(0xfff060));
    }
    images.push_back(stone);
  }
  return images;
}

// The six toolbar icons, 32 x 32 on a transparent background.
std::vector<std::pair<std::string, wxImage>> toolbarIcons() {
  const Colour blue = hex(0x2e7bd0), outline = hex(0x1a2a40);
  const Colour orange = hex(0xe88a2a), plus = hex(0x2ea043), minus = hex(0xd03a30);
  const auto shift = [&](int dy) {
    wxImage image = canvas(32, 32);
    const Shape shape = arrow(16, 16, 28, dy);
    paint(image, shape, outline);
    paint(image, inset(shape, 1.6), blue);
    return image;
  };
  // Category tools show a stack of bricks, sub-category tools a single brick.
  const auto step = [&](bool category, bool more) {
    wxImage image = canvas(32, 32);
    for (int row = 0; row < (category ? 3 : 1); ++row) {
      // Stacked bricks start at y = 3, 10 and 17 and are 6 high, which leaves a one-pixel gap
      // between them.
      const double y = category ? 3 + row * 7 : 6, height = category ? 6 : 12;
      paint(image, rect(2, y, 22, y + height), outline);
      paint(image, rect(3, y + 1, 21, y + height - 1), category ? orange : blue);
    }
    const Shape sign = more ? plusSign(24, 23, 14, 5) : minusSign(24, 23, 14, 5);
    // The negative inset grows the sign by 1.5 pixels, and the white beneath it sets the sign off
    // from the bricks it overlaps.
    paint(image, inset(sign, -1.5), hex(0xffffff));
    paint(image, sign, more ? plus : minus);
    return image;
  };
  return {{"shiftUpButton.png", shift(-1)},         {"shiftDownButton.png", shift(1)},
          {"categoryMinus.png", step(true, false)}, {"categoryPlus.png", step(true, true)},
          {"subCatMinus.png", step(false, false)},  {"subCatPlus.png", step(false, true)}};
}

// A small level: rows of bricks, a ball and a racket on the grid colour, drawn at size x size
// pixels. The design is laid out on 64 pixels: the shapes scale exactly, and the bricks keep
// whole-pixel edges with at least one pixel between them, so every size stays sharp.
wxImage applicationIcon(int size) {
  const double k = size / 64.;
  const auto px = [k](double v) { return int(std::lround(v * k)); };
  wxImage image = canvas(size, size);
  const double r = 6 * k, far = size - r;
  // A square with corners of radius r: two rectangles form a cross, and a disc fills each corner.
  const Shape tile = rect(r, 0, far, size) | rect(0, r, size, far) | disc(r, r, r) |
                     disc(far, r, r) | disc(r, far, r) | disc(far, far, r);
  paint(image, tile, hex(0x4f5049));
  const unsigned colours[] = {0xd03a30, 0xf2c230, 0x3caa3c, 0x3a6fd8, 0x7a3fb0, 0xd9a441};
  // Rounding could take the gap and bevel to 0 at small sizes, hence the minimum of 1. At size 16
  // the bricks are 4 x 2 with a gap of 1 and start at (1, 2); at 64 they are 17 x 9 and start at
  // (5, 6).
  const int width = px(17), height = px(9), gap = std::max(1, px(1)), bevel = std::max(1, px(2));
  const int left = (size - 3 * width - 2 * gap) / 2, top = px(6);
  // Shifting the colours by two per row gives 0 1 2, 2 3 4 and 4 5 0, so no brick has its own
  // colour directly above or below it.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      image.Paste(bevelled(width, height, hex(colours[(row * 2 + col) % 6]), bevel),
                  left + col * (width + gap), top + row * (height + gap));
  paint(image, disc(38 * k, 44 * k, 4 * k), hex(0xffffff));
  paint(image, paddle(18 * k, 46 * k, 53 * k, 5 * k), hex(0xc8ccd2));
  return image;
}

// Stored without compression or row filters: the files are ten times larger (9 KiB a brick) and
// the pixels the same, and the editor, which decodes every brick at start-up, spends half as long
// on them.
bool save(wxImage image, const fs::path& path) {
  // A folder that can't be made raises an exception; only a failed image write is reported by
  // returning false.
  fs::create_directories(path.parent_path());
  image.SetOption(wxIMAGE_OPTION_PNG_COMPRESSION_LEVEL, 0);
  // PNG_FILTER_NONE is libpng's constant, which is why png.h is included.
  image.SetOption(wxIMAGE_OPTION_PNG_FILTER, PNG_FILTER_NONE);
  if (image.SaveFile(wxString::FromUTF8(path.u8string()), wxBITMAP_TYPE_PNG)) return true;
  std::fprintf(stderr, "makeArt: couldn't write %s\n", path.u8string().c_str());
  return false;
}

// The four rich bricks, each as its left and right half.
std::vector<wxImage> richBricks() {
  const std::pair<unsigned, unsigned> metalAndGem[] = {
      {0x7d8b98, 0x4aa8ff}, {0xb06a32, 0xe8501a}, {0xc4c9cf, 0x6ad0ff}, {0xe2b22c, 0xd0242a}};
  std::vector<wxImage> images;
  for (const auto& [metal, gem] : metalAndGem) {
    auto [left, right] = richBrick(metal, gem);
    // Left before right, the order in which imageNames lists the halves.
    images.push_back(left);
    images.push_back(right);
  }
  return images;
}

std::vector<wxImage> genericBricks() {
  return {plainBrick(0x3a6fd8), plainBrick(0x3caa3c), plainBrick(0xd03a30), plainBrick(0x8c8c8c)};
}

// The images of a catalogue category, in sub-category order, by the category's art folder.
std::vector<wxImage> drawCategory(const std::string& artFolder) {
  // The table holds functions rather than images, so a call draws just the category asked for.
  const std::pair<const char*, std::function<std::vector<wxImage>()>> painters[] = {
      {"generic", genericBricks},
      {"rich", richBricks},
      {"bonusCoin", [] { return std::vector<wxImage>{coinBrick()}; }},
      {"gift", giftBricks},
      {"tenPoints", tenPointsBricks},
      {"hard", hardBricks},
      {"ice", iceBricks},
      {"hell", hellBricks},
  };
  for (const auto& [folder, painter] : painters)
    if (artFolder == folder) return painter();
  // A folder without a painter gives no images, which main reports as a count mismatch if the
  // category has bricks.
  return {};
}

// Image file stems of a category in sub-category order: a two-cell brick gives its left and
// right halves.
std::vector<std::string> imageNames(std::uint32_t category) {
  std::vector<std::string> names;
  for (const catalogue::CatalogueBrick& brick : catalogue::bricksOf(category)) {
    if (brick.twoCells) {
      names.push_back(std::string(brick.artName) + "Left");
      names.push_back(std::string(brick.artName) + "Right");
    } else {
      names.push_back(brick.artName);
    }
  }
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> iconSizes;
  // An icon theme folder without a size (argc of 3) is a usage error too.
  bool usage = argc < 2 || argc == 3;
  for (int i = 3; i < argc; ++i) {
    char* end = nullptr;
    const long size = std::strtol(argv[i], &end, 10);
    // A leftover character, as in "24x", rejects the argument. An empty one parses as 0 and fails
    // the range check. The lower limit also keeps applicationIcon's bricks at least 2 pixels high,
    // as bevelled needs.
    usage = usage || *end != '\0' || size < 16 || size > 1024;
    iconSizes.push_back(int(size));
  }
  if (usage) {
    std::fprintf(stderr,
                 "usage: makeArt <runtime folder> [<icon theme folder> <size>...]\n"
                 "  sizes from 16 to 1024 pixels\n");
    return 2;
  }
  // Must stay alive while images are in use: its destructor shuts wxWidgets down.
  wxInitializer toolkit(argc, argv);
  if (!toolkit.IsOk()) return 1;
  // Registers the PNG handler, without which SaveFile can't write the images.
  wxInitAllImageHandlers();
  const fs::path root = fs::u8path(argv[1]);

  bool ok = true;
  const std::string packFolder = catalogue::PacksFolder;
  const fs::path listPath = root / catalogue::PackListPath;
  // An output stream doesn't create missing folders, so they have to exist before the list and the
  // pack files are opened.
  fs::create_directories(listPath.parent_path());
  fs::create_directories(root / packFolder);
  std::ofstream list(listPath);
  for (const catalogue::CatalogueCategory& category : catalogue::categories()) {
    if (category.number == 0) continue;  // the empty cell has no pack
    const std::vector<wxImage> images = drawCategory(category.artFolder);
    const std::vector<std::string> names = imageNames(category.number);
    // The loop below uses one index for both vectors, so unequal lengths would misname images or
    // read past the end of names. The check stops the run before this category's pack file is
    // opened; files of earlier categories stay.
    if (images.size() != names.size()) {
      std::fprintf(stderr, "makeArt: %zu images drawn for the %zu of category %u (%s)\n",
                   images.size(), names.size(), static_cast<unsigned>(category.number),
                   category.title);
      return 1;
    }
    list << category.packFile << '\n';
    std::ofstream packFile(root / (packFolder + category.packFile));
    for (std::size_t i = 0; i < images.size(); ++i) {
      // Built as plain text, relative to the runtime folder, because the same string goes into the
      // pack file. packFolder must therefore end in a slash.
      const std::string image =
          packFolder + "bricks/" + category.artFolder + "/" + names[i] + ".png";
      packFile << image << '\n';
      // save stands before ok so that it still runs after a failure: the remaining images get
      // written, and the exit status reports the error.
      ok = save(images[i], root / image) && ok;
    }
    ok = ok && packFile.good();
  }
  ok = ok && list.good();
  for (const auto& [name, image] : toolbarIcons())
    ok = save(image, root / "textures/editor/toolbar" / name) && ok;
  ok = save(applicationIcon(64), root / "textures/editor/quellon-editor.png") && ok;
  if (!iconSizes.empty()) {
    // argv[2] is certain to exist here, since sizes are read from the third argument on.
    const fs::path theme = fs::u8path(argv[2]);
    for (int size : iconSizes) {
      const std::string folder = std::to_string(size) + "x" + std::to_string(size);
      ok = save(applicationIcon(size), theme / folder / "apps" / "quellon-editor.png") && ok;
    }
  }
  return ok ? 0 : 1;
}
