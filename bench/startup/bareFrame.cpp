// The reference for the start-up measurement: the toolkit with nothing but an empty frame of
// the editor's size, centred and shown the way the editor shows its main window, after the one
// piece of work the editor's start adds before its window: asking SDL for the per-user folder.
#include <SDL.h>
#include <wx/app.h>
#include <wx/frame.h>

class BareFrameApp : public wxApp {
 public:
  bool OnInit() override {
    char* folder = SDL_GetPrefPath("Ostrafen", "Quellon sqr48");
    if (folder == nullptr) return false;
    SDL_free(folder);
    wxFrame* frame =
        new wxFrame(nullptr, wxID_ANY, "bareFrame", wxDefaultPosition, wxSize(1248, 912));
    frame->Centre(wxBOTH);
    frame->Show(true);
    return true;
  }
};

wxIMPLEMENT_APP(BareFrameApp);
