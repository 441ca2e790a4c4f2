/*
 * Builds both configuration texts from one macro by joining adjacent string literals, so their
 * common lines cannot drift apart.
 */
#include "builtin_config.h"

// The report text is the first eleven lines of the normal one.
#define KA_CONFIG_HEAD           \
  "+[base]\n"                    \
  "Name = \"game\"\n"            \
  "[base.memory]\n"              \
  "MemBreak    = 0\n"            \
  "LeakBreak   = false\n"        \
  "DumpMemLeak = false\n"        \
  "[base.log]\n"                 \
  "Console = false\n"            \
  "File = false\n"               \
  "[base.engine]\n"              \
  "Net = \"local,KA_NetDeviceStd\"\n"

// The Script line directly follows the macro's last line and so still belongs to [base.engine].
const char kNormalConfig[] = KA_CONFIG_HEAD
    "Script = \"local,KaScriptMgr\"\n"
    "[script]\n"
    "language = \"lua\"\n"
    "log = \"true\"\n";

const char kReportConfig[] = KA_CONFIG_HEAD;

#undef KA_CONFIG_HEAD
