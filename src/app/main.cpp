#include <wx/app.h>
#include <wx/debug.h>
#include <wx/log.h>

#include "app/myApp.h"

wxIMPLEMENT_APP_NO_MAIN(MyApp);

int main(int argc, char** argv) {
  // Release settings: toolkit assertions are ignored, debug and trace messages dropped.
  wxSetAssertHandler(nullptr);
  wxLog::SetLogLevel(wxLOG_Info);
  return wxEntry(argc, argv);
}
