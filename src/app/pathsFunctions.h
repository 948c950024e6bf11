#ifndef QUELLON_APP_PATHSFUNCTIONS_H
#define QUELLON_APP_PATHSFUNCTIONS_H

#include <wx/string.h>

#include "app/wxPrefPath.h"

namespace pathStr {
// The finder's folder text directly followed by the file name (the folder ends with a
// separator already).
wxString getPrefPath(const wxPrefPathFinder& finder, const wxString& fileName);
}  // namespace pathStr

#endif
