// Composing property paths from parts, and converting an array to one line
// of text and back.

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "xmp/UnicodeConversions.h"
#include "xmp/XMPMeta.h"
#include "xmp/XMPUtils.h"
#include "xmp/XMPUtils_Compose.h"
#include "xmp/XMP_Error.h"
#include "xmp/XMP_Globals.h"
#include "xmp/XPath.h"

namespace {

// ---------------------------------------------------------------------------
// Path composition

// The second step of a field or qualifier name, which must be simple.
std::string ExpandSimpleName(XMP_StringPtr nameNS, XMP_StringPtr name, XMP_StringPtr message) {
  // A simple name splits into exactly two steps. A name that is itself a path gives another count
  // and throws with the caller's message.
  XMP_ExpandedXPath expName;
  SplitXPathSteps(nameNS, name, &expName);
  if (expName.size() != 2) XMP_Throw(kXMPError_BadPath, message);
  // The step text produced by the split is returned, not the caller's spelling, so composed paths
  // carry the name in the form the splitter uses.
  return expName[kRootPropStep].step;
}

// The split path is dropped. The call matters only for the exception it may raise, which stops a
// composition before any text is built on a bad base path.
void CheckBasePath(XMP_StringPtr schemaNS, XMP_StringPtr baseName) {
  XMP_ExpandedXPath expPath;
  SplitXPathSteps(schemaNS, baseName, &expPath);
}

// The returned pointer refers to one shared string in the globals, so it holds only until the next
// path is composed. Both outputs are read from the string after the move, since the move may
// change its buffer.
void SetResult(std::string text, XMP_StringPtr* result, XMP_StringLen* resultSize) {
  std::string& out = XMPGlobals().composedPath;
  out = std::move(text);
  *result = out.c_str();
  *resultSize = out.size();
}

// ---------------------------------------------------------------------------
// Character classes of the array-text operations

enum UniCharKind {
  // Only normal and quote characters can start an item when text is split. The other kinds
  // separate items, though a single space, or a comma if allowed, may stay inside one that has
  // begun.
  UCK_normal = 0,
  UCK_space = 1,
  UCK_comma = 2,
  UCK_semicolon = 3,
  UCK_quote = 4,
  UCK_control = 5,
};

// The scanning loops advance by length. The code point is kept because quotes share one kind but
// must be told apart to find their partner.
struct ClassifiedChar {
  UniCharKind kind;
  size_t length;  // bytes
  UTF32Unit codePoint;
};

// Single code points are looked up first, then ranges; whatever matches neither is normal text.
UniCharKind KindOf(UTF32Unit cp) {
  switch (cp) {
    case 0x0020:
    case 0x3000:
    case 0x303F:
      return UCK_space;
    case 0x002C:
    case 0x055D:
    case 0x060C:
    case 0x3001:
    case 0xFE50:
    case 0xFE51:
    case 0xFF0C:
    case 0xFF64:
      return UCK_comma;
    case 0x003B:
    case 0x037E:
    case 0x061B:
    case 0xFE54:
    case 0xFF1B:
      return UCK_semicolon;
    // Square brackets count as quotes here, so an item starting with '[' is read as a quoted one.
    case 0x0022:
    case 0x005B:
    case 0x005D:
    case 0x00AB:
    case 0x00BB:
    case 0x2015:
    case 0x2039:
    case 0x203A:
      return UCK_quote;
    case 0x2028:
    case 0x2029:
      return UCK_control;
    default:
      break;
  }
  // Tab, line feed and carriage return land here and not among the spaces, so they end an unquoted
  // item and force quotes around an item that contains them.
  if (cp <= 0x001F) return UCK_control;
  if (cp >= 0x2000 && cp <= 0x200B) return UCK_space;
  if ((cp >= 0x2018 && cp <= 0x201F) || (cp >= 0x3008 && cp <= 0x300F) ||
      (cp >= 0x301D && cp <= 0x301F))
    return UCK_quote;
  return UCK_normal;
}

// The character starting at text[pos]; the text must not end at pos.
ClassifiedChar ClassifyCharacter(const std::string& text, size_t pos) {
  // The position must be at the first byte of a character. ASCII takes the short way with length
  // 1; anything else is decoded.
  const auto* bytes = reinterpret_cast<const UTF8Unit*>(text.data()) + pos;
  UTF32Unit codePoint = bytes[0];
  size_t length = 1;
  if (codePoint >= 0x80) {
    // A sequence cut short by the end of the text meets the terminator.
    UTF8Unit sequence[4] = {0, 0, 0, 0};
    std::memcpy(sequence, bytes, std::min<size_t>(4, text.size() - pos));
    ReadCodePointUTF8(sequence, 4, &codePoint, &length);
    // A length of 0 must not leave this function: the loops add it to their position and would
    // never end.
    if (length == 0) XMP_Throw(kXMPError_BadArgument, "Invalid UTF-8 data byte");
  }
  return {KindOf(codePoint), length, codePoint};
}

// Returns the partner of an opening quote, or 0 for a character that cannot open a pair, such as
// 0x005D. The straight quote and 0x2015 close themselves, and the angle quotes pair in both
// directions.
UTF32Unit GetClosingQuote(UTF32Unit openQuote) {
  switch (openQuote) {
    case 0x0022:
      return 0x0022;
    case 0x005B:
      return 0x005D;
    case 0x00AB:
      return 0x00BB;
    case 0x00BB:
      return 0x00AB;
    case 0x2015:
      return 0x2015;
    case 0x2018:
      return 0x2019;
    case 0x201A:
      return 0x201B;
    case 0x201C:
      return 0x201D;
    case 0x201E:
      return 0x201F;
    case 0x2039:
      return 0x203A;
    case 0x203A:
      return 0x2039;
    case 0x3008:
      return 0x3009;
    case 0x300A:
      return 0x300B;
    case 0x300C:
      return 0x300D;
    case 0x300E:
      return 0x300F;
    case 0x301D:
      return 0x301F;
    default:
      return 0;
  }
}

// An item opened by 0x301D may be closed by 0x301E as well as by the 0x301F that GetClosingQuote
// names.
bool IsClosingQuote(UTF32Unit cp, UTF32Unit openQuote, UTF32Unit closeQuote) {
  return cp == closeQuote || (openQuote == 0x301D && (cp == 0x301E || cp == 0x301F));
}

// QuoteItem doubles exactly the characters this accepts, and SplitItems undoes the doubling with
// the same test; the two must stay in step.
bool IsSurroundingQuote(UTF32Unit cp, UTF32Unit openQuote, UTF32Unit closeQuote) {
  return cp == openQuote || IsClosingQuote(cp, openQuote, closeQuote);
}

// Encodes as UTF-8, six bits to each trailing byte. For 0x00AB the lead byte is 0xC0 | 2 = 0xC2
// and the second is 0x80 | 0x2B = 0xAB.
void AppendCodePoint(UTF32Unit cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(char(cp));
  } else if (cp < 0x800) {
    out->push_back(char(0xC0 | (cp >> 6)));
    out->push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(char(0xE0 | (cp >> 12)));
    out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(char(0xF0 | (cp >> 18)));
    out->push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(char(0x80 | (cp & 0x3F)));
  }
}

