/*
 * Turns XML text into a tree of XML_Node by driving the Expat parser. ParseBuffer hands over the
 * bytes, and Expat calls back into small static functions that forward to the adapter's methods.
 * Those methods hang new nodes under the top of openElements, a stack that starts with the tree
 * root, while character data waits in pendingText until the next element, end tag, xpacket
 * instruction or end of a piece. Namespace declarations are registered as they arrive, since
 * element and attribute names are then rebuilt from the registry's prefixes. An exception in a
 * callback is stored and rethrown once Expat has returned.
 */
#include "xmp/ExpatAdapter.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "xmp/XMPMeta.h"
#include "xmp/XMPNamespaces.h"
#include "xmp/XMP_Error.h"
#include "xmp/XPath.h"

namespace {

// Both StartNamespace and SplitName replace this URI by kXMP_NS_DC. They must agree, or a name
// would be looked up under a URI that was never registered.
constexpr char kLegacyDCURI[] = "http://purl.org/dc/1.1/";

// Expat takes an int length; larger inputs go in pieces.
constexpr size_t kMaxExpatPiece = size_t(1) << 30;

ExpatAdapter* AdapterOf(void* userData) { return static_cast<ExpatAdapter*>(userData); }

// Runs one callback body. A failure must not unwind through expat's C frames:
// it is kept, the parser stopped, and ParseBuffer throws it afterwards.
template <typename Body>
void Guarded(void* userData, Body&& body) {
  ExpatAdapter* adapter = AdapterOf(userData);
  // Expat can still deliver a few callbacks after it has been told to stop; they must not go on
  // building the tree.
  if (adapter->Failed()) return;
  try {
    body(adapter);
  } catch (...) {
    adapter->StopWithFailure(std::current_exception());
  }
}

}  // namespace

void ExpatAdapter::SplitName(const char* fullName, XML_Node* node) {
  const char* at = std::strrchr(fullName, '@');
  if (at == nullptr) {
    node->name = fullName;
    // Old writers put these two unqualified on rdf:Description.
    if (node->parent != nullptr && node->parent->name == "rdf:Description" &&
        (node->name == "about" || node->name == "ID")) {
      node->nsURI = kXMP_NS_RDF;
      node->name.insert(0, "rdf:");
    }
    return;
  }

  std::string_view uri(fullName, size_t(at - fullName));
  if (uri == kLegacyDCURI) uri = kXMP_NS_DC;
  if (!prefixCache.valid || prefixCache.uri != uri) {
    // The cache is marked invalid before it is refilled, so a failed lookup cannot leave the new
    // URI paired with the old prefix.
    prefixCache.valid = false;
    prefixCache.uri = InternURI(uri);
    XMP_StringPtr prefix = nullptr;
    XMP_StringLen prefixLen = 0;
    // The interned copy ends in a zero for the registry.
    if (!XMPMeta::GetNamespacePrefix(prefixCache.uri.data(), &prefix, &prefixLen))
      XMP_Throw(kXMPError_External, "Unknown URI in Expat full name");
    prefixCache.prefix.assign(prefix, prefixLen);
    prefixCache.valid = true;
  }
  node->nsURI = prefixCache.uri;
  const size_t localLength = std::strlen(at + 1);
  node->name.reserve(prefixCache.prefix.size() + localLength);
  node->name.assign(prefixCache.prefix.data(), prefixCache.prefix.size());
  node->name.append(at + 1, localLength);
}

// Keeps one zero-terminated copy of each URI in the node arena, so nodes can refer to it after
// Expat's own buffer is gone. The returned view does not count the zero.
std::string_view ExpatAdapter::InternURI(std::string_view uri) {
  for (std::string_view known : internedURIs) {
    if (known == uri) return known;
  }
  char* copy = static_cast<char*>(nodeArena.Resource()->allocate(uri.size() + 1, 1));
  std::memcpy(copy, uri.data(), uri.size());
  copy[uri.size()] = 0;
  internedURIs.emplace_back(copy, uri.size());
  return internedURIs.back();
}

