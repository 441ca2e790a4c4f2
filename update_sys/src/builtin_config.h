// The launcher's whole configuration: two fixed texts for the base library (it reads no
// configuration file). The leading "+" marks each as configuration text rather than a file name.
#pragma once

// The normal run: no log output, the network and script engines, the Lua script language.
extern const char kNormalConfig[];
// Report mode: the normal text up to and including the network engine, without the script
// engine and its section.
extern const char kReportConfig[];
