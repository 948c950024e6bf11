// The reference for the start-up measurement: the toolkit with nothing but an empty frame of
// the editor's size, centred and shown the way the editor shows its main window.
#include <wx/app.h>
#include <wx/frame.h>

class BareFrameApp : public wxApp {
 public:
  bool OnInit() override {
    wxFrame* frame =
        new wxFrame(nullptr, wxID_ANY, "bareFrame", wxDefaultPosition, wxSize(1248, 912));
    frame->Centre(wxBOTH);
    frame->Show(true);
    return true;
  }
};

wxIMPLEMENT_APP(BareFrameApp);