namespace {

void XMLCALL OnStartNamespace(void* userData, const XML_Char* prefix, const XML_Char* uri) {
  Guarded(userData, [&](ExpatAdapter* a) { a->StartNamespace(prefix, uri); });
}

// Nothing is undone when a declaration goes out of scope: names are resolved by URI, and the
// registration stays.
void XMLCALL OnEndNamespace(void* /*userData*/, const XML_Char* /*prefix*/) {}

void XMLCALL OnStartElement(void* userData, const XML_Char* name, const XML_Char** attrs) {
  Guarded(userData, [&](ExpatAdapter* a) { a->StartElement(name, attrs); });
}

void XMLCALL OnEndElement(void* userData, const XML_Char* /*name*/) {
  Guarded(userData, [&](ExpatAdapter* a) { a->EndElement(); });
}

void XMLCALL OnCharacterData(void* userData, const XML_Char* text, int length) {
  Guarded(userData, [&](ExpatAdapter* a) { a->CharacterData(text, length); });
}

void XMLCALL OnProcessingInstruction(void* userData, const XML_Char* target, const XML_Char* data) {
  Guarded(userData, [&](ExpatAdapter* a) { a->ProcessingInstruction(target, data); });
}

void XMLCALL OnComment(void* /*userData*/, const XML_Char* /*data*/) {}
void XMLCALL OnStartCData(void* /*userData*/) {}
void XMLCALL OnEndCData(void* /*userData*/) {}

void XMLCALL OnStartDoctype(void* userData, const XML_Char* /*name*/, const XML_Char* /*sysid*/,
                            const XML_Char* /*pubid*/, int /*hasInternalSubset*/) {
  Guarded(userData, [](ExpatAdapter* a) { a->RefuseDoctype(); });
}

}  // namespace

ExpatAdapter::ExpatAdapter() {
  // The separator given here must be the character that SplitName searches for.
  parser = XML_ParserCreateNS(nullptr, '@');
  if (parser == nullptr) XMP_Throw(kXMPError_External, "Failure creating Expat parser");

  XML_SetUserData(parser, this);
  XML_SetNamespaceDeclHandler(parser, OnStartNamespace, OnEndNamespace);
  XML_SetElementHandler(parser, OnStartElement, OnEndElement);
  XML_SetCharacterDataHandler(parser, OnCharacterData);
  XML_SetProcessingInstructionHandler(parser, OnProcessingInstruction);
  XML_SetCommentHandler(parser, OnComment);
  XML_SetCdataSectionHandler(parser, OnStartCData, OnEndCData);
  // Packets never need a DTD; without one there are no entity declarations
  // to expand. No external-entity handler is installed.
  XML_SetStartDoctypeDeclHandler(parser, OnStartDoctype);
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);

  try {
    openElements.push_back(&xmlTree);
  } catch (...) {
    // A constructor that throws gets no destructor call, so the parser has to be freed here.
    XML_ParserFree(parser);
    throw;
  }
}

ExpatAdapter::~ExpatAdapter() {
  if (parser != nullptr) XML_ParserFree(parser);
}

// Feeds one buffer to Expat and throws whatever went wrong in it. An empty buffer does nothing
// unless it is the last, which must still reach Expat so that an unfinished document is noticed.
void ExpatAdapter::ParseBuffer(const void* buffer, size_t length, bool last) {
  if (length == 0 && !last) return;

  // Expat needs at least one character to finish; a space in the input's
  // own code unit width keeps a UTF-16 document aligned.
  static const char kSpace8[] = " ";
  static const char kSpace16BE[] = {0, ' '};
  static const char kSpace16LE[] = {' ', 0};
  if (length == 0) {
    if (inputEncoding == kXMP_InputUTF16Big) {
      buffer = kSpace16BE;
      length = 2;
    } else if (inputEncoding == kXMP_InputUTF16Little) {
      buffer = kSpace16LE;
      length = 2;
    } else {
      buffer = kSpace8;
      length = 1;
    }
  }

  // The namespace table is shared and may change between calls, so the prefix is looked up afresh.
  prefixCache.valid = false;
  const char* bytes = static_cast<const char*>(buffer);
  do {
    const size_t piece = std::min(length, kMaxExpatPiece);
    // Expat is told of the end only with the final piece of the final buffer.
    const bool isFinal = last && piece == length;
    const XML_Status status = XML_Parse(parser, bytes, int(piece), isFinal ? XML_TRUE : XML_FALSE);
    if (!pendingFailure && status == XML_STATUS_OK) {
      try {
        FlushText();
      } catch (...) {
        // FlushText runs outside any callback here, so its failure is stored by hand.
        // pendingFailure is not cleared afterwards, which makes a later call throw it again.
        pendingFailure = std::current_exception();
      }
    }
    // This comes before the status check: a stopped parser also returns an error status, and the
    // generic parsing failure would hide the real cause.
    if (pendingFailure) std::rethrow_exception(pendingFailure);
    if (status != XML_STATUS_OK) XMP_Throw(kXMPError_BadXML, "XML parsing failure");
    bytes += piece;
    length -= piece;
  } while (length > 0);
}

void ExpatAdapter::StopWithFailure(std::exception_ptr failure) {
  // The first failure wins, as later ones may only follow from it. XML_FALSE makes the stop final,
  // so parsing cannot be resumed.
  if (!pendingFailure) pendingFailure = std::move(failure);
  XML_StopParser(parser, XML_FALSE);
}

void ExpatAdapter::RefuseDoctype() { XMP_Throw(kXMPError_BadXML, "XML DOCTYPE not allowed"); }

