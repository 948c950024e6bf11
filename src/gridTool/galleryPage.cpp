/*
 * Builds the gallery's HTML from constant templates, replacing their {{name}} slots in one pass
 * from left to right. writePage streams the page into its sink: at the body slot it runs the
 * caller's contents and articles writers, so the levels' markup need not be held as one string.
 * contentsLine and levelArticle make the markup for those writers, joining small parts built by
 * fill. Both must be given the same PageLevel, as its id ties the link to the article.
 * prepareArticle asks the same noPictureReason as levelArticle, so the renderer is prepared for
 * just the levels that get a picture.
 */
#include "gridTool/galleryPage.h"

#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

#include "data/base64.h"
#include "data/gridGeometry.h"
#include "gridTool/commands/gallery.h"
#include "gridTool/markupText.h"
#include "gridTool/output.h"
#include "level/brickNames.h"
#include "level/picture.h"

namespace gridtool::gallery {

using namespace level;

namespace {

// A list of levels this long leaves the first picture whole on a phone's first screen (390 x 844
// CSS pixels); a longer one is folded.
constexpr std::uint64_t ContentsOpenUpTo = 8;

// The page. Each {{name}} is a slot, filled with markup.
constexpr std::string_view PageTemplate = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src data:; style-src 'unsafe-inline'">
<title>{{title}}</title>
<style>{{style}}</style>
</head>
<body>
<h1>{{title}}</h1>
<dl class="summary">
<div><dt>Levels</dt><dd id="levels">{{levels}}</dd></div>
<div><dt>With errors</dt><dd id="failing">{{failing}}</dd></div>
<div><dt>Errors</dt><dd id="errors">{{errors}}</dd></div>
<div><dt>Warnings</dt><dd id="warnings">{{warnings}}</dd></div>
{{shown}}</dl>
{{unreadable}}{{empty}}{{body}}</body>
</html>
)html";

// The parts of the page, each filling a slot of the page or of another part.
constexpr std::string_view ShownCount =
    R"html(<div><dt>Shown, with errors or warnings</dt><dd id="shown">{{count}}</dd></div>
)html";
constexpr std::string_view Notes = R"html(<div class="notes"><p>{{heading}}</p>
<ul>
{{names}}</ul></div>
)html";
constexpr std::string_view NotesName = R"html(<li>{{name}}</li>
)html";
constexpr std::string_view NoLevels = R"html(<p>No level files (*.grid) to show.</p>
)html";
constexpr std::string_view NoProblems = R"html(<p>No level has errors or warnings.</p>
)html";
// The contents and the levels' articles. The contents are folded when long (`open` then empty),
// so that on a narrow window the pictures come first.
constexpr std::string_view Levels = R"html(<nav aria-label="Levels">
<details{{open}}><summary>Contents: {{count}}</summary>
<ol>
{{contents}}</ol>
</details>
</nav>
<main>
<ol class="levels">
{{articles}}</ol>
</main>
)html";
constexpr std::string_view ContentsLine = R"html(<li><a href="#{{id}}">{{name}}</a> {{mark}}</li>
)html";
constexpr std::string_view ErrorsMark =
    R"html(<span class="mark errors"><span aria-hidden="true">&#x2716; </span>{{counts}}</span>)html";
constexpr std::string_view WarningsMark =
    R"html(<span class="mark warnings"><span aria-hidden="true">&#x26A0; </span>{{counts}}</span>)html";
constexpr std::string_view FineMark =
    R"html(<span class="mark fine"><span aria-hidden="true">&#x2714; </span>no problems</span>)html";
// The errorClass markup brings its own leading blank, as it follows "level" directly. A slot may
// stand in a template more than once, as id does here: the same text fills each place.
constexpr std::string_view Article =
    R"html(<li><article class="level{{errorClass}}" id="{{id}}" tabindex="0" aria-labelledby="{{id}}-name">
