// Report mode: the launcher started with "-rp:" uploads one file to a report server and ends,
// without a window and without the script engine.
#pragma once
#include "report_request.h"

// Starts the base with the report configuration (the network engine only), uploads the file the
// request names with SendReportFile and releases the base again. Nothing is shown and nothing is
// answered: a failure leaves at most its line in the trace file. When the base cannot start, it
// returns at once. tail is the command-line tail, for the trace.
void RunReportMode(const char* tail, const ReportRequest& request);
