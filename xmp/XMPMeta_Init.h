// Types and process-wide settings of the toolkit's start-up, version report
// and diagnostic dumps.
#pragma once

#include <string>

#include "xmp/XMP_Const.h"

struct XMP_VersionInfo {
  XMP_Uns8 majorVersion = 0;
  XMP_Uns8 minorVersion = 0;
  XMP_Uns8 microVersion = 0;
  XMP_Uns8 debugBuild = 0;
  XMP_Uns32 buildNumber = 0;
  XMP_Uns32 versionFlags = 0;
  XMP_StringPtr versionText = nullptr;
};

// The toolkit name written into every packet.
inline constexpr char kXMPCore_VersionText[] =
    "Nelvo XMP Core 4.2-c020 1.124078, Tue Sep 11 2007 23:21:40        ";

// A client's text sink for the dumps; a status other than 0 ends the dump,
// which then returns that status.
using XMP_TextOutputProc = XMP_Int32 (*)(void* refCon, XMP_StringPtr buffer,
                                         XMP_StringLen bufferSize);

// The file format code of an unknown file (four spaces).
inline constexpr XMP_Uns32 kXMP_UnknownFile = 0x20202020;

// MIME type of a file format for the document operations. An empty text
// removes the entry; the unknown format throws id 4.
void SetMIMEMapping(XMP_Uns32 format, XMP_StringPtr mimeType);
// The tool name that the document operations record.
void SetCreatorTool(XMP_StringPtr creatorTool);

// Dump helpers, also used by the other dumps of the toolkit.
// Bytes 0x20-0x7F, tab and line feed pass; any other run is written in hex
// between angle brackets: a<01 C3 A9>b.
std::string DumpClearText(const std::string& text);
// "(0x0)", or "(0x1E00 : isLangAlt isAlt isOrdered isArray)".
std::string DumpOptions(XMP_OptionBits options);