<header><h2 id="{{id}}-name">{{name}}</h2>{{mark}}</header>
<figure>{{figure}}</figure>
{{count}}{{problems}}</article></li>
)html";
// The name stands in a double-quoted attribute here, so its quotes must be escaped as well as its
// angle brackets. Base64 text needs no escaping.
constexpr std::string_view PictureImage =
    R"html(<img width="{{width}}" height="{{height}}" alt="Picture of the level {{name}}" src="data:image/png;base64,{{png}}">)html";
constexpr std::string_view NoPicture =
    R"html(<div class="no-picture">No picture: {{reason}}</div>)html";
constexpr std::string_view BrickCount = R"html(<p class="count">{{bricks}}</p>
)html";
constexpr std::string_view Problems = R"html(<ul class="problems">
{{problems}}{{more}}</ul>
)html";
// The severity is both the class and the word shown, so the names severityName gives must match
// the .error and .warning selectors of PageStyle.
constexpr std::string_view OneProblem =
    R"html(<li class="{{severity}}">{{line}}<span class="severity">{{severity}}</span>: {{message}} <code>[{{code}}]</code></li>
)html";
constexpr std::string_view MoreProblems =
    R"html(<li class="more">and {{count}} (check lists every one)</li>
)html";
constexpr std::string_view CodeSpan = "<code>{{code}}</code>";