// An item as it is written into the catenated text: quoted when it could not
// be read back as the same single item.
std::string QuoteItem(const std::string& item, UTF32Unit openQuote, UTF32Unit closeQuote,
                      bool allowCommas) {
  // ClassifyCharacter needs at least one byte, so an empty item has to leave before the first
  // call.
  if (item.empty()) return item;

  // A quote in first place would be taken for an opening quote on reading back. Further inside an
  // unquoted item it is ordinary text and needs no quoting.
  bool needQuotes = ClassifyCharacter(item, 0).kind == UCK_quote;
  bool prevSpace = false;
  for (size_t pos = 0; !needQuotes && pos < item.size();) {
    const ClassifiedChar ch = ClassifyCharacter(item, pos);
    if (ch.kind == UCK_space) {
      // Two spaces in a row end an unquoted item in SplitItems, so "a  b" needs quotes and "a b"
      // does not.
      if (prevSpace) needQuotes = true;
      prevSpace = true;
    } else {
      prevSpace = false;
      // These kinds end an unquoted item when it is read back. The comma depends on the same
      // option there, so both directions must be given the same setting.
      if (ch.kind == UCK_semicolon || ch.kind == UCK_control ||
          (ch.kind == UCK_comma && !allowCommas))
        needQuotes = true;
    }
    pos += ch.length;
  }
  if (!needQuotes) return item;

  std::string quoted;
  AppendCodePoint(openQuote, &quoted);
  for (size_t pos = 0; pos < item.size();) {
    const ClassifiedChar ch = ClassifyCharacter(item, pos);
    quoted.append(item, pos, ch.length);
    // Only the quotes of the chosen pair are doubled; other quote characters are copied once. With
    // straight quotes, say "hi"; now becomes "say ""hi""; now".
    if (ch.kind == UCK_quote && IsSurroundingQuote(ch.codePoint, openQuote, closeQuote))
      quoted.append(item, pos, ch.length);
    pos += ch.length;
  }
  AppendCodePoint(closeQuote, &quoted);
  return quoted;
}

