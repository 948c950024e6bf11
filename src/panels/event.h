#ifndef QUELLON_PANELS_EVENT_H
#define QUELLON_PANELS_EVENT_H

#include <wx/mousestate.h>
#include <wx/utils.h>

// The latest snapshot of the real pointer: position in screen coordinates and button flags.
class InterfaceEvents {
 public:
  InterfaceEvents();
  void updateMouseEvents();

  wxMouseState mouseState;
};

#endif
