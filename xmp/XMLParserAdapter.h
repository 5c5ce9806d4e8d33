// The XML parser adapter that an XMP object owns while a packet is fed to it
// in several buffers.
#pragma once

class XMLParserAdapter {
 public:
  XMLParserAdapter() = default;
  virtual ~XMLParserAdapter() = default;
  XMLParserAdapter(const XMLParserAdapter&) = delete;
  XMLParserAdapter& operator=(const XMLParserAdapter&) = delete;
};
