// Starts the toolkit once for every GUI test, with asserts turned into test failures and a
// guard that fails any modal dialog no test expected (one would hang a headless run).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/modalhook.h>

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
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  wxSetAssertHandler(failTestOnAssert);
  wxApp::SetInstance(new TestApp);
  if (!wxEntryStart(argc, argv)) return 2;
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