// The page's look. Colours: vermilion (#d55e00) marks errors, as diff's picture marks removed
// bricks; the marks are told apart by their text and symbol too, not by colour alone.
constexpr std::string_view PageStyle = R"css(
:root { color-scheme: light; --error: #d55e00; --warning: #8a7300; --fine: #00795a;
  --focus: #0b57d0; font-family: system-ui, sans-serif; line-height: 1.4; }
* { box-sizing: border-box; }
body { margin: 0; padding: 1rem; background: #f4f4f1; color: #1c1c1a; }
h1 { font-size: 1.5rem; margin: 0 0 .75rem; overflow-wrap: anywhere; }
h2 { font-size: 1.1rem; margin: 0; overflow-wrap: anywhere; }
a { color: #0b4fa8; }
a:focus-visible, .level:focus-visible { outline: 3px solid var(--focus); outline-offset: 3px; }
.summary { display: flex; flex-wrap: wrap; gap: .5rem 1.5rem; margin: 0 0 1rem; padding: .75rem 1rem;
  background: #fff; border: 1px solid #c9c9c2; border-radius: 6px; }
.summary div { display: flex; gap: .4rem; align-items: baseline; }
.summary dt { font-weight: normal; }
.summary dd { margin: 0; font-weight: bold; font-size: 1.2rem; }
.notes { background: #fff; border: 2px dashed var(--warning); padding: .5rem 1rem; }
nav { margin: 0 0 1.5rem; }
nav summary { cursor: pointer; font-weight: bold; padding: .25rem 0; }
nav ol { list-style: none; margin: .5rem 0 0; padding: 0; display: grid; gap: .25rem .75rem;
  grid-template-columns: repeat(auto-fill, minmax(min(100%, 18rem), 1fr)); }
nav li { display: flex; flex-wrap: wrap; gap: 0 .5rem; align-items: baseline;
  overflow-wrap: anywhere; }
.levels { list-style: none; margin: 0; padding: 0; display: grid; gap: 1rem; align-items: start;
  grid-template-columns: repeat(auto-fill, minmax(min(100%, 23rem), 1fr)); }
.level { background: #fff; border: 1px solid #c9c9c2; border-radius: 6px; padding: .75rem;
  display: grid; gap: .5rem; min-width: 0; }
.level.has-errors { border: 2px solid var(--error); }
.level header { display: flex; flex-wrap: wrap; gap: .25rem .75rem; align-items: baseline;
  justify-content: space-between; }
.mark { display: inline-block; padding: 0 .4rem; border-radius: 4px; font-weight: bold;
  white-space: nowrap; }
.mark.errors { background: #fbe3d4; color: #7a2e00; border: 2px solid var(--error); }
.mark.warnings { background: #fdf6c3; color: #574a00; border: 2px dashed var(--warning); }
.mark.fine { color: var(--fine); border: 2px solid transparent; }
figure { margin: 0; line-height: 0; width: fit-content; max-width: 100%; }
figure img { display: block; max-width: 100%; height: auto; }
.has-errors figure { border: 6px solid var(--error); }
.no-picture { width: 20rem; max-width: 100%; aspect-ratio: 4 / 3; display: grid;
  place-items: center; background: #e6e6e0; line-height: 1.4; padding: 1rem; text-align: center; }
.count { margin: 0; }
.problems { margin: 0; padding-left: 1.25rem; font-size: .9rem; overflow-wrap: anywhere; }
.problems .error::marker { content: "\2716  "; color: var(--error); }
.problems .warning::marker { content: "\26A0  "; color: var(--warning); }
.problems .severity { font-weight: bold; }
.problems code { color: #555; }
.more { font-style: italic; }
)css";

// A slot of a template and what fills it: markup, or what writes it piece by piece.
struct Slot {
  // Views only, nothing is copied: a temporary string in a braced slot list lives until the end of
  // the full expression that calls fill or fillInto, so a Slot must not be kept longer.
  Slot(std::string_view slotName, std::string_view slotMarkup)
      : name(slotName), markup(slotMarkup) {}
  // Keeps the function's address, so the function must outlive the writing of the template.
  Slot(std::string_view slotName, const PagePieces& slotPieces)
      : name(slotName), pieces(&slotPieces) {}

  std::string_view name;
  std::string_view markup;
  const PagePieces* pieces = nullptr;
};

// Writes the template to the sink, each slot in place of its name. Throws std::logic_error for
// a slot the template names that is not given.
void fillInto(OutputSink& sink, std::string_view form, std::initializer_list<Slot> slots) {
  // With "<li>{{name}}</li>", open is 4 and close is 10: "<li>" is written, then the slot's
  // markup, and 12 characters are dropped. The next turn finds no slot and the rest, "</li>", is
  // written after the loop. What fills a slot goes straight to the sink and is not searched, so a
  // level name holding "{{" stays text.
  for (;;) {
    const std::size_t open = form.find("{{");
    if (open == std::string_view::npos) break;
    const std::size_t close = form.find("}}", open + 2);
    if (close == std::string_view::npos)
      throw std::logic_error("the gallery's template has a slot without its end");
    const std::string_view name = form.substr(open + 2, close - open - 2);
    const Slot* slot = nullptr;
    for (const Slot& candidate : slots)
      if (candidate.name == name) slot = &candidate;
    // Thrown before this slot's leading text is written, but what came before the previous slots,
    // and their markup, has already reached the sink.
    if (slot == nullptr)
      throw std::logic_error("the gallery's template has no slot " + std::string(name));
    sink.write(form.substr(0, open));
    if (slot->pieces != nullptr) {
      (*slot->pieces)(sink);
    } else {
      sink.write(slot->markup);
    }
    form.remove_prefix(close + 2);
  }
  sink.write(form);
}

class StringSink final : public OutputSink {
 public:
  void write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

// The template filled, as one string.
std::string fill(std::string_view form, std::initializer_list<Slot> slots) {
  StringSink sink;
  fillInto(sink, form, slots);
  // The move is needed: a member of a local object is not moved from on return by itself, and the
  // text would be copied.
  return std::move(sink.text);
}

// Errors decide the mark, and warnings are then only added to its text: 2 errors and 1 warning
// give an errors mark reading "2 errors, 1 warning".
std::string markHtml(const PageLevel& entry) {
  if (entry.errors > 0) {
    std::string counts = plural(entry.errors, "error");
    if (entry.warnings > 0) counts += ", " + plural(entry.warnings, "warning");
    return fill(ErrorsMark, {{"counts", counts}});
  }
  if (entry.warnings > 0)
    return fill(WarningsMark, {{"counts", plural(entry.warnings, "warning")}});
  return std::string(FineMark);
}

// The heading fills its slot unescaped, so it must be markup already; the names are escaped here.
// Without names the whole box is left out.
std::string notesHtml(std::string_view heading, const std::vector<std::string>& names) {
  if (names.empty()) return "";
  std::string items;
  for (const std::string& name : names) items += fill(NotesName, {{"name", htmlEscape(name)}});
  return fill(Notes, {{"heading", heading}, {"names", items}});
}

// A message as markup: its code spans (between backticks, as in "`quellon-grid bricks` lists
// the catalogue") as code, the rest as text. A span opens at the start or after a blank: the
// text of a level a message quotes is a word between quotes, whose backticks stay as they are.
std::string messageHtml(std::string_view message) {
  // In "see `a` now" the span opens at 4 and closes at 6: "see " is added as text, "a" as code,
  // and from becomes 7, so that " now" is left for the return.
  std::string html;
  std::size_t from = 0;
  for (;;) {
    std::size_t open = message.find('`', from);
    // The test for 0 comes before the look at the previous character, which a backtick at the
    // start does not have.
    while (open != std::string_view::npos && open != 0 && message[open - 1] != ' ')
      open = message.find('`', open + 1);
    // Without an opening backtick close is npos too, so one test ends the loop for both cases; a
    // backtick that is never closed stays in the text.
    const std::size_t close = open == std::string_view::npos ? open : message.find('`', open + 1);
    if (close == std::string_view::npos) break;
    html += htmlEscape(message.substr(from, open - from));
    html += fill(CodeSpan, {{"code", htmlEscape(message.substr(open + 1, close - open - 1))}});
    from = close + 1;
  }
  return html + htmlEscape(message.substr(from));
}

// Why a level has no picture, as render says it; empty for a level it draws.
const char* noPictureReason(const Level& level) {
  if (unopenable(level)) return "the file cannot be read";
  if (level.editorOpensIt()) return "";
  // A file past the tool's bound may well open in the editor: only a line it refuses says
  // that it does not.
  if ((level.codesFound() & RefusalCodes & ~Level::bit(Code::TooLarge)) == 0)
    return "the file is larger than this tool reads";
  // Reached when a refusal code besides TooLarge was found, so a file that is too large and also
  // has a line the editor refuses gets this reason.
  return "the editor cannot open the level";
}

std::string problemsHtml(const Level& level, std::uint64_t maxProblems) {
  if (level.problems().empty()) return "";
  std::string items;
  std::uint64_t listed = 0;
  for (const Problem& problem : level.problems()) {
    // A maxProblems of 0 sets no bound.
    if (maxProblems != 0 && listed == maxProblems) break;
    ++listed;
    const std::string line =
        problem.line != 0 ? "line " + std::to_string(problem.line) + ": " : std::string();
    items += fill(OneProblem, {{"severity", severityName(problem.severity)},
                               {"line", line},
                               {"message", messageHtml(problem.message)},
                               {"code", codeName(problem.code)}});
  }
  // Counts the kept problems not listed here and those the level did not keep: 12 kept, 10 listed
  // and 5 omitted make 7. The subtraction cannot wrap, as listed never passes the number kept.
  const std::uint64_t more = level.problems().size() - listed + level.omitted();
  const std::string moreLine =
      more != 0 ? fill(MoreProblems, {{"count", plural(more, "more problem")}}) : std::string();
  return fill(Problems, {{"problems", items}, {"more", moreLine}});
}

}  // namespace

void writePage(OutputSink& sink, const PageTop& top, std::uint64_t shown,
               const PagePieces& contents, const PagePieces& articles) {
  const std::string title = htmlEscape(top.title);
  const std::string shownCount =
      top.onlyProblemsShown ? fill(ShownCount, {{"count", std::to_string(*top.onlyProblemsShown)}})
                            : std::string();
  // Runs only when the body slot is reached with levels to show. Levels names contents before
  // articles, so the two writers are called in that order, each once; with shown at 0 neither is
  // called.
  const PagePieces levels = [&](OutputSink& into) {
    fillInto(into, Levels,
             {{"open", shown <= ContentsOpenUpTo ? " open" : ""},
              {"count", plural(shown, "level")},
              {"contents", contents},
              {"articles", articles}});
  };
  // Tells a folder without levels from one whose levels are all left out for having no problems.
  const PagePieces none = [&](OutputSink& into) {
    into.write(top.levels == 0 ? NoLevels : NoProblems);
  };
  // The stylesheet comes in through a slot, so its braces are never read as slot marks. Both
  // choices for body are named functions of the same type, so the slot points to one of them and
  // not to a temporary.
  fillInto(sink, PageTemplate,
           {{"title", title},
            {"style", PageStyle},
            {"levels", std::to_string(top.levels)},
            {"failing", std::to_string(top.withErrors)},
            {"errors", std::to_string(top.errors)},
            {"warnings", std::to_string(top.warnings)},
            {"shown", shownCount},
            {"unreadable", notesHtml("Folders that could not be read, whose levels are not shown:",
                                     top.unreadable)},
            {"empty", notesHtml("Folders without level files (*.grid):", top.empty)},
            {"body", shown == 0 ? none : levels}});
}

// The name is markup already; escaping it again would show "&amp;" to the reader where the name
// has "&".
std::string contentsLine(const PageLevel& entry) {
  return fill(ContentsLine, {{"id", entry.id}, {"name", entry.name}, {"mark", markHtml(entry)}});
}

std::string levelArticle(const PageLevel& entry, const Level& level, const ScaledRenderer& renderer,
                         std::uint64_t maxProblems) {
  const std::string noPicture = noPictureReason(level);
  std::string figure;
  std::string count;
  if (noPicture.empty()) {
    // The parameter named level does not hide the namespace here: before "::" only namespaces,
    // types and templates of types are looked up.
    const level::Picture picture = renderer.render(level.grid);
    // The size comes from the picture itself, which lets a browser keep its place and proportions
    // while the stylesheet narrows it to its column.
    figure = fill(PictureImage, {{"width", std::to_string(picture.width())},
                                 {"height", std::to_string(picture.height())},
                                 {"name", entry.name},
                                 {"png", base64::encode(picture.png())}});
    // The bricks of a level the editor cannot open are not its bricks.
    count = fill(BrickCount, {{"bricks", plural(placedBricks(level.grid).size(), "brick")}});
  } else {
    // The count stays empty here, so its slot leaves nothing in the article.
    figure = fill(NoPicture, {{"reason", noPicture}});
  }
  // The border and mark follow the counts in entry, the list follows the level's own problems:
  // both arguments must describe the same level.
  return fill(Article, {{"errorClass", entry.errors > 0 ? " has-errors" : ""},
                        {"id", entry.id},
                        {"name", entry.name},
                        {"mark", markHtml(entry)},
                        {"figure", figure},
                        {"count", count},
                        {"problems", problemsHtml(level, maxProblems)}});
}

// An empty reason means a picture will be drawn. A level without one is skipped, so its bricks are
// neither scaled nor able to make this throw.
void prepareArticle(const Level& level, const ScaledRenderer& renderer) {
  if (*noPictureReason(level) == '\0') renderer.prepare(level.grid);
}

int galleryCellPixels() {
  // With a remainder the division would round down, and a picture would be narrower than
  // GalleryPictureSize.
  static_assert(GalleryPictureSize % grid::Columns == 0, "a whole number of pixels a cell");
  return GalleryPictureSize / static_cast<int>(grid::Columns);
}

}  // namespace gridtool::gallery
