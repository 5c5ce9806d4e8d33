// The XML parser adapter over expat: builds an XML_Node tree whose element
// and attribute names carry the namespace registry's prefixes.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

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
  // Sets the node's namespace URI and its name with the registry's prefix.
  void SplitName(const char* fullName, XML_Node* node);
  // One copy per distinct URI in the tree's arena, zero-terminated.
  std::string_view InternURI(std::string_view uri);

  // The registry's prefix of the URI named last: neighbouring names are
  // mostly in one namespace. Emptied whenever the registry may have
  // changed (a declaration, or a new piece of input from the client).
  struct PrefixCache {
    std::string_view uri;  // interned
    std::string prefix;
    bool valid = false;
  };

  XML_ParserStruct* parser = nullptr;  // owned
  std::exception_ptr pendingFailure;
  std::string pendingText;
  bool pendingHasText = false;  // a piece arrived, maybe empty
  PrefixCache prefixCache;
  std::vector<std::string_view> internedURIs;
};
