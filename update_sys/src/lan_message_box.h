// The launcher's message boxes: text and caption are message keys shown through the message
// table (a key the table lacks is shown as it stands).
#pragma once
#include "platform/desktop/message_box.h"

// Shows the localized texts of textKey and captionKey with an OK button and waits until the box
// is closed.
void ShowLanMessageBox(const char* textKey, const char* captionKey, platform::MessageIcon icon);
