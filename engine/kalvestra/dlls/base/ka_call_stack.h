// Call stacks for diagnostics: the rule that turns a walk of the stack into a frame list, and the
// printed form of a frame list, one line a frame with its file, line and function. The base's
// CaptureCallStack, PrintCallStack and DumpCallStack are built on these.
//
// Contract:
//  - A frame list is an array of full-width return addresses, the innermost first. It ends at a
//    0 entry or after the number of entries asked for. A first entry of kCallStackDamaged marks a
//    capture that stopped at a frame it could not walk past: the stack may be incomplete.
//  - The printed text holds whole lines only, at most kCallStackTextMax characters of them.
#pragma once
#include <cstdint>

#include "platform/call_stack.h"

namespace ka_base {

// The first entry of a frame list that stopped at a damaged frame.
constexpr uintptr_t kCallStackDamaged = 1;
// Characters a printed call stack holds at most.
constexpr int kCallStackTextMax = 2000;

// Fills frames (depth entries) from the walked return addresses: each in turn until a 0 address
// or one outside every loaded module (inModule false), which end the list. When the list ends
// before depth entries, a 0 entry follows it; when the walk was damaged, the first entry becomes
// kCallStackDamaged (and the 0 entry comes after it, so the marker is never lost).
void kaStoreCallStack(const uintptr_t* walked, int walkedCount, bool damaged, bool (*inModule)(uintptr_t),
                      uintptr_t* frames, int depth);

// What is known of a return address (the platform's DescribeReturnAddress, or a test's own).
using KaDescribeFrame = platform::CodeLocation (*)(uintptr_t address);

// Prints the frame list into text (kCallStackTextMax + 1 bytes, always terminated):
//  - "HINT: The following call stack may be incomplete.\n" first when the list is marked damaged;
//  - a frame with file and line: "    <file> (<line>): <function>\r\n", left out when its file
//    lies in the allocator's own sources ("afxmem.cpp", "dbgheap.c", "malloc.c", "new.cpp",
//    "newaop.cpp", in any letter case);
//  - a frame without: "    0x<address> (File and line number not available): <function>\r\n",
//    the address in at least 8 hexadecimal digits and never cut;
//  - an unknown function reads "(Function name unavailable)"; the marker prints as the address 1.
// The first line that does not fit any more ends the text. Answers its length.
int kaFormatCallStack(const uintptr_t* frames, int depth, KaDescribeFrame describe, char* text);

}  // namespace ka_base
