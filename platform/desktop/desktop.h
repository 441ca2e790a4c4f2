// The desktop session the launcher's windows and boxes appear on.
//
// Contract:
//  - OpenDesktop connects to the X display once (GTK 3 on its X11 back end); later calls answer
//    the first call's result. Call it on the thread that will show windows and boxes, before any.
//  - Programs that open no window (report mode, tests without a display) never call it, and then
//    nothing of GTK is started.
#pragma once

namespace platform {

// Opens the desktop; false when no display can be opened.
bool OpenDesktop();
// True once OpenDesktop has succeeded.
bool DesktopIsOpen();

}  // namespace platform
