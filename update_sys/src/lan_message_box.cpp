/*
 * Looks both keys up in the message table, then shows the box.
 */
#include "lan_message_box.h"

#include "game_res_table.h"

void ShowLanMessageBox(const char* textKey, const char* captionKey, platform::MessageIcon icon) {
  platform::ShowMessageBox(GetLanString(textKey), GetLanString(captionKey), icon);
}
