// The light XML tree that a packet is parsed into, and the adapter that an
// XMP object owns while a packet is fed to it in several buffers.
#pragma once

#include <cstddef>
#include <string>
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
// Owned node pointers, in document order.
using XML_NodeVector = std::vector<XML_Node*>;

class XML_Node {
 public:
  XML_Node(XML_Node* parentNode, const std::string& nodeName, XMP_Uns8 nodeKind)
      : kind(nodeKind), name(nodeName), parent(parentNode) {}
  // Deletes the whole subtree (nodes of an XML_NodeArena are only
  // destroyed; their arena frees the memory).
  virtual ~XML_Node();

  XML_Node(const XML_Node&) = delete;
  XML_Node& operator=(const XML_Node&) = delete;

  // Character data of nothing but spaces, tabs and line ends (or none).
  bool IsWhitespaceNode() const;

  XMP_Uns8 kind;
  std::string nsURI;  // elements and attributes in a namespace only
  std::string name;   // registry prefix and local name; the target of a PI
  std::string value;  // attribute value, text, PI data
  XML_Node* parent;   // not owned; null for the root
  XML_NodeVector attributes;
  XML_NodeVector children;
  bool inArena = false;  // memory of an XML_NodeArena, not of new
};

// Memory for the nodes of one parse, taken in slabs and freed at once: a
// packet has tens of thousands of nodes, and allocating and freeing each
// on the heap costs more than building it.
class XML_NodeArena {
 public:
  XML_NodeArena() = default;
  ~XML_NodeArena();
  XML_NodeArena(const XML_NodeArena&) = delete;
  XML_NodeArena& operator=(const XML_NodeArena&) = delete;

  // A new node appended to `list`; it is destroyed with the tree it is in.
  XML_Node* AppendNode(XML_NodeVector* list, XML_Node* parentNode, const char* nodeName,
                       XMP_Uns8 nodeKind);

 private:
  // Slabs double from the first size to the largest: small documents take
  // little, large ones few slabs.
  static constexpr size_t kFirstSlabNodes = 32;
  static constexpr size_t kLargestSlabNodes = 4096;
  std::vector<XML_Node*> slabs;  // raw storage
  size_t slabNodes = 0;          // nodes the last slab holds
  size_t usedInSlab = 0;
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
  XMLParserAdapter() : xmlTree(nullptr, "", kRootNode) {}
  virtual ~XMLParserAdapter() = default;
  XMLParserAdapter(const XMLParserAdapter&) = delete;
  XMLParserAdapter& operator=(const XMLParserAdapter&) = delete;

  // Feeds one piece of input; last ends the document. Failures throw.
  virtual void ParseBuffer(const void* buffer, size_t length, bool last) = 0;

  // Before the tree: the tree's nodes are destroyed before their memory.
  XML_NodeArena nodeArena;
  XML_Node xmlTree;
  std::vector<XML_Node*> openElements;  // not owned; the innermost last
  XML_Node* packetRoot = nullptr;       // last "rdf:RDF" or "pxmp:XMP_Packet" opened
  XMP_Uns32 packetRootCount = 0;
  XMP_OptionBits inputEncoding = kXMP_InputEncodingUnknown;
  size_t heldCount = 0;
  XMP_Uns8 heldBytes[kXMLHeldBytesSize] = {};
};
