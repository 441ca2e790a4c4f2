/*
 * Stores the owner's two words and the switches a server keeps; the compression pair takes effect
 * only when a derived server hands it to a session.
 */
#include "ka_net_server.h"

namespace ka_net {

void KA_NetServerStd::SetUserData(uint32_t a, uint32_t b) {
  m_userData[0] = a;
  m_userData[1] = b;
}

void KA_NetServerStd::GetUserData(uint32_t* a, uint32_t* b) {
  if (a) *a = m_userData[0];
  if (b) *b = m_userData[1];
}

void KA_NetServerStd::SetEncrypt(bool on, uint32_t) { m_encrypt = on; }

void KA_NetServerStd::SetCompress(bool sendCompressed, bool acceptCompressed) {
  m_sendCompressed = sendCompressed;
  m_acceptCompressed = acceptCompressed;
}

}  // namespace ka_net
