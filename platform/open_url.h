// Opening a web address in the user's browser, for a server that sends the player to a page.
//
// Contract:
//  - Only http and https addresses are opened, and only when they hold no blank and no control
//    character: an address is outside input and must not become a local file, a program or an
//    option of the opener.
//  - The address goes to the desktop's opener (xdg-open) as its one argument, without a shell;
//    the call does not wait for the browser.
#pragma once

namespace platform {

// True when url is an address OpenUrl would open.
bool IsOpenableUrl(const char* url);
// Opens url in the user's browser; false when it is refused or the opener cannot be started.
bool OpenUrl(const char* url);

}  // namespace platform
