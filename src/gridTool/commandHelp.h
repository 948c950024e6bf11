/*
 * Holds the closing paragraphs of --help as fixed text, the shared ones written once and joined
 * into the footers that need them. A blank line separates paragraphs, and the pieces of one
 * sentence must carry their own spaces, since joining adds none. The shared texts are constants,
 * ready before any footer copies them; the footers are strings built at program start, so the
 * static initialisation of another source file cannot count on them. A change to what a command
 * does or returns has to be made here by hand.
 */
#ifndef QUELLON_GRIDTOOL_COMMANDHELP_H
#define QUELLON_GRIDTOOL_COMMANDHELP_H

// The paragraphs of quellon-grid's --help after the options: the program's and each command's.
#include <string>

namespace gridtool {

// True of every command; each command's --help ends with its own "Exit status:" paragraph,
// whose statuses are ';'-separated, each clause beginning with its number.
inline constexpr const char* ExitStatusText =
    "Exit status: 0 success, as each command's --help says; 1 the command found what it looks "
    "for: errors in a level, levels that differ, a file not in the saved form, an input convert "
    "refuses (show, bricks, thumbnail and tiled-setup never end with 1); 2 the command could not "
    "do its job: a usage error, an input it cannot open, an output that cannot be written, no "
    "runtime tree.";

// Ends without a space, so a footer that goes on in the same paragraph starts its next piece with
// one. It promises that '-' is read, so it suits only commands that accept standard input.
inline constexpr const char* LevelPathsText =
    "A folder means every *.grid file below it, in sorted order, symbolic links below it not "
    "followed; '-' reads standard input, named <stdin> in messages.";

// A middle paragraph of DiffFooter, which adds the blank line after it. The colours named here
// must match those the picture is drawn with.
inline constexpr const char* PictureColoursText =
    "diff's picture (-o) is NEW drawn as render draws it, with a frame inside the cells of each "
    "entry that differs: bluish green when added, vermilion (orange-red) when removed, yellow "
    "when changed. A removed brick is drawn faded where it was.";

// After each command's options: what it does beyond them, then its "Exit status:" paragraph.
inline const std::string CheckFooter =
    std::string(LevelPathsText) +
    " A closing line on standard error counts the errors and warnings, and the files "
    "with a brick the brick art cannot draw, unless --quiet. --max-problems N (default 50, 0 "
    "for all) limits the problems printed per level, a problem of the whole file always among "
    "them.\n\n"
    "Exit status: 0 no level has an error (nor a warning, with --strict); 1 a level "
    "has one, a file that cannot be opened being such an error; 2 a folder that "
    "cannot be listed, a brick image a level the editor opens needs that cannot be drawn, "
    "standard output that cannot be written, a usage error or no runtime tree.";

// Status 1 does not tell whether there is a picture: a level with errors is normally drawn and
// still ends with 1. A level that cannot be opened is 2 here, where check counts it as an error
// and ends with 1.
inline const std::string RenderFooter =
    "A level with errors is drawn as the editor draws it, white discs for unknown bricks; a "
    "level the editor cannot open, or one larger than the tool reads, gets no picture. The "
    "errors go to standard error as check prints them.\n\n"
    "Exit status: 0 the level has no error and its picture was written; 1 the level has errors "
    "(drawn, unless the editor cannot open it or the tool did not read it all); 2 the level "
    "cannot be opened, a brick image it needs cannot be drawn, the picture cannot be written, "
    "a usage error or no runtime tree.";

// Warnings affect neither the output nor the status here. The explicit std::string is needed
// because two character pointers cannot be added; the literals after it are joined by the
// compiler.
inline const std::string InfoFooter =
    std::string(LevelPathsText) +
    " The errors of a level go to standard error as check prints them (its "
    "warnings are left to check); a level the editor cannot open, or one larger "
    "than the tool reads, is not described.\n\n"
    "Exit status: 0 every level was described, warnings or not; 1 a level has "
    "errors; 2 a level cannot be opened, a folder cannot be listed, standard output "
    "cannot be written, a usage error or no runtime tree.";

// Status 1 has two meanings: a file refused for its content, or, with --check or --diff, a file
// that merely is not in the saved form. A file that cannot be opened or rewritten is 2.
inline const std::string FmtFooter =
    std::string(LevelPathsText) +
    " A file with errors, or with text after a line's fourth number (which the editor ignores), "
    "is never rewritten: its problems go to standard error, then one line with the reason and "
    "what to do (\"FILE: error: has errors: not rewritten; run quellon-grid check FILE and fix "
    "them first\"); line ends that are CR only are named, with a command that converts them. "
    "--diff prints what would change as diff -u does, 3 lines of context, the file's name on "
    "both header lines (patch -p0 applies it); a file longer than 16384 bytes is named on "
    "standard error as too long to show.\n\n"
    "Exit status: 0 every file is (now) in the form the editor saves; 1 a file was not rewritten "
    "for its errors or for text the editor ignores, or, with --check or --diff, a file is not in "
    "that form; 2 a file cannot be opened or rewritten, a folder cannot be listed, a usage error "
    "or no runtime tree.";

// Entries are matched by the cell they start at. A two-cell brick at columns 3 and 4 replaced by a
// one-cell brick at column 3 is one change covering both cells; with the new brick at column 4
// instead, it is one entry removed at 3 and one added at 4.
inline const std::string DiffFooter =
    std::string(
        "Each level is taken as its bricks in row-major order, a two-cell brick being one "
        "entry at its left half's cell. An entry at a cell only NEW has is added, one only OLD "
        "has removed, one both have but not the same brick changed. A changed entry covers "
        "the cells of its bricks in both levels, so a two-cell brick replaced by a one-cell "
        "brick is one change. When the levels differ, a '--- OLD' and a '+++ NEW' line name "
        "them, then one line per entry, row by row: 'row R, column C: added NAME', '... "
        "removed NAME' or '... changed OLD-NAME -> NEW-NAME'; identical levels print "
        "nothing.\n\n") +
    PictureColoursText + "\n\n" +
    "Exit status: 0 the levels are the same; 1 they differ; 2 a level that cannot be read or "
    "has errors (reported as check reports them, on standard error), a brick image the "
    "picture needs that cannot be drawn, a picture that cannot be written, a usage error or "
    "no runtime tree.";

// Git gives up on a diff when its textconv command fails, so a level with unreadable lines must
// still end with 0. There is no status 1, as ExitStatusText says too.
inline const std::string ShowFooter =
    std::string(
        "A two-cell brick is one line, at its left half's cell; an empty level prints "
        "nothing. A line the editor cannot read is shown as 'line N: cannot be read: \"...\"' "
        "after the bricks, so that git can diff any level. With '*.grid diff=quellon' in "
        ".gitattributes and 'git config diff.quellon.textconv \"quellon-grid show\"', git "
        "diff and git log -p name the bricks that changed. It needs no runtime tree.\n\n") +
    "Exit status: 0 the level was shown, problems or not; 2 a file that cannot be opened, "
    "standard output that cannot be written or a usage error.";

// For example, a two-cell brick listed with sub-category 4 has its left half in 4 and its right
// half in 5.
inline const std::string BricksFooter =
    std::string(
        "A two-cell brick takes its sub-category (left half) and the next "
        "one (right half). It needs no runtime tree.\n\n") +
    "Exit status: 0 the bricks were listed; 2 standard output cannot be written or "
    "a usage error.";

// The %s, %i and %o are literal text, the thumbnailer entry's size, input and output, so this
// string must not be used as a printf format.
inline const std::string ThumbnailFooter =
    std::string(
        "For file managers: /usr/share/thumbnailers/quellon-grid.thumbnailer runs "
        "'quellon-grid thumbnail -s %s %i %o'. A level with problems gets a picture "
        "of what can be read.\n\n") +
    "Exit status: 0 the picture was written, problems in the level or not; 2 the level cannot "
    "be opened, a brick image it needs cannot be drawn, the picture cannot be written, a "
    "usage error or no runtime tree.";

// Words its paths itself instead of using LevelPathsText, because '-' is refused here. The limit
// differs from check's as well: 0 means all there, but at most 1000 here, and so does 5000. A
// level file that cannot be opened gives 1, while a folder that cannot be listed gives 2 even
// though the page is written, so status 2 does not prove that there is no page.
inline const std::string GalleryFooter =
    "Each PATH is a level file or a folder, as check takes them: a folder means every *.grid "
    "file below it, in sorted order, symbolic links below it not followed; '-' is refused, as "
    "the page reads each level twice. The page embeds each picture at the size it shows it (320 "
    "x 240 pixels) and needs no network: it opens from a file. Levels with errors are framed and "
    "marked; a level the editor cannot open, or one larger than the tool reads, gets no "
    "picture, as with render, the page saying why; a contents list of more than 8 levels is "
    "folded. --only-problems shows only the "
    "levels with errors or warnings; the summary still counts them all. Once the page is "
    "written, a closing line on standard error counts the errors and warnings as check's does, "
    "after check's folder warnings and the problems of each level file that cannot be opened. "
    "--max-problems N limits the problems listed per level, which are never more than 1000 (0 "
    "included); the others are counted on one line.\n\n"
    "Exit status: 0 the page was written and no level has errors; 1 the page was written and a "
    "level has errors (a level file that cannot be opened is one); 2 a folder cannot be read or "
    "a folder below it cannot be listed (the page is written all the same), a brick image a "
    "picture needs cannot be drawn, the page cannot be written, a usage error ('-' among the "
    "paths is one) or no runtime tree.";

}  // namespace gridtool

#endif
