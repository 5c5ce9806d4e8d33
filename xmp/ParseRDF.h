// Turning the XML tree of a parsed packet into an XMP data tree: the RDF form
// and the grouped form.
#pragma once

#include "xmp/XMLParserAdapter.h"
#include "xmp/XMPCore_Impl.h"
#include "xmp/XMP_Const.h"

// Fills the tree root from an rdf:RDF element. The options are not used.
void ParseRDF(XMP_Node* xmpTree, const XML_Node& rdfNode, XMP_OptionBits options);

// Fills the tree root from a pxmp:XMP_Packet element. The options are not used.
void ReadGroupedPacket(XMP_Node* xmpTree, const XML_Node& packetNode, XMP_OptionBits options);
