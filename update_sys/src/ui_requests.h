// What code outside the window asks of the launcher's window: an error box and the end of the
// message loop. The window implements it; the script API's update and game-start functions
// reach it through SetUiRequests, so they are tested without a window.
//
// Contract:
//  - Called on the UI thread. Requests are queued and handled by the message loop in order.
#pragma once
#include <string>

class CUiRequests {
 public:
  // Box types of a request.
  static constexpr int kKeepType = -1;     // the type of the previous request
  static constexpr int kInformation = 0;   // the information icon

  virtual ~CUiRequests() = default;
  // Queues an error box with text and caption (native text) and the box type; with quitAfter the
  // message loop ends once the box is closed.
  virtual void RequestErrorBox(const std::string& text, const std::string& caption, int type, bool quitAfter) = 0;
  // Ends the message loop once the messages queued before it are handled.
  virtual void PostQuit() = 0;
};

// The window's requests (not owned); null: there is no window, and requests are dropped.
CUiRequests* GetUiRequests();
void SetUiRequests(CUiRequests* requests);
