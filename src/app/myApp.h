#ifndef QUELLON_APP_MYAPP_H
#define QUELLON_APP_MYAPP_H

#include <wx/app.h>

class MyApp : public wxApp {
 public:
  // Finds the per-user data folder, opens the error log file there and shows the main frame;
  // on a failure writes one line to standard output and returns false.
  bool OnInit() override;
};

#endif
