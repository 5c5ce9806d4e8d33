// The light XML tree that a packet is parsed into, and the adapter that an
// XMP object owns while a packet is fed to it in several buffers.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "xmp/XMP_Const.h"

enum : XMP_Uns8 {
  kRootNode = 0,
  kElemNode = 1,
  kAttrNode = 2,
  kCDataNode = 3,
  kPINode = 4,
};

class XML_Node;
// Strings and node lists of the XML tree live in its parse's arena.
using XML_String = std::pmr::string;
// Node pointers in document order; the nodes belong to the arena.
using XML_NodeVector = std::pmr::vector<XML_Node*>;

// A node of the tree of one parse. Nodes, their strings and their lists
// all come from the parse's arena and go with it at once, without a
// destructor per node: a packet has tens of thousands of them.
class XML_Node {
 public:
  XML_Node(XML_Node* parentNode, std::string_view nodeName, XMP_Uns8 nodeKind,
           std::pmr::memory_resource* memory)
      : kind(nodeKind),
        name(nodeName, memory),
        value(memory),
        parent(parentNode),
        attributes(memory),
        children(memory) {}

  XML_Node(const XML_Node&) = delete;
  XML_Node& operator=(const XML_Node&) = delete;

  // Character data of nothing but spaces, tabs and line ends (or none).
  bool IsWhitespaceNode() const;

  XMP_Uns8 kind;
  // Elements and attributes in a namespace only; the text lives in the
  // arena or is static.
  std::string_view nsURI;
  XML_String name;   // registry prefix and local name; the target of a PI
  XML_String value;  // attribute value, text, PI data
  XML_Node* parent;  // not owned; null for the root
  XML_NodeVector attributes;
  XML_NodeVector children;
};

// The memory of one parse's tree, taken in growing blocks and freed at
// once when the arena goes.
class XML_NodeArena {
 public:
  XML_NodeArena() : memory(kFirstBlockBytes) {}
  XML_NodeArena(const XML_NodeArena&) = delete;
  XML_NodeArena& operator=(const XML_NodeArena&) = delete;

  std::pmr::memory_resource* Resource() { return &memory; }

  // A new node appended to `list`; it lives as long as the arena.
  XML_Node* AppendNode(XML_NodeVector* list, XML_Node* parentNode, std::string_view nodeName,
                       XMP_Uns8 nodeKind);

 private:
  static constexpr size_t kFirstBlockBytes = 16 * 1024;
  std::pmr::monotonic_buffer_resource memory;
};

// The byte order and width of the input, once detected.
inline constexpr XMP_OptionBits kXMP_InputEncodingUnknown = 0xFFFFFFFF;
inline constexpr XMP_OptionBits kXMP_InputUTF8 = 0;
inline constexpr XMP_OptionBits kXMP_InputUTF16Big = 2;
inline constexpr XMP_OptionBits kXMP_InputUTF16Little = 3;
inline constexpr XMP_OptionBits kXMP_InputUTF32Big = 4;
inline constexpr XMP_OptionBits kXMP_InputUTF32Little = 5;
// Bytes held back between two buffers of one parse.
inline constexpr size_t kXMLHeldBytesSize = 16;

class XMLParserAdapter {
 public:
  XMLParserAdapter() : xmlTree(nullptr, "", kRootNode, nodeArena.Resource()) {}
  virtual ~XMLParserAdapter() = default;
  XMLParserAdapter(const XMLParserAdapter&) = delete;
  XMLParserAdapter& operator=(const XMLParserAdapter&) = delete;

  // Feeds one piece of input; last ends the document. Failures throw.
  virtual void ParseBuffer(const void* buffer, size_t length, bool last) = 0;

  // Before the tree, whose lists live in it.
  XML_NodeArena nodeArena;
  XML_Node xmlTree;
  std::vector<XML_Node*> openElements;  // not owned; the innermost last
  XML_Node* packetRoot = nullptr;       // last "rdf:RDF" or "pxmp:XMP_Packet" opened
  XMP_Uns32 packetRootCount = 0;
  XMP_OptionBits inputEncoding = kXMP_InputEncodingUnknown;
  size_t heldCount = 0;
  XMP_Uns8 heldBytes[kXMLHeldBytesSize] = {};
};
