#include "report_mode.h"

#include "builtin_config.h"
#include "ka_base.h"
#include "ka_net_device.h"
#include "net_report.h"

void RunReportMode(const char* tail, const ReportRequest& request) {
  // The base makes the network device from its class name alone: the class must be registered.
  if (ka_net::g_netDeviceStdClass == nullptr) return;
  if (!ka_base::kaBaseInit(kReportConfig, nullptr, 0)) return;
  {
    CNetReport report;
    SendReportFile(report, tail, request);
  }
  ka_base::kaBaseRelease();
}
