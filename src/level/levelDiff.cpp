/*
 * Two grids become lists of placed bricks, which are merged by position into change records; the
 * records then give lines of text or marks on a picture. A record's kind decides which of its two
 * optional sides is set, and the text code dereferences them on that basis. The picture code takes
 * the records as an argument, so they must come from the same two grids in the same order.
 */
#include "level/levelDiff.h"

#include <tuple>

namespace level {

namespace {

// Position is left out: the merge asks this only for two entries at the same place.
bool sameEntry(const PlacedBrick& a, const PlacedBrick& b) {
  return a.cell.category == b.cell.category && a.cell.subCategory == b.cell.subCategory &&
         a.complete == b.complete;
}

// Draws the old level's brick of the cell faded, kept inside the cell.
void drawFaded(cairo_t* cr, const LevelRenderer& renderer, const BrickData& brick, int x, int y) {
  cairo_save(cr);
  // Neighbouring cells are already painted, so an image wider than its cell would stay visible
  // over them without this clip.
  cairo_rectangle(cr, x, y, CellPixels, CellPixels);
  cairo_clip(cr);
  // The group fades the finished brick once; fading each drawing step would let overlapping fill
  // and outline show through each other.
  cairo_push_group(cr);
  renderer.drawBrick(cr, brick, x, y);
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, FadedOpacity);
  cairo_restore(cr);
}

void drawFrame(cairo_t* cr, const LevelChange& change) {
  // A stroke is centred on its path: half the frame's width in from the cells' edges.
  constexpr double Inset = FramePixels / 2.0;
  cairo_save(cr);
  setColour(cr, frameColour(change.kind));
  cairo_set_line_width(cr, FramePixels);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  // With 48-pixel cells and a 3-pixel frame, a one-cell path runs from 1.5 to 46.5, so the stroke
  // covers exactly 0 to 48.
  cairo_rectangle(cr, static_cast<double>(change.column) * CellPixels + Inset,
                  static_cast<double>(change.row) * CellPixels + Inset,
                  change.width() * CellPixels - FramePixels, CellPixels - FramePixels);
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace

const char* changeName(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::Added:
      return "added";
    case ChangeKind::Removed:
      return "removed";
    case ChangeKind::Changed:
      return "changed";
  }
  return "";
}

std::uint32_t frameColour(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::Added:
      return AddedColour;
    case ChangeKind::Removed:
      return RemovedColour;
    case ChangeKind::Changed:
      break;
  }
  return ChangedColour;
}

int LevelChange::width() const {
  return (before && before->complete) || (after && after->complete) ? 2 : 1;
}

std::vector<LevelChange> diffLevels(const GridData& before, const GridData& after) {
  const std::vector<PlacedBrick> old = placedBricks(before);
  const std::vector<PlacedBrick> now = placedBricks(after);
  // Row is compared before column, matching the lists' order; the tuple only refers to the entry.
  const auto place = [](const PlacedBrick& p) { return std::tie(p.row, p.column); };
  std::vector<LevelChange> changes;
  // Both lists are in row-major order: walk them side by side.
  auto o = old.begin();
  auto n = now.begin();
  while (o != old.end() || n != now.end()) {
    // The end tests come first so that a finished list is never dereferenced. With old (1,0) and
    // new (0,5) left, the new one is added first, then the old one removed.
    if (n == now.end() || (o != old.end() && place(*o) < place(*n))) {
      changes.push_back({o->row, o->column, ChangeKind::Removed, *o, std::nullopt});
      ++o;
    } else if (o == old.end() || place(*n) < place(*o)) {
      changes.push_back({n->row, n->column, ChangeKind::Added, std::nullopt, *n});
      ++n;
    } else {
      if (!sameEntry(*o, *n)) changes.push_back({o->row, o->column, ChangeKind::Changed, *o, *n});
      ++o;
      ++n;
    }
  }
  return changes;
}

std::string changeLine(const LevelChange& change) {
  std::string line = placeText(change.row, change.column) + ": " + changeName(change.kind) + " ";
  switch (change.kind) {
    case ChangeKind::Added:
      return line + placedName(*change.after);
    case ChangeKind::Removed:
      return line + placedName(*change.before);
    case ChangeKind::Changed:
      break;
  }
  return line + placedName(*change.before) + " -> " + placedName(*change.after);
}

Picture diffPicture(const LevelRenderer& renderer, const GridData& before, const GridData& after,
                    const std::vector<LevelChange>& changes) {
  return renderer.render(after, [&](cairo_t* cr) {
    for (const LevelChange& change : changes) {
      if (change.kind != ChangeKind::Removed) continue;
      const std::uint64_t end = change.column + static_cast<std::uint64_t>(change.width());
      for (std::uint64_t column = change.column; column < end; ++column) {
        // The new level may fill one cell of a removed pair: for columns 4 and 5 with 5 taken,
        // only 4 is faded.
        if (after.getData(column, change.row).category != 0) continue;
        drawFaded(cr, renderer, before.getData(column, change.row),
                  static_cast<int>(column) * CellPixels, static_cast<int>(change.row) * CellPixels);
      }
    }
    // Frames wait for a second pass, or a faded brick would paint over them.
    for (const LevelChange& change : changes) drawFrame(cr, change);
  });
}

}  // namespace level
