#include <dlfcn.h>
#include <wx/app.h>
#include <wx/debug.h>
#include <wx/log.h>

#include "app/myApp.h"

wxIMPLEMENT_APP_NO_MAIN(MyApp);

namespace {

// The log window, the menus and the tab label need fonts before the window can be shown, and
// Pango reads the fontconfig configuration for that in a thread of its own, which it starts when
// the thread's default font map is made; the first text measurement then waits for it. Making
// that font map here, before the toolkit starts, lets the configuration be read while the
// toolkit opens the display, instead of on the way to the window. It is the very map the toolkit
// uses later (one default map per thread), so nothing else changes. The toolkit library brings
// Pango in; without it there is nothing to do.
void startReadingFontConfiguration() {
  using DefaultFontMap = void* (*)();
  if (const auto getDefault = reinterpret_cast<DefaultFontMap>(
          dlsym(RTLD_DEFAULT, "pango_cairo_font_map_get_default"))) {
    getDefault();
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Release settings: toolkit assertions are ignored, debug and trace messages dropped.
  wxSetAssertHandler(nullptr);
  wxLog::SetLogLevel(wxLOG_Info);
  startReadingFontConfiguration();
  return wxEntry(argc, argv);
}