// Used both for the current character and for the one after a space, so the two decisions cannot
// drift apart.
bool BelongsToUnquotedItem(UniCharKind kind, bool allowCommas) {
  return kind == UCK_normal || kind == UCK_quote || (kind == UCK_comma && allowCommas);
}

// Splits one line of text into item values.
std::vector<std::string> SplitItems(const std::string& text, bool allowCommas) {
  std::vector<std::string> values;
  const size_t n = text.size();
  size_t pos = 0;

  while (true) {
    ClassifiedChar ch{UCK_normal, 0, 0};
    // Skips separators up to the next item. Commas are skipped here even when allowed in items,
    // because no item has begun yet. Runs of separators, and those at the end of the text,
    // therefore produce no items.
    while (pos < n) {
      ch = ClassifyCharacter(text, pos);
      if (ch.kind == UCK_normal || ch.kind == UCK_quote) break;
      pos += ch.length;
    }
    if (pos >= n) break;

    std::string value;
    if (ch.kind != UCK_quote) {
      const size_t start = pos;
      // Collects an unquoted item. In "a b; c" the space is followed by more text and stays, the
      // semicolon ends the item, and the values are "a b" and "c".
      while (pos < n) {
        ch = ClassifyCharacter(text, pos);
        if (BelongsToUnquotedItem(ch.kind, allowCommas)) {
          pos += ch.length;
          continue;
        }
        // The length test also keeps the look-ahead below from classifying a character past the
        // end of the text.
        if (ch.kind != UCK_space || pos + ch.length >= n) break;
        // A space stays inside the item only before more of it.
        const ClassifiedChar next = ClassifyCharacter(text, pos + ch.length);
        if (!BelongsToUnquotedItem(next.kind, allowCommas)) break;
        // Steps over the space alone; the next round takes the character already seen by the
        // look-ahead.
        pos += ch.length;
      }
      value.assign(text, start, pos - start);
    } else {
      const UTF32Unit openQuote = ch.codePoint;
      const UTF32Unit closeQuote = GetClosingQuote(openQuote);
      pos += ch.length;
      while (pos < n) {
        ch = ClassifyCharacter(text, pos);
        // Between quotes, semicolons, commas, controls and foreign quote characters are plain
        // content. Only the item's own pair needs a closer look.
        if (ch.kind != UCK_quote || !IsSurroundingQuote(ch.codePoint, openQuote, closeQuote)) {
          value.append(text, pos, ch.length);
          pos += ch.length;
          continue;
        }
        ClassifiedChar next{UCK_semicolon, 0, ';'};
        if (pos + ch.length < n) next = ClassifyCharacter(text, pos + ch.length);
        // Tested before the closing quote, otherwise "a""b" would end after the a instead of
        // giving a"b.
        if (next.codePoint == ch.codePoint) {  // a doubled quote stands for one
          value.append(text, pos, ch.length);
          pos += ch.length + next.length;
          continue;
        }
        // A lone opening quote that differs from its partner is content: [a[b] gives a[b.
        if (!IsClosingQuote(ch.codePoint, openQuote, closeQuote)) {
          value.append(text, pos, ch.length);
          pos += ch.length;
          continue;
        }
        pos += ch.length;  // the closing quote ends the item
        break;
      }
    }
    // A quoted item is stored even when nothing stands between its quotes, so "" yields one empty
    // value.
    values.push_back(std::move(value));
  }
  return values;
}

}  // namespace

