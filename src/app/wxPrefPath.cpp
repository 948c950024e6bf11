#include "app/wxPrefPath.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

// The folder rule of SDL 2's SDL_GetPrefPath on Linux, which the editor used to call, with the
// same results and error texts: "$XDG_DATA_HOME/org/app/", or "$HOME/.local/share/org/app/"
// without XDG_DATA_HOME (no "org/" for an empty organisation, no doubled separator after a base
// ending with one); every folder of the chain made in turn with mode 0700, an existing one
// taken as it is. The environment is read at every call. Linking SDL for this alone loaded it
// and its twenty libraries (sound, Wayland, DRM...) at every start, several percent of the time
// the editor takes to show its window.
std::optional<std::string> findPrefFolder(const std::string& organization,
                                          const std::string& application, std::string& error) {
  const char* base = std::getenv("XDG_DATA_HOME");
  std::string separator = "/";
  if (base == nullptr) {
    base = std::getenv("HOME");
    if (base == nullptr) {
      error = "neither XDG_DATA_HOME nor HOME environment is set";
      return std::nullopt;
    }
    separator = "/.local/share/";
  }
  std::string folder = base;
  if (!folder.empty() && folder.back() == '/') separator.erase(0, 1);
  folder += separator;
  if (!organization.empty()) folder += organization + "/";
  folder += application + "/";

  // From the second character on, so that an absolute path does not try "/" itself; the last
  // step is the whole text, trailing separator included.
  for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string part = end == std::string::npos ? folder : folder.substr(0, end);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      const int reason = errno;
      error = "Couldn't create directory '" + part + "': '" + std::strerror(reason) + "'";
      return std::nullopt;
    }
    if (end == std::string::npos) return folder;
  }
}

}  // namespace

wxPrefPathFinder::wxPrefPathFinder(const wxString& organization, const wxString& application) {
  initialize(organization, application);
}

wxPrefPathFinder::wxPrefPathFinder(const wxString& organization, const wxString& application,
                                   std::uint32_t squareSize) {
  initialize(organization, application + " sqr" + wxString::Format("%u", squareSize));
}

void wxPrefPathFinder::initialize(const wxString& organization, const wxString& application) {
  // Folder names go to the file system as UTF-8; a name that cannot be converted is taken as "".
  const wxScopedCharBuffer applicationText = application.utf8_str();
  const wxScopedCharBuffer organizationText = organization.utf8_str();
  std::string reason;
  const std::optional<std::string> folder =
      findPrefFolder(organizationText.data() ? organizationText.data() : "",
                     applicationText.data() ? applicationText.data() : "", reason);
  if (folder) {
    prefPath = wxString::FromUTF8(*folder);
    prefFsPath = std::filesystem::u8path(*folder);
    found = true;
    statusText = "Everything went fine.";
    return;
  }
  found = false;
  statusText = wxString::FromUTF8(reason);
}
