#include "app/wxPrefPath.h"

#include <SDL.h>

wxPrefPathFinder::wxPrefPathFinder(const wxString& organization, const wxString& application) {
  initialize(organization, application);
}

wxPrefPathFinder::wxPrefPathFinder(const wxString& organization, const wxString& application,
                                   std::uint32_t squareSize) {
  initialize(organization, application + " sqr" + wxString::Format("%u", squareSize));
}

// SDL needs no initialisation for SDL_GetPrefPath, and the editor never initialises it.
void wxPrefPathFinder::initialize(const wxString& organization, const wxString& application) {
  // SDL takes and gives UTF-8; a name that cannot be converted is passed as "".
  const wxScopedCharBuffer applicationText = application.utf8_str();
  const wxScopedCharBuffer organizationText = organization.utf8_str();
  char* folder = SDL_GetPrefPath(organizationText.data() ? organizationText.data() : "",
                                 applicationText.data() ? applicationText.data() : "");
  if (folder != nullptr) {
    prefPath = wxString::FromUTF8(folder);
    prefFsPath = std::filesystem::u8path(folder);
    found = true;
    SDL_free(folder);
    statusText = "Everything went fine.";
    return;
  }
  found = false;
  const char* reason = SDL_GetError();
  statusText = reason != nullptr ? wxString::FromUTF8(reason) : wxString();
}
