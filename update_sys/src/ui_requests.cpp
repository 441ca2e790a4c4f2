/*
 * Keeps the single pointer to the window's requests, null until set.
 */
#include "ui_requests.h"

namespace {

CUiRequests* uiRequests = nullptr;

}  // namespace

CUiRequests* GetUiRequests() { return uiRequests; }

void SetUiRequests(CUiRequests* requests) { uiRequests = requests; }
