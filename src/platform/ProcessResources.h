#pragma once

#include <sys/types.h>

#include <cstddef>

namespace trawler {

// The most descriptors this process may ever have open (the hard limit on
// open files); 0 when there is no limit or it cannot be read.
size_t DescriptorHardLimit();

// Grows this process's table of descriptors to hold count of them at once
// (within the soft limit). The kernel grows the table by doubling it, and
// once several threads share it each growth waits for an RCU grace period
// (milliseconds on a busy machine) while every thread that opens a file
// waits with it: a process that will hold many open grows it up front,
// before its threads start.
void ReserveDescriptors(size_t count);

// Hands the heap's free memory back to the system. After a burst of work
// the allocator keeps what it freed for the next one; a process that then
// sits idle for hours (the keeper) gives it back instead.
void ReturnFreeMemory();

// The blocks the calling thread has read from the disk so far; -1 when that
// cannot be read.
long ThreadBlocksRead();

// Whether the process pid is stopped now (by a stop signal, or held by a
// debugger): it answers nothing until it is let go.
bool ProcessStopped(pid_t pid);

}  // namespace trawler
