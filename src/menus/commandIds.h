#ifndef QUELLON_MENUS_COMMANDIDS_H
#define QUELLON_MENUS_COMMANDIDS_H

// The toolkit command ids of the File menu and of the toolbar: the menus and the toolbar give
// them to their items, the frame binds its handlers to them. The brick choice commands keep
// theirs in the brick catalogue (data/brickCatalogue.h), in blocks of ten from 210 to 299, which
// these must not meet.
namespace commandids {

inline constexpr int OpenGrid = 201;
inline constexpr int SaveGridAs = 202;
inline constexpr int SaveGridToSameFile = 203;

inline constexpr int ShiftDownGrid = 400;
inline constexpr int ShiftUpGrid = 401;
inline constexpr int PreviousCategory = 410;
inline constexpr int NextCategory = 411;
inline constexpr int PreviousSubCategory = 412;
inline constexpr int NextSubCategory = 413;

}  // namespace commandids

#endif
