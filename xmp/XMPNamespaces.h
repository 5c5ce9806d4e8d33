// Namespace URIs known to the toolkit. Every client (the DNG layer, the
// recipe files) names namespaces through these constants, so parsed and
// written packets always meet the same URIs.
#pragma once

// Gives clients the namespace URIs as compile-time character arrays, grouped by the body whose
// namespace it is. The toolkit's own URIs are joined from this host macro and a path; a macro is
// needed because only adjacent string literals merge, which a constexpr variable could not do. The
// other groups spell out the whole URI. XML compares namespace names character by character, so a
// change to the host or to a path would put the properties of existing packets into a different
// namespace.
#define TW_XMP_NS_HOST "http://ns.tintwell.org"

// W3C
inline constexpr char kXMP_NS_XML[] = "http://www.w3.org/XML/1998/namespace";
// The final '#' belongs to the name: RDF forms a full property URI by appending the local name
// directly to it.
inline constexpr char kXMP_NS_RDF[] = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// Dublin Core
inline constexpr char kXMP_NS_DC[] = "http://purl.org/dc/elements/1.1/";

// The toolkit's own namespaces
inline constexpr char kXMP_NS_XMP[] = TW_XMP_NS_HOST "/xap/1.0/";
inline constexpr char kXMP_NS_PDF[] = TW_XMP_NS_HOST "/pdf/1.3/";
inline constexpr char kXMP_NS_Graviel[] = TW_XMP_NS_HOST "/graviel/1.0/";
inline constexpr char kXMP_NS_Album[] = TW_XMP_NS_HOST "/album/1.0/";
inline constexpr char kXMP_NS_EXIF[] = TW_XMP_NS_HOST "/exif/1.0/";
// This text begins with the whole of kXMP_NS_EXIF, yet names a separate namespace, so URIs must be
// compared in full and never by prefix.
inline constexpr char kXMP_NS_EXIF_Aux[] = TW_XMP_NS_HOST "/exif/1.0/aux/";
inline constexpr char kXMP_NS_TIFF[] = TW_XMP_NS_HOST "/tiff/1.0/";
inline constexpr char kXMP_NS_PNG[] = TW_XMP_NS_HOST "/png/1.0/";
inline constexpr char kXMP_NS_JPEG[] = TW_XMP_NS_HOST "/jpeg/1.0/";
inline constexpr char kXMP_NS_JP2K[] = TW_XMP_NS_HOST "/jp2k/1.0/";
inline constexpr char kXMP_NS_FennickSettings[] = TW_XMP_NS_HOST "/fennick-settings/1.0/";
inline constexpr char kXMP_NS_ASF[] = TW_XMP_NS_HOST "/asf/1.0/";
inline constexpr char kXMP_NS_WAV[] = TW_XMP_NS_HOST "/xmp/wav/1.0/";
// The path does not follow the constant's name, and its capital letter counts. Packets carry the
// path, so renaming the constant is harmless while editing the text is not.
inline constexpr char kXMP_NS_StockPhoto[] = TW_XMP_NS_HOST "/Vellacot/1.0/";
inline constexpr char kXMP_NS_PlainXMP[] = TW_XMP_NS_HOST "/plain-xmp/1.0/";
inline constexpr char kXMP_NS_Transient[] = TW_XMP_NS_HOST "/xmp/transient/1.0/";
inline constexpr char kXMP_NS_XMP_Rights[] = TW_XMP_NS_HOST "/xap/1.0/rights/";
inline constexpr char kXMP_NS_XMP_MM[] = TW_XMP_NS_HOST "/xap/1.0/mm/";
inline constexpr char kXMP_NS_XMP_BJ[] = TW_XMP_NS_HOST "/xap/1.0/bj/";
inline constexpr char kXMP_NS_XMP_Note[] = TW_XMP_NS_HOST "/xmp/note/";
inline constexpr char kXMP_NS_DM[] = TW_XMP_NS_HOST "/xmp/1.0/DynamicMedia/";
inline constexpr char kXMP_NS_XMP_Text[] = TW_XMP_NS_HOST "/xap/1.0/t/";
inline constexpr char kXMP_NS_XMP_PagedFile[] = TW_XMP_NS_HOST "/xap/1.0/t/pg/";
inline constexpr char kXMP_NS_XMP_Graphics[] = TW_XMP_NS_HOST "/xap/1.0/g/";
inline constexpr char kXMP_NS_XMP_Image[] = TW_XMP_NS_HOST "/xap/1.0/g/img/";
// From here through ManifestItem the URIs end in '#' instead of '/'. The last character is part of
// the namespace name and cannot be swapped.
inline constexpr char kXMP_NS_XMP_Font[] = TW_XMP_NS_HOST "/xap/1.0/sType/Font#";
inline constexpr char kXMP_NS_XMP_Dimensions[] = TW_XMP_NS_HOST "/xap/1.0/sType/Dimensions#";
inline constexpr char kXMP_NS_XMP_ResourceEvent[] = TW_XMP_NS_HOST "/xap/1.0/sType/ResourceEvent#";
inline constexpr char kXMP_NS_XMP_ResourceRef[] = TW_XMP_NS_HOST "/xap/1.0/sType/ResourceRef#";
inline constexpr char kXMP_NS_XMP_ST_Version[] = TW_XMP_NS_HOST "/xap/1.0/sType/Version#";
inline constexpr char kXMP_NS_XMP_ST_Job[] = TW_XMP_NS_HOST "/xap/1.0/sType/Job#";
inline constexpr char kXMP_NS_XMP_ManifestItem[] = TW_XMP_NS_HOST "/xap/1.0/sType/ManifestItem#";
inline constexpr char kXMP_NS_XMP_IdentifierQual[] = TW_XMP_NS_HOST "/xmp/Identifier/qual/1.0/";
inline constexpr char kXMP_NS_PDFX[] = TW_XMP_NS_HOST "/pdfx/1.3/";
inline constexpr char kXMP_NS_iX[] = TW_XMP_NS_HOST "/iX/1.0/";

// IPTC
inline constexpr char kXMP_NS_IPTCCore[] = "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/";

// PDF/A (AIIM) and PDF/X (NPES)
inline constexpr char kXMP_NS_PDFA_Schema[] = "http://www.aiim.org/pdfa/ns/schema#";
inline constexpr char kXMP_NS_PDFA_Property[] = "http://www.aiim.org/pdfa/ns/property#";
inline constexpr char kXMP_NS_PDFA_Type[] = "http://www.aiim.org/pdfa/ns/type#";
inline constexpr char kXMP_NS_PDFA_Field[] = "http://www.aiim.org/pdfa/ns/field#";
// Unlike the four PDF/A URIs above, this one and the extension schema end in '/'.
inline constexpr char kXMP_NS_PDFA_ID[] = "http://www.aiim.org/pdfa/ns/id/";
inline constexpr char kXMP_NS_PDFA_Extension[] = "http://www.aiim.org/pdfa/ns/extension/";
// Not interchangeable with kXMP_NS_PDFX, which lies under the toolkit's own host.
inline constexpr char kXMP_NS_PDFX_ID[] = "http://www.npes.org/pdfx/ns/id/";

// The packet wrapper element x:xmpmeta
inline constexpr char kXMP_NS_Meta[] = "nelvo:ns:meta/";
