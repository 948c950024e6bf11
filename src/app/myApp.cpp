#include "app/myApp.h"

#include <wx/image.h>
#include <wx/log.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/logFile.h"
#include "app/wxPrefPath.h"
#include "data/gridGeometry.h"
#include "frame/mainFrame.h"

namespace {
const char* const Organization = "Ostrafen";
const char* const GameTitle = "Quellon";
const char* const ErrorFileName = "wxLevelEditorErrors.txt";
}  // namespace

bool MyApp::OnInit() {
  // The toolkit's own messages (an image that fails to decode, say) go to standard error:
  // the editor shows no message boxes.
  delete wxLog::SetActiveTarget(new wxLogStderr);
  wxInitAllImageHandlers();

  // The two start-up failure lines ("couldn' t" with its space included) are their fixed
  // wording, part of what the editor prints on standard output.
  const wxPrefPathFinder finder(wxString::FromUTF8(Organization), wxString::FromUTF8(GameTitle),
                                grid::CellPixels);
  if (!finder) {
    std::fputs("Error: couldn' t initialize pref path finder.\n", stdout);
    std::fflush(stdout);
    return false;
  }

  const wxScopedCharBuffer folderText = finder.getPath().utf8_str();
  const std::filesystem::path folder =
      std::filesystem::u8path(folderText.data() ? folderText.data() : "");
  LogFile logFile(folder, std::filesystem::u8path(ErrorFileName), "Error: ");
  if (!logFile) {
    std::string message = "Error: couldn't open '";
    message += ErrorFileName;
    message += "' in '";
    message += folderText.data() ? folderText.data() : "";
    message += "' path to log errors.\n";
    std::fputs(message.c_str(), stdout);
    std::fflush(stdout);
    return false;
  }

  MainFrame* frame = new MainFrame(logFile);
  frame->Centre(wxBOTH);
  frame->Show(true);
  return true;
}
