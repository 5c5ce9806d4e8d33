// The client's notification hook: a warning text that the toolkit passes to
// a routine the client registered, before it throws on some failures.
#pragma once

#include "xmp/XMP_Const.h"

using XMP_NotifyProc = void (*)(void* refCon, XMP_StringPtr message);

// Supplied by the client library; calls the client routine in the client's
// own convention.
using XMP_NotifyGlueProc = void (*)(XMP_NotifyProc clientProc, void* refCon, XMP_StringPtr message);

// Stores the three values only when no client routine is registered yet.
// A null client routine throws id 4.
void RegisterNotify(XMP_NotifyGlueProc glue, XMP_NotifyProc clientProc, void* refCon);

// Clears the registration when clientProc is null or is the registered one.
void UnregisterNotify(XMP_NotifyProc clientProc);

// Calls the glue with the registered routine, if any.
void SendNotification(XMP_StringPtr message);
