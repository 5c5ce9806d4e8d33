// One XMP object: a data tree of XMP_Node objects under a root node.
#pragma once

#include "xmp/XMPCore_Impl.h"
#include "xmp/XMP_Const.h"

class XMLParserAdapter;

class XMPMeta {
 public:
  XMPMeta();
  virtual ~XMPMeta();

  XMPMeta(const XMPMeta&) = delete;
  XMPMeta& operator=(const XMPMeta&) = delete;

  // A deep copy; no options are defined.
  XMPMeta* Clone(XMP_OptionBits options) const;

  // Puts the whole tree into canonical order.
  void Sort();

  // The pointer stays valid until the object changes.
  void GetObjectName(XMP_StringPtr* namePtr, XMP_StringLen* nameLen) const;
  // The name must be valid UTF-8.
  void SetObjectName(XMP_StringPtr name);

  XMP_Int32 refCount = 0;      // client references
  XMP_Uns32 writerVersion = 0;  // toolkit version of the last parsed packet
  XMP_Node tree;                // root: the object name, schema nodes as children
  XMLParserAdapter* parseAdapter = nullptr;  // owned; set while a parse is fed in pieces
};
