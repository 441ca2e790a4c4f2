// The XML log configuration: a file that defines log outputs (console and file outputs with their
// layouts and priority masks) and hangs them on the base's logger tree. The base reads it when its
// configuration names one ([base.log] config) and then leaves out the simple log keys.
//
// The document:
//   <log>
//     <outputdef>
//       <console name="..." color="..." layout="..." priority="..."/>
//       <file name="..." file="log/[D].txt" append="true" layout="..." priority="..."/>
//       <syslog name="..." logname="..." facility="..."/>   (accepted, creates nothing)
//     </outputdef>
//     <logger name="root" toparent="...">
//       <addoutput name="..."/>
//       <logger name="child" toparent="..."> ... </logger>
//     </logger>
//   </log>
//
// Contract:
//  - Element and attribute names are compared exactly. Errors are printed on standard output
//    (the log may not be working yet), never logged.
//  - A fatal error answers false and leaves the logger tree as it was: outputs are only attached
//    while the loggers are read, after every definition was accepted.
//  - Reading ends with the first "logger" element of the root (true); anything after it is not
//    read. Text between elements is ignored.
//  - A file output whose file cannot be opened is left out without failing; "addoutput" naming a
//    missing output prints a notice and goes on.
#pragma once

namespace ka_base {

class KaBase;

// Reads the configuration file fileName (through the base's file system) and builds its outputs
// and loggers under base's root logger. False for a null name or base, and on every fatal error.
bool ReadLogConfig(const char* fileName, KaBase* base);

}  // namespace ka_base
