// The calling thread's call stack as return addresses, and the function, file and line that an
// address of the program's code belongs to: what crash reports and leak reports print.
//
// Contract:
//  - The walk follows the unwind tables that exceptions use. It never follows a frame pointer it
//    cannot trust, so it reads no memory that is not proven to be a stack frame; where the tables
//    end before the stack does (code without unwind information, a damaged frame) it stops and
//    says so.
//  - Function names come from the dynamic symbol table, else from the debug information or the
//    symbol table of the module; C++ names are demangled. File and line are known only where the
//    module carries debug information.
//  - The symbol tables are read once, on the first description, and kept for the process.
//  - Safe from any thread.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// Walks the calling thread's stack. addresses[0] is the return address of the caller of
// WalkCallStack (a place in the caller's caller), after `skip` further frames are passed over;
// at most capacity addresses are stored. Answers how many were. *damaged (when given) is true
// when the walk stopped at a frame it could not unwind before it reached the outermost frame or
// the capacity.
int WalkCallStack(uintptr_t* addresses, int capacity, int skip, bool* damaged);

// True when the address lies in a module the process has loaded (the executable or a shared
// library).
bool IsInLoadedModule(uintptr_t address);

// Where a return address lies in the program; empty texts and line 0 for what is not known.
struct CodeLocation {
  std::string function;
  std::string file;
  int line = 0;
};

// Describes the call that the return address returns from (so the line is that of the call).
CodeLocation DescribeReturnAddress(uintptr_t address);

}  // namespace platform
