# Values the engine leaves to the build: pack kind tags, storage keys, frame key divisors
# and peer proof values. Each is a cache variable so a build may override it; they reach
# the code through the generated header ka_settings.h only.
set(KA_PACK_TAG_0 "cb6339a1c4b16aed15c7b085b623ec1e8a2" CACHE STRING "Pack kind tag 0")
set(KA_PACK_TAG_1 "071ed413def5d1c2be389132c76fd026051" CACHE STRING "Pack kind tag 1")
set(KA_PACK_TAG_2 "3ca223b3e296a00be8cd8763645e183ba17" CACHE STRING "Pack kind tag 2")
set(KA_PACK_TAG_3 "4319628031248aa69ee35c92a6eaffd400d" CACHE STRING "Pack kind tag 3")
set(KA_TEA_KEY_4 "0x23E5C901, 0x87397F89, 0x9BD41594, 0xC402662E" CACHE STRING "Storage method 4 key")
set(KA_TEA_KEY_5 "0xC9A85274, 0xC4516ADE, 0xA2AA147A, 0xE7301558" CACHE STRING "Storage method 5 key")
set(KA_TEA_KEY_6 "0xC84C794B, 0xD4BD7A8C, 0xDA28E9B6, 0x1686F3D6" CACHE STRING "Storage method 6 key")
set(KA_TEA_KEY_7 "0x93222732, 0xC6E368B4, 0x150D855F, 0x858E6A80" CACHE STRING "Storage method 7 key")
set(KA_FRAME_KEY_DIVISOR_1 37 CACHE STRING "First frame key divisor")
set(KA_FRAME_KEY_DIVISOR_2 2 CACHE STRING "Second frame key divisor")
set(KA_PEER_PROOF_1 0xD6E485AB CACHE STRING "First peer proof value")
set(KA_PEER_PROOF_2 0x53BEB6F1 CACHE STRING "Second peer proof value")
set(KA_PEER_PROOF_3 0xE3C7AF40 CACHE STRING "Third peer proof value")
set(KA_NET_LISTEN_BACKLOG 128 CACHE STRING "Connections a listening socket keeps waiting")
configure_file(${CMAKE_CURRENT_LIST_DIR}/ka_settings.h.in ${CMAKE_BINARY_DIR}/generated/ka_settings.h @ONLY)