// ---------------------------------------------------------------------------

std::string ComposeArrayItemPathText(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                     XMP_Index itemIndex) {
  CheckBasePath(schemaNS, arrayName);
  // The last-item marker is let through by name; any other negative index throws.
  if (itemIndex < 0 && itemIndex != kXMP_ArrayLastItem)
    XMP_Throw(kXMPError_BadArgument, "Array index out of bounds");
  std::string path = arrayName;
  if (itemIndex == kXMP_ArrayLastItem) {
    // The last item is written symbolically, so the path follows the array as it grows, while a
    // number such as [3] stays fixed.
    path += "[last()]";
  } else {
    path += '[';
    path += std::to_string(itemIndex);
    path += ']';
  }
  return path;
}

std::string ComposeStructFieldPathText(XMP_StringPtr schemaNS, XMP_StringPtr structName,
                                       XMP_StringPtr fieldNS, XMP_StringPtr fieldName) {
  // The base path is checked before the field name, so if both are bad the error concerns the base
  // path.
  CheckBasePath(schemaNS, structName);
  const std::string field = ExpandSimpleName(fieldNS, fieldName, "The fieldName must be simple");
  return std::string(structName) + '/' + field;
}

std::string ComposeQualifierPathText(XMP_StringPtr schemaNS, XMP_StringPtr propName,
                                     XMP_StringPtr qualNS, XMP_StringPtr qualName) {
  CheckBasePath(schemaNS, propName);
  const std::string qual = ExpandSimpleName(qualNS, qualName, "The qualifier name must be simple");
  // The question mark after the slash is what tells a qualifier step from a struct field step.
  return std::string(propName) + "/?" + qual;
}

std::string ComposeLangSelectorText(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                    XMP_StringPtr langName) {
  CheckBasePath(schemaNS, arrayName);
  // A null language becomes an empty text. The tag is folded before it enters the selector, so the
  // path carries the folded form and not the caller's spelling.
  std::string lang = langName == nullptr ? "" : langName;
  FoldLangTag(&lang);
  return std::string(arrayName) + "[?xml:lang=\"" + lang + "\"]";
}

std::string ComposeFieldSelectorText(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                     XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                                     XMP_StringPtr fieldValue) {
  CheckBasePath(schemaNS, arrayName);
  const std::string field = ExpandSimpleName(fieldNS, fieldName, "The fieldName must be simple");
  // A quote inside the value is doubled, so the path reads back the same value.
  std::string path = std::string(arrayName) + '[' + field + "=\"";
  // A null value is treated as empty. Walking by bytes is enough, because 0x22 never occurs inside
  // a multi-byte UTF-8 sequence. The value 5" comes out as ="5"""], the last quote being the
  // closing one.
  for (const char* p = fieldValue == nullptr ? "" : fieldValue; *p != 0; ++p) {
    path += *p;
    if (*p == '"') path += '"';
  }
  path += "\"]";
  return path;
}

// ---------------------------------------------------------------------------

void XMPUtils::ComposeArrayItemPath(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                    XMP_Index itemIndex, XMP_StringPtr* fullPath,
                                    XMP_StringLen* pathSize) {
  // The text is complete before SetResult starts, so a throw leaves the previous result and both
  // output parameters as they were.
  SetResult(ComposeArrayItemPathText(schemaNS, arrayName, itemIndex), fullPath, pathSize);
}

void XMPUtils::ComposeStructFieldPath(XMP_StringPtr schemaNS, XMP_StringPtr structName,
                                      XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                                      XMP_StringPtr* fullPath, XMP_StringLen* pathSize) {
  // For the same reason structName may be the pointer returned by an earlier composition: it is
  // read in full before the shared string is replaced. This allows nested paths to be built step
  // by step.
  SetResult(ComposeStructFieldPathText(schemaNS, structName, fieldNS, fieldName), fullPath,
            pathSize);
}

