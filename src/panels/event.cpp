/*
 * Polls the mouse at construction and on each update; the snapshot ages in between.
 */
#include "panels/event.h"

InterfaceEvents::InterfaceEvents() : mouseState(wxGetMouseState()) {}

void InterfaceEvents::updateMouseEvents() {
  mouseState = wxGetMouseState();
}
