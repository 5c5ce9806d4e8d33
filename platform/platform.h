// Tintwell platform layer
// =======================
//
// The system was written against a desktop operating system's services:
// clocks and calendar time, code pages, per-user shell folders, threads,
// files, windows and drawing. This folder holds our own small stand-ins for
// those services, shaped like the operations the rest of the code expects,
// implemented here over POSIX, glibc (iconv) and the XDG folder conventions.
//
// Everything lives in namespace `platform`. Nothing outside this folder
// talks to the operating system directly, so the system's own code carries
// no conditional compilation for the host.
//
// Headers:
//   platform/clock.h     monotonic clocks, UTC and local calendar time
//   platform/codepage.h  code-page <-> UTF-16 conversion, system code page
//   platform/cpu.h       processor features (SSE2), processor count, hyper-threading
//   platform/events.h    auto- and manual-reset events, waiting for all of several
//   platform/collation.h text comparison and case mapping over UTF-16
//   platform/colorlib.h  the system colour library (absent on this host)
//   platform/colormatchers.h the colour matchers registered with it (none here)
//   platform/files.h     open files, entries, folder listing, volumes
//   platform/folders.h   per-user configuration, data and temporary folders
//   platform/heap.h      process heap, movable memory, memory totals
//   platform/numformat.h the user's decimal separator and interface language
//   platform/paths.h     path syntax: separator and root rules
//   platform/process.h   the process's settings at the program's start
//   platform/registry_store.h  the registry stand-in: keys and values in files
//   platform/registry.h  the registry's calls over it, by handle
//   platform/shell.h     standard user folders, starting programs
//   platform/syserror.h  system error codes, last error, errno mapping, messages
//   platform/sync.h      locks, semaphores, wall clock in nanoseconds
//   platform/sysinfo.h   memory status, processor figures, file time, process id
//   platform/threads.h   suspended-start threads, thread ids, thread-local slots
//   platform/topology.h  processor counts from affinity, sysfs and cgroup quota
//   platform/positional_files.h  positional reads/writes, nameless temp files
//   platform/cache_folder.h  per-user cache folder, owner-only folders
//   platform/input_probe.h  hook for a non-blocking UI-input check
#pragma once

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/collation.h"
#include "platform/colorlib.h"
#include "platform/colormatchers.h"
#include "platform/cpu.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/heap.h"
#include "platform/numformat.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "platform/sync.h"
#include "platform/syserror.h"
#include "platform/sysinfo.h"
#include "platform/threads.h"