void XMPUtils::ComposeQualifierPath(XMP_StringPtr schemaNS, XMP_StringPtr propName,
                                    XMP_StringPtr qualNS, XMP_StringPtr qualName,
                                    XMP_StringPtr* fullPath, XMP_StringLen* pathSize) {
  SetResult(ComposeQualifierPathText(schemaNS, propName, qualNS, qualName), fullPath, pathSize);
}

void XMPUtils::ComposeLangSelector(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                   XMP_StringPtr langName, XMP_StringPtr* fullPath,
                                   XMP_StringLen* pathSize) {
  SetResult(ComposeLangSelectorText(schemaNS, arrayName, langName), fullPath, pathSize);
}

void XMPUtils::ComposeFieldSelector(XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                    XMP_StringPtr fieldNS, XMP_StringPtr fieldName,
                                    XMP_StringPtr fieldValue, XMP_StringPtr* fullPath,
                                    XMP_StringLen* pathSize) {
  SetResult(ComposeFieldSelectorText(schemaNS, arrayName, fieldNS, fieldName, fieldValue), fullPath,
            pathSize);
}

void XMPUtils::CatenateArrayItems(const XMPMeta& xmpObj, XMP_StringPtr schemaNS,
                                  XMP_StringPtr arrayName, XMP_StringPtr separator,
                                  XMP_StringPtr quotes, XMP_OptionBits options,
                                  XMP_StringPtr* catedStr, XMP_StringLen* catedLen) {
  const std::string sep = separator == nullptr ? "" : separator;
  int semicolons = 0;
  // Accepts one semicolon with any number of spaces around it, so "; " passes while ";;" and ","
  // throw. The semicolon is required because it is what SplitItems will divide the items at.
  for (size_t pos = 0; pos < sep.size();) {
    const ClassifiedChar ch = ClassifyCharacter(sep, pos);
    if (ch.kind == UCK_semicolon) {
      if (++semicolons > 1)
        XMP_Throw(kXMPError_BadArgument, "Separator can have only one semicolon");
    } else if (ch.kind != UCK_space) {
      XMP_Throw(kXMPError_BadArgument, "Separator can have only spaces and one semicolon");
    }
    pos += ch.length;
  }
  if (semicolons != 1) XMP_Throw(kXMPError_BadArgument, "Separator must have one semicolon");

  const std::string quoteText = quotes == nullptr ? "" : quotes;
  if (quoteText.empty()) XMP_Throw(kXMPError_BadArgument, "Invalid quoting character");
  const ClassifiedChar open = ClassifyCharacter(quoteText, 0);
  if (open.kind != UCK_quote) XMP_Throw(kXMPError_BadArgument, "Invalid quoting character");
  // With a single quote character given, it serves as both ends. The pair check below then passes
  // only for quotes that close themselves, so "[" alone is refused and "[]" is accepted.
  UTF32Unit closeQuote = open.codePoint;
  if (open.length < quoteText.size()) {
    const ClassifiedChar close = ClassifyCharacter(quoteText, open.length);
    if (close.kind != UCK_quote) XMP_Throw(kXMPError_BadArgument, "Invalid quoting character");
    // At most two characters are allowed; their lengths are compared in bytes, since a quote may
    // take several.
    if (open.length + close.length != quoteText.size())
      XMP_Throw(kXMPError_BadArgument, "Quoting string too long");
    closeQuote = close.codePoint;
  }
  if (closeQuote != GetClosingQuote(open.codePoint))
    XMP_Throw(kXMPError_BadArgument, "Mismatched quote pair");

  XMP_ExpandedXPath arrayPath;
  SplitXPathSteps(schemaNS, arrayName, &arrayPath);

  std::string text;
  // Without creation the walk changes nothing.
  const XMP_Node* arrayNode =
      LocateXPathNode(const_cast<XMP_Node*>(&xmpObj.tree), arrayPath, false);
  // A missing array is no error and gives an empty text.
  if (arrayNode != nullptr) {
    // Both bits are tested at once: the array bit must be set and the alternate bit clear.
    if ((arrayNode->options & (kXMP_PropValueIsArray | kXMP_PropIsAlt)) != kXMP_PropValueIsArray)
      XMP_Throw(kXMPError_BadArgument, "Named property must be non-alternate array");
    const bool allowCommas = (options & kXMP_CommasInItems) != 0;
    for (size_t i = 0; i < arrayNode->children.size(); ++i) {
      const XMP_Node* item = arrayNode->children[i];
      if (item->options & kXMP_CompositeBits)
        XMP_Throw(kXMPError_BadArgument, "Array items must be simple");
      if (i != 0) text += sep;
      text += QuoteItem(item->value, open.codePoint, closeQuote, allowCommas);
    }
  }

  // The text is built locally first, so an exception above keeps the previous result intact. This
  // string is separate from the one for composed paths, so composing a path does not disturb it.
  std::string& out = XMPGlobals().catenatedItems;
  out = std::move(text);
  *catedStr = out.c_str();
  *catedLen = out.size();
}