// Runs before the start of the element that carries the declaration, so the URI is known when
// SplitName asks for it. Names later take the prefix the registry holds for the URI, which need
// not be the one written in the document.
void ExpatAdapter::StartNamespace(const char* prefix, const char* uri) {
  prefixCache.valid = false;
  if (prefix == nullptr) prefix = "_dflt_";
  if (uri == nullptr || *uri == 0) return;  // an undeclaration
  if (std::strcmp(uri, kLegacyDCURI) == 0) uri = kXMP_NS_DC;
  XMP_StringPtr registered = nullptr;
  XMP_StringLen registeredLen = 0;
  XMPMeta::RegisterNamespace(uri, prefix, &registered, &registeredLen);
}

namespace {

bool IsXMLWhitespace(std::string_view text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

bool FollowsElement(const XML_Node& node) {
  return !node.children.empty() && node.children.back()->kind == kElemNode;
}

}  // namespace

// Turns the collected text into one node under the open element. In "<a><b/> </a>" the blank
// follows an element and is dropped, while in "<a> </a>" it is the value of a and is kept.
void ExpatAdapter::FlushText() {
  if (!pendingHasText) return;
  pendingHasText = false;
  XML_Node* parentNode = openElements.empty() ? &xmlTree : openElements.back();
  // Whitespace beside elements means nothing to any reader of the tree;
  // a text that may be an element's whole value stays.
  if (IsXMLWhitespace(pendingText) && FollowsElement(*parentNode)) {
    pendingText.clear();
    return;
  }
  XML_Node* node = nodeArena.AppendNode(&parentNode->children, parentNode, "", kCDataNode);
  node->value.assign(pendingText);
  pendingText.clear();
}

// Opens an element below the current one. As the stack also counts the root, up to
// kMaxElementDepth elements may be nested, and one more is refused.
void ExpatAdapter::StartElement(const char* name, const char** attrs) {
  // Text just before an element: kept unless it is whitespace.
  if (pendingHasText && IsXMLWhitespace(pendingText)) {
    pendingHasText = false;
    pendingText.clear();
  }
  FlushText();
  size_t attrCount = 0;
  while (attrs[attrCount] != nullptr) ++attrCount;
  // Expat passes attributes as a flat list of name, value, name, value, ended by a null pointer.
  if (attrCount % 2 != 0) XMP_Throw(kXMPError_External, "Expat attribute info has odd length");
  // The stack holds the root too.
  if (openElements.size() > kMaxElementDepth)
    XMP_Throw(kXMPError_BadXML, "XML elements nested too deeply");

  XML_Node* parentNode = openElements.empty() ? &xmlTree : openElements.back();
  // Linked at once: a failure below leaves it in the tree that is then
  // thrown away whole.
  openElements.reserve(openElements.size() + 1);
  XML_Node* node = nodeArena.AppendNode(&parentNode->children, parentNode, "", kElemNode);
  // The element's name must be settled before its attributes are split: SplitName checks for a
  // parent called "rdf:Description" when it meets a bare "about" or "ID".
  SplitName(name, node);

  node->attributes.reserve(attrCount / 2);
  for (size_t i = 0; i < attrCount; i += 2) {
    XML_Node* attr = nodeArena.AppendNode(&node->attributes, node, "", kAttrNode);
    SplitName(attrs[i], attr);
    attr->value = attrs[i + 1];
    // Tags are folded on the way in, "EN-us" to "en-US", so that later comparisons can be exact.
    if (attr->name == "xml:lang") {
      std::string lang(attr->value);
      FoldLangTag(&lang);
      attr->value.assign(lang);
    }
  }

  // Room was reserved above, so the push itself has nothing to allocate.
  openElements.push_back(node);

  if (node->name == "rdf:RDF" || node->name == "pxmp:XMP_Packet") {
    // The last matching element becomes packetRoot, while the count shows whether there was more
    // than one.
    ++packetRootCount;
    packetRoot = node;
  }
}

void ExpatAdapter::EndElement() {
  // Text is flushed before the pop, while the closing element is still its parent.
  FlushText();
  if (!openElements.empty()) openElements.pop_back();
}

// Expat may split one run of text over several calls, for example at line ends or entity
// references, so the parts are joined here first.
void ExpatAdapter::CharacterData(const char* text, int length) {
  pendingHasText = true;
  if (text != nullptr && length > 0) pendingText.append(text, size_t(length));
}

void ExpatAdapter::ProcessingInstruction(const char* target, const char* data) {
  if (target == nullptr || std::strcmp(target, "xpacket") != 0) return;
  // Text that came before the instruction is stored first, which keeps the children in document
  // order.
  FlushText();
  XML_Node* parentNode = openElements.empty() ? &xmlTree : openElements.back();
  XML_Node* node = nodeArena.AppendNode(&parentNode->children, parentNode, "xpacket", kPINode);
  if (data != nullptr) node->value = data;
}
