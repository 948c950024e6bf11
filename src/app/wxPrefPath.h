#ifndef QUELLON_APP_WXPREFPATH_H
#define QUELLON_APP_WXPREFPATH_H

#include <wx/string.h>

#include <cstdint>
#include <filesystem>

// The per-user data folder that SDL gives for an organisation and an application, created on
// demand. A failure is not thrown: the boolean test is false and getError() holds SDL's text.
class wxPrefPathFinder {
 public:
  wxPrefPathFinder(const wxString& organization, const wxString& application);
  // The application name becomes `application` + " sqr" + the digits of squareSize.
  wxPrefPathFinder(const wxString& organization, const wxString& application,
                   std::uint32_t squareSize);

  void initialize(const wxString& organization, const wxString& application);

  explicit operator bool() const { return found; }
  // The folder with its trailing separator.
  const wxString& getPath() const { return prefPath; }
  const std::filesystem::path& getFsPath() const { return prefFsPath; }
  const wxString& getError() const { return statusText; }

 private:
  wxString prefPath;
  std::filesystem::path prefFsPath;
  wxString statusText;
  bool found = false;
};

#endif
