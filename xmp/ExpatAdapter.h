// The XML parser adapter over expat: builds an XML_Node tree whose element
// and attribute names carry the namespace registry's prefixes.
#pragma once

#include <exception>
#include <string>

#include "xmp/XMLParserAdapter.h"

struct XML_ParserStruct;

class ExpatAdapter : public XMLParserAdapter {
 public:
  ExpatAdapter();
  ~ExpatAdapter() override;

  void ParseBuffer(const void* buffer, size_t length, bool last) override;

  // Deepest element nesting accepted; deeper input fails with id 201.
  static constexpr size_t kMaxElementDepth = 512;

  // Used by the expat callbacks only.
  void StartNamespace(const char* prefix, const char* uri);
  void StartElement(const char* name, const char** attrs);
  void EndElement();
  void CharacterData(const char* text, int length);
  void ProcessingInstruction(const char* target, const char* data);
  void RefuseDoctype();
  // Keeps the first failure of a callback and stops the parser, so nothing
  // unwinds through expat; ParseBuffer throws it again.
  void StopWithFailure(std::exception_ptr failure);
  bool Failed() const { return static_cast<bool>(pendingFailure); }

 private:
  // Text gathered until the next structural event, so that neighbouring
  // pieces make one node and whitespace between elements none.
  void FlushText();

  XML_ParserStruct* parser = nullptr;  // owned
  std::exception_ptr pendingFailure;
  std::string pendingText;
  bool pendingHasText = false;  // a piece arrived, maybe empty
};
