// Starts the toolkit once for every GUI test, with asserts turned into test failures and a
// guard that fails any modal dialog no test expected (one would hang a headless run).
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/modalhook.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class TestApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

void failTestOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                      const wxString& msg) {
  ADD_FAILURE_AT(file.utf8_str(), line) << "toolkit assert in " << func.utf8_str() << ": "
                                        << cond.utf8_str() << " " << msg.utf8_str();
}

struct FailUnexpectedDialogs : wxModalDialogHook {
  int Enter(wxDialog* dialog) override {
    ADD_FAILURE() << "unexpected dialog " << dialog->GetTitle().utf8_str();
    return wxID_CANCEL;
  }
  void Exit(wxDialog*) override {}
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<char*> originalArguments(argv, argv + argc + 1);
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  wxSetAssertHandler(failTestOnAssert);
  wxApp::SetInstance(new TestApp);
  if (!wxEntryStart(argc, argv)) {
    // Xvfb now and then drops a connection made right after other clients went away; GTK then
    // cannot start. The display is at fault, not the code under test: start afresh, twice at
    // most.
    const char* const tries = std::getenv("QUELLON_GUI_START_TRIES");
    const int done = tries != nullptr ? std::atoi(tries) : 0;
    if (done < 2) {
      setenv("QUELLON_GUI_START_TRIES", std::to_string(done + 1).c_str(), 1);
      execv("/proc/self/exe", originalArguments.data());
    }
    return 2;
  }
  wxTheApp->CallOnInit();
  delete wxLog::SetActiveTarget(new wxLogStderr);
  wxInitAllImageHandlers();
  FailUnexpectedDialogs guard;
  guard.Register();
  const int rc = RUN_ALL_TESTS();
  guard.Unregister();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return rc;
}