void XMPUtils::SeparateArrayItems(XMPMeta* xmpObj, XMP_StringPtr schemaNS, XMP_StringPtr arrayName,
                                  XMP_OptionBits options, XMP_StringPtr catedStr) {
  // The comma flag governs the splitting and is no array form, so it is noted and removed before
  // the check that admits form bits only.
  const bool allowCommas = (options & kXMP_CommasInItems) != 0;
  options = CheckSetOptions(options & ~kXMP_CommasInItems, nullptr);
  if (options & ~kXMP_ArrayFormBits)
    XMP_Throw(kXMPError_BadOptions, "Options can only provide array form");

  XMP_ExpandedXPath arrayPath;
  SplitXPathSteps(schemaNS, arrayName, &arrayPath);

  XMP_Node* arrayNode = LocateXPathNode(&xmpObj->tree, arrayPath, false);
  if (arrayNode != nullptr) {
    const XMP_OptionBits arrayForm = arrayNode->options & kXMP_ArrayFormBits;
    if ((arrayForm & (kXMP_PropValueIsArray | kXMP_PropIsAlt)) != kXMP_PropValueIsArray)
      XMP_Throw(kXMPError_BadPath, "Named property must be non-alternate array");
    // Options of 0 accept whatever form the existing array has; otherwise the forms must agree
    // exactly.
    if (options != 0 && options != arrayForm)
      XMP_Throw(kXMPError_BadPath, "Mismatch of specified and existing array form");
  }

  // Read the whole text before changing anything.
  const std::vector<std::string> values =
      SplitItems(catedStr == nullptr ? "" : catedStr, allowCommas);

  // Creation waits until the text has been split, so invalid UTF-8 in it does not leave a new
  // empty array behind. The array bit is added because the caller may have passed no form at all.
  if (arrayNode == nullptr) {
    arrayNode = LocateXPathNode(&xmpObj->tree, arrayPath, true, options | kXMP_PropValueIsArray);
    if (arrayNode == nullptr) XMP_Throw(kXMPError_BadPath, "Failed to create named array");
  }

  std::vector<std::unique_ptr<XMP_Node>> oldItems;
  // With the room reserved, the loop below cannot fail halfway and leave items owned by both the
  // list and the array.
  oldItems.reserve(arrayNode->children.size());
  for (XMP_Node* item : arrayNode->children) oldItems.emplace_back(item);
  // Ownership now lies with oldItems alone, so the raw pointers are dropped without deleting the
  // nodes.
  arrayNode->children.clear();
  // Guarantees that push_back does not reallocate, so a node released from oldItems cannot be lost
  // to a failed allocation.
  arrayNode->children.reserve(values.size());

  for (const std::string& value : values) {
    // Released entries stay in the list as null, hence the test. Each old item is used once: if
    // the text is "a; a" and there was one old "a", the first is reused and the second is new.
    auto reuse = std::find_if(oldItems.begin(), oldItems.end(), [&](const auto& item) {
      return item != nullptr && item->value == value;
    });
    if (reuse != oldItems.end()) {
      // The node itself moves back, with its qualifiers, to the place its value has in the text;
      // the new order is that of the text.
      arrayNode->children.push_back(reuse->release());
    } else {
      arrayNode->children.push_back(new XMP_Node(arrayNode, kXMP_ArrayItemName, value, 0));
    }
  }
  // Old items that did not come back are deleted with oldItems.
}
