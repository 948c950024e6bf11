/*
 * Plain concatenation: a finder that never succeeded yields the bare file name.
 */
#include "app/pathsFunctions.h"

namespace pathStr {

wxString getPrefPath(const wxPrefPathFinder& finder, const wxString& fileName) {
  return finder.getPath() + fileName;
}

}  // namespace pathStr
