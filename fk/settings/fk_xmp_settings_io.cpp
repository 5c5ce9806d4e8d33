/*
 * Moves engine values between their own types and XMP properties of one namespace. The params
 * reader and writer handle flat properties, joining a fixed prefix to each name, while the
 * structured pair walks nested structures and arrays through a stack of paths whose top is the
 * current level. Opening a level pushes a path and hands back a holder that pops it when
 * destroyed, so holders must close in the reverse order of opening. Local corrections link the
 * two: the params side starts a structured reader or writer with the array's path as its root.
 * Kept items carry a copied subtree in a packet of their own, under one common namespace, and can
 * be appended to another packet later.
 */
#include "fk/settings/fk_xmp_settings_io.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/io/dng_parse_utils.h"
#include "dng/metadata/dng_xmp.h"
#include "fk/local/fk_local_corrections.h"
#include "fk/local/fk_redeye_info.h"
#include "fk/local/fk_retouch_info.h"
#include "fk/runtime/fk_component_slot.h"
#include "fk/settings/fk_tone_curve.h"
#include "xmp/XMPNamespaces.h"

namespace {

// Pops its path when the level closes.
class fk_xmp_path_stack_pop : public fk_structured_pop {
 public:
  explicit fk_xmp_path_stack_pop(fk_xmp_path_stack& stack) : fStack(stack) {}
  // Pops whatever is on top without checking that it is this holder's path, so inner levels must
  // be closed before outer ones. The stack must outlive the holder.
  ~fk_xmp_path_stack_pop() override { fStack.Pop(); }

 private:
  fk_xmp_path_stack& fStack;
};

// Adds no separator: the prefix must already end where the name begins, as
// "CameraProfiles[1]/stCamera:" does before "Make". Null counts as empty, so a null prefix leaves
// the bare name.
std::string Join(const char* prefix, const char* name) {
  std::string path = prefix ? prefix : "";
  path += name ? name : "";
  return path;
}

// One curve point as "input, output" (blanks around the comma allowed).
// False unless both numbers parse; out-of-range numbers come back out of
// range, never wrapped.
bool ParseCurvePoint(const char* text, int32_t& x, int32_t& y) {
  // Reads one number and moves `p` past it. strtol skips leading blanks itself, so only the blanks
  // before the comma need a loop of their own.
  auto number = [](const char*& p, int32_t& value) {
    char* end = nullptr;
    // strtol saturates on overflow; pinning keeps the sign.
    const long n = std::strtol(p, &end, 10);
    if (end == p) return false;
    // Where long has 64 bits, 3000000000 becomes 2147483647 here; a plain cast would turn it
    // negative.
    value = int32_t(std::clamp<long>(n, INT_MIN, INT_MAX));
    p = end;
    return true;
  };
  const char* p = text;
  if (!number(p, x)) return false;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  if (*p != ',') return false;
  ++p;
  // Text after the second number is ignored, so "0, 255 x" still reads as 0 and 255.
  return number(p, y);
}

// Where a kept item lives in its own packet.
constexpr char kKeptItemRoot[] = "KeptItem";

// Kept items hold their fields in this namespace whatever record they came
// from, so that an item read from a snapshot and the same item read from
// the image's own settings are equal, and a writer of either record puts
// the fields in its own namespace.
constexpr const char* kKeptItemNS = kXMP_NS_FennickSettings;

// A copy of `xmp` whose properties of namespace `from` are in namespace
// `to`: the serialised packet binds its prefix for `from` to `to` instead
// and is parsed again.
std::unique_ptr<dng_xmp> RenameNamespace(const dng_xmp& xmp, const char* from,
                                         const char* to) {
  auto copy = std::make_unique<dng_xmp>(xmp.Allocator());
  // With nothing serialised the answer is an empty packet, never null.
  const auto block = xmp.SerializeToBlock(false, 0, 0, false);
  if (!block) return copy;
  std::string text(reinterpret_cast<const char*>(block->Buffer_uint8()),
                   block->ByteCount());
  // The equals sign and both quotes are part of the search text, so a longer URI that merely
  // begins with `from` doesn't match.
  const std::string uri = std::string("=\"") + from + "\"";
  const std::string replacement = std::string("=\"") + to + "\"";
  for (size_t at = text.find(uri); at != std::string::npos;
       at = text.find(uri, at + replacement.size())) {
    // Only namespace declarations: "xmlns:prefix" just before the sign.
    size_t name = at;
    // Walks back over the characters of the attribute name. For xmlns:fks="..." it stops at the x
    // and the test below passes; for an ordinary attribute whose value happens to be the same URI
    // the name doesn't start with "xmlns:", and the value stays.
    while (name > 0 && (std::isalnum(uint8_t(text[name - 1])) ||
                        std::strchr("_-.:", text[name - 1])))
      --name;
    if (text.compare(name, 6, "xmlns:") != 0) continue;
    text.replace(at, uri.size(), replacement);
  }
  dng_host host(&copy->Allocator());
  copy->ParseBuffer(host, text.data(), uint32_t(text.size()));
  return copy;
}

}  // namespace

// ---- kept items
// ------------------------------------------------------------------

fk_xmp_structured_item::fk_xmp_structured_item(const dng_xmp& source,
                                               const char* ns, const char* path)
    : fXMP(std::make_unique<dng_xmp>(source.Allocator())), fNS(kKeptItemNS) {
  // The subtree is copied under its own namespace first, because the rename works on a whole
  // packet and here that packet holds nothing else.
  fXMP->DuplicateSubtree(source, ns, path, ns, kKeptItemRoot);
  if (std::strcmp(ns, kKeptItemNS) != 0)
    fXMP = RenameNamespace(*fXMP, ns, kKeptItemNS);
  // Taken after the rename, so that equal fields from different records give bytes that can match.
  // The bytes stay empty when nothing serialises.
  if (const auto block = fXMP->SerializeToBlock(false, 0, 0, false))
    fBytes.assign(reinterpret_cast<const char*>(block->Buffer_uint8()),
                  block->ByteCount());
}

fk_xmp_structured_item::~fk_xmp_structured_item() = default;

void fk_xmp_structured_item::AppendTo(dng_xmp& xmp, const char* ns,
                                      const char* arrayPath) const {
  // The copy needs the array to exist: make it as the writer makes arrays
  // (ordered), through an item that goes again at once.
  if (!xmp.HasProperty(ns, arrayPath)) {
    xmp.AppendArrayItem(ns, arrayPath, nullptr, false, true);
    dng_utf8_string first;
    xmp.ComposeArrayItemPath(ns, arrayPath, 1, first);
    xmp.RemoveProperty(ns, first.Text());
  }
  dng_utf8_string path;
  // One past the current count, so the copy becomes a new last item and replaces none.
  xmp.ComposeArrayItemPath(ns, arrayPath,
                           xmp.CountArrayItems(ns, arrayPath) + 1, path);
  // The fields go into the writer's namespace, beside the ones it writes.
  if (fNS == ns) {
    xmp.DuplicateSubtree(*fXMP, fNS.c_str(), kKeptItemRoot, ns, path.Text());
  } else {
    // The rename makes a temporary packet and leaves the item as it was, so one item can be
    // appended to several records.
    const std::unique_ptr<dng_xmp> renamed =
        RenameNamespace(*fXMP, fNS.c_str(), ns);
    xmp.DuplicateSubtree(*renamed, ns, kKeptItemRoot, ns, path.Text());
  }
}

// ---- params reader
// ---------------------------------------------------------------

std::string fk_xmp_params_reader::PathOf(const char* name) const {
  // The prefix is held as a pointer, so the caller's string must live as long as this reader.
  return Join(fPrefix, name);
}

bool fk_xmp_params_reader::HasValue(const char* name) const {
  return fXMP.HasProperty(fNS, PathOf(name).c_str());
}

bool fk_xmp_params_reader::GetString(const char* name,
                                     dng_utf8_string& value) const {
  return fXMP.GetStringValue(fNS, PathOf(name).c_str(), value);
}

bool fk_xmp_params_reader::GetStringList(const char* name,
                                         dng_utf8_string_list& list) const {
  // Reads into a local list first: an absent or empty property answers false and leaves `list`
  // alone. On success the items are added after those already in `list`, which isn't cleared.
  dng_utf8_string_list items;
  if (!fXMP.GetStringListValue(fNS, PathOf(name).c_str(), items) ||
      items.Count() == 0)
    return false;
  for (uint32_t i = 0; i < items.Count(); ++i) list.Append(items[i]);
  return true;
}

bool fk_xmp_params_reader::GetBoolean(const char* name, bool& value) const {
  return fXMP.GetBooleanValue(fNS, PathOf(name).c_str(), value);
}

bool fk_xmp_params_reader::GetInteger(const char* name, int32_t& value) const {
  return fXMP.GetInt32Value(fNS, PathOf(name).c_str(), value);
}

bool fk_xmp_params_reader::GetReal(const char* name, double& value) const {
  return fXMP.GetRealValue(fNS, PathOf(name).c_str(), value);
}

bool fk_xmp_params_reader::GetFingerprint(const char* name,
                                          dng_md5_fingerprint& value) const {
  return fXMP.GetFingerprintValue(fNS, PathOf(name).c_str(), value);
}

bool fk_xmp_params_reader::GetToneCurve(const char* name,
                                        fk_tone_curve& curve) const {
  dng_utf8_string_list items;
  if (!GetStringList(name, items)) return false;
  fk_tone_curve fresh;
  // Counting has to start from no points, whatever a new curve holds.
  fresh.Clear();
  for (uint32_t i = 0; i < items.Count(); ++i) {
    int32_t x = -1;
    int32_t y = -1;
    // The first unreadable or negative point ends the list. The points before it stand, and
    // IsValid decides whether they make a curve.
    if (!ParseCurvePoint(items[i].Text(), x, y) || x < 0 || y < 0) break;
    // Points past the slots still count, so a long list is refused below.
    if (fresh.fCount < fk_tone_curve::kMaxPoints) {
      fresh.fPoint[fresh.fCount].x = x;
      fresh.fPoint[fresh.fCount].y = y;
    }
    // Stops before the increment could overflow.
    if (fresh.fCount == INT32_MAX) break;
    ++fresh.fCount;
  }
  // `curve` is assigned only past this test, so a refused list leaves the caller's curve as it
  // was.
  if (!fresh.IsValid()) return false;
  curve = fresh;
  return true;
}

bool fk_xmp_params_reader::GetRedEyeInfo(const char* name,
                                         fk_redeye_info& info) const {
  dng_utf8_string_list texts;
  if (!GetStringList(name, texts)) return false;
  // Any non-empty list replaces `info` as a whole, whatever FromTextList makes of the texts; only
  // an absent or empty one answers false.
  fk_redeye_info fresh;
  fresh.FromTextList(texts);
  info = fresh;
  return true;
}

bool fk_xmp_params_reader::GetRetouchInfo(const char* name,
                                          fk_retouch_info& info) const {
  dng_utf8_string_list texts;
  if (!GetStringList(name, texts)) return false;
  fk_retouch_info fresh;
  for (uint32_t i = 0; i < texts.Count(); ++i) {
    // The constructor arguments are placeholders for FromText to fill. Texts it refuses are
    // skipped and the others keep their order, so the result may have fewer spots than the list
    // has texts, or none, and still answer true.
    fk_retouch_spot spot(dng_point_real64(0.0, 0.0), 0.0,
                         fk_retouch_spot::kHeal);
    if (spot.FromText(texts[i].Text())) fresh.Add(spot);
  }
  info = fresh;
  return true;
}

bool fk_xmp_params_reader::GetLocalCorrections(
    const char* name, fk_local_correction_list& list) const {
  const std::string path = PathOf(name);
  // An absent property answers false before `list` is touched.
  if (!fXMP.HasProperty(fNS, path.c_str())) return false;
  fk_xmp_structured_reader reader(fXMP, fNS, path.c_str());
  try {
    return list.Read(reader);
  } catch (const dng_exception& e) {
    // Only malformed data is absorbed: the list is emptied, so that no half-read corrections
    // remain, and the problem is reported. Other errors, such as running out of memory, go on to
    // the caller.
    if (e.ErrorCode() != dng_error_malformed) throw;
    list.Clear();
    ReportDiagnostic(
        "Bad format error reading local corrections in Get_localCorrection",
        name);
    return false;
  }
}

// ---- params writer
// ---------------------------------------------------------------

std::string fk_xmp_params_writer::PathOf(const char* name) const {
  return Join(fPrefix, name);
}

void fk_xmp_params_writer::Remove(const char* name) {
  fXMP.RemoveProperty(fNS, PathOf(name).c_str());
}

void fk_xmp_params_writer::SetText(const char* name, const char* text) {
  // Null writes an empty value; it doesn't remove the property.
  fXMP.SetStringValue(fNS, PathOf(name).c_str(), text ? text : "");
}

void fk_xmp_params_writer::SetUnsigned(const char* name, uint32_t value) {
  fXMP.SetUInt32Value(fNS, PathOf(name).c_str(), value);
}

void fk_xmp_params_writer::SetInteger(const char* name, int32_t value,
                                      bool plus) {
  fXMP.SetInt32Value(fNS, PathOf(name).c_str(), value, plus);
}

void fk_xmp_params_writer::SetReal(const char* name, double value,
                                   uint32_t decimals, bool trim, bool plus) {
  fXMP.SetRealValue(fNS, PathOf(name).c_str(), value, decimals, trim, plus);
}

void fk_xmp_params_writer::SetBoolean(const char* name, bool value) {
  fXMP.SetBooleanValue(fNS, PathOf(name).c_str(), value);
}

void fk_xmp_params_writer::SetString(const char* name,
                                     const dng_utf8_string& value) {
  fXMP.SetNormalizedString(fNS, PathOf(name).c_str(), value);
}

void fk_xmp_params_writer::SetStringList(const char* name,
                                         const dng_utf8_string_list& list,
                                         bool unordered) {
  // The list replaces what was there; an empty one leaves nothing.
  fXMP.SetStringListValue(fNS, PathOf(name).c_str(), list, unordered);
}

void fk_xmp_params_writer::SetFingerprint(const char* name,
                                          const dng_md5_fingerprint& value) {
  fXMP.SetFingerprintValue(fNS, PathOf(name).c_str(), value);
}

void fk_xmp_params_writer::SetToneCurve(const char* name,
                                        const fk_tone_curve& curve,
                                        const char* nameProperty,
                                        const dng_utf8_string& curveName) {
  SetString(nameProperty, curveName);
  dng_utf8_string_list points;
  // The count is pinned to the slots, so a count below zero or beyond them can't index outside
  // fPoint.
  const int32_t count = std::clamp(curve.fCount, 0, fk_tone_curve::kMaxPoints);
  for (int32_t i = 0; i < count; ++i) {
    // Two 32-bit numbers take at most 11 characters each; with the comma, the blank and the
    // terminator that makes 25. The form is the one ParseCurvePoint reads.
    char text[32];
    std::snprintf(text, sizeof text, "%d, %d", curve.fPoint[i].x,
                  curve.fPoint[i].y);
    dng_utf8_string item;
    item.AssignText(text);
    points.Append(item);
  }
  SetStringList(name, points, false);
}

void fk_xmp_params_writer::SetRedEyeInfo(const char* name,
                                         const fk_redeye_info& info) {
  dng_utf8_string_list texts;
  info.ToTextList(texts);
  SetStringList(name, texts, false);  // an empty list removes it
}

void fk_xmp_params_writer::SetRetouchInfo(const char* name,
                                          const fk_retouch_info& info) {
  dng_utf8_string_list texts;
  // One text per spot, in order, in the form that GetRetouchInfo hands to FromText. Without spots
  // the list is empty and the property goes.
  for (uint32_t i = 0; i < info.Count(); ++i) {
    dng_utf8_string text;
    text.AssignText(info.Spot(i).ToText().c_str());
    texts.Append(text);
  }
  SetStringList(name, texts, false);
}

void fk_xmp_params_writer::SetLocalCorrections(
    const char* name, const fk_local_correction_list& list) {
  const std::string path = PathOf(name);
  // Items are appended: an array left from before would be written twice.
  fXMP.RemoveProperty(fNS, path.c_str());
  fk_xmp_structured_writer writer(fXMP, fNS, path.c_str());
  // When Write answers false, whatever it had appended goes too, so the property is either written
  // by a successful Write or absent.
  if (!list.Write(writer)) fXMP.RemoveProperty(fNS, path.c_str());
}

// ---- structured writer and reader
// ------------------------------------------------

fk_xmp_path_stack::fk_xmp_path_stack(const char* root) {
  dng_utf8_string path;
  path.AssignText(root);
  // The root stays at the bottom as the level on which the first fields or items are placed;
  // holders pop only what was pushed above it.
  fPaths.push_back(path);
}

fk_xmp_structured_writer::fk_xmp_structured_writer(dng_xmp& xmp, const char* ns,
                                                   const char* root)
    : fXMP(xmp), fNS(ns), fStack(root) {}

// Only composes and pushes a path; the packet doesn't change until something is set below it. The
// caller must hold on to the result, since dropping it closes the level at once.
fk_structured_pop_holder fk_xmp_structured_writer::PushField(const char* name) {
  dng_utf8_string path;
  fXMP.ComposeStructFieldPath(fNS, fStack.Top().Text(), fNS, name, path);
  fStack.Push(path);
  return std::make_unique<fk_xmp_path_stack_pop>(fStack);
}

fk_structured_pop_holder fk_xmp_structured_writer::BeginStruct(
    const char* name) {
  return PushField(name);
}

// Creates no array yet: the first BeginArrayItem does, so an array without items leaves no
// property.
fk_structured_pop_holder fk_xmp_structured_writer::BeginArray(
    const char* name) {
  return PushField(name);
}

fk_structured_pop_holder fk_xmp_structured_writer::BeginArrayItem(
    int32_t index) {
  dng_utf8_string path;
  fXMP.ComposeArrayItemPath(fNS, fStack.Top().Text(), index, path);
  // Always appended: the path names the new item only when `index` counts
  // the items as the caller promises.
  fXMP.AppendArrayItem(fNS, fStack.Top().Text(), nullptr, false, true);
  // Pushed only after the append, which needs the array itself on top of the stack.
  fStack.Push(path);
  return std::make_unique<fk_xmp_path_stack_pop>(fStack);
}

void fk_xmp_structured_writer::SetString(const char* name,
                                         const dng_utf8_string& value) {
  fXMP.SetStructFieldString(fNS, fStack.Top().Text(), fNS, name, value);
}

void fk_xmp_structured_writer::SetStringList(const char* name,
                                             const dng_utf8_string_list& list,
                                             bool unordered) {
  dng_utf8_string path;
  // The list is written as an ordinary property, so the field's full path is composed first.
  fXMP.ComposeStructFieldPath(fNS, fStack.Top().Text(), fNS, name, path);
  fXMP.SetStringListValue(fNS, path.Text(), list, unordered);
}

void fk_xmp_structured_writer::SetText(const char* name, const char* text) {
  fXMP.SetStructFieldValue(fNS, fStack.Top().Text(), fNS, name,
                           text ? text : "");
}

void fk_xmp_structured_writer::SetReal(const char* name, double value) {
  // The largest double has 309 digits before the point; with a sign, the point, six decimals and
  // the terminator that is 318 characters, so the text is never cut. Magnitudes below 0.0000005
  // are stored as zero.
  char text[400];
  std::snprintf(text, sizeof text, "%0.6f", value);
  SetText(name, text);
}

void fk_xmp_structured_writer::SetBoolean(const char* name, bool value) {
  // These are the two words that the structured reader's GetBoolean accepts.
  SetText(name, value ? "true" : "false");
}

void fk_xmp_structured_writer::AppendKeptItem(const fk_structured_item& item) {
  // Only items kept by the XMP reader carry a packet to copy from. Another kind is a programming
  // error and throws, so the item isn't silently lost.
  const auto* kept = dynamic_cast<const fk_xmp_structured_item*>(&item);
  if (!kept) ThrowProgramError("Kept item of another form");
  // The array itself must be the current level here, not one of its items.
  kept->AppendTo(fXMP, fNS, fStack.Top().Text());
}

fk_xmp_structured_reader::fk_xmp_structured_reader(const dng_xmp& xmp,
                                                   const char* ns,
                                                   const char* root)
    : fXMP(xmp), fNS(ns), fStack(root) {}

bool fk_xmp_structured_reader::GetString(const char* name,
                                         dng_utf8_string& value) {
  return fXMP.GetStructFieldValue(fNS, fStack.Top().Text(), fNS, name, value);
}

bool fk_xmp_structured_reader::GetStringList(const char* name,
                                             dng_utf8_string_list& list) {
  dng_utf8_string path;
  fXMP.ComposeStructFieldPath(fNS, fStack.Top().Text(), fNS, name, path);
  return fXMP.GetStringListValue(fNS, path.Text(), list);
}

bool fk_xmp_structured_reader::GetReal(const char* name, double& value) {
  dng_utf8_string text;
  if (!GetString(name, text)) return false;
  double x = 0.0;
  // A leading number is enough: "0.5 x" reads as 0.5. Without one the caller's value stays
  // unchanged.
  if (std::sscanf(text.Text(), "%lf", &x) != 1) return false;
  value = x;
  return true;
}

bool fk_xmp_structured_reader::GetBoolean(const char* name, bool& value) {
  dng_utf8_string text;
  if (!GetString(name, text)) return false;
  if (text.EqualsText("true", false)) {
    value = true;
    return true;
  }
  if (text.EqualsText("false", false)) {
    value = false;
    return true;
  }
  // Any other text counts as no value and leaves `value` unchanged.
  return false;
}

// Doesn't check that the structure exists and always answers true. An absent one shows up later,
// as fields that fail to read or a count of zero.
bool fk_xmp_structured_reader::OpenStruct(const char* name,
                                          fk_structured_pop_holder& holder) {
  holder.reset();  // closes the previous level before this one opens
  dng_utf8_string path;
  fXMP.ComposeStructFieldPath(fNS, fStack.Top().Text(), fNS, name, path);
  fStack.Push(path);
  // Were the old holder still alive here, this assignment would destroy it after the push, and it
  // would pop the new path in place of its own.
  holder = std::make_unique<fk_xmp_path_stack_pop>(fStack);
  return true;
}

bool fk_xmp_structured_reader::OpenArray(const char* name,
                                         fk_structured_pop_holder& holder) {
  return OpenStruct(name, holder);
}

// Any failure to count reads as an empty array, so a caller's loop over the items simply doesn't
// run.
int32_t fk_xmp_structured_reader::CountItems() {
  try {
    return fXMP.CountArrayItems(fNS, fStack.Top().Text());
  } catch (...) {
    return 0;
  }
}

bool fk_xmp_structured_reader::OpenArrayItem(int32_t index,
                                             fk_structured_pop_holder& holder) {
  // The previous item must be closed before the path is composed. With "A[1]" still on top, item 2
  // would come out as "A[1][2]" and not "A[2]". The index isn't checked against the count; that is
  // left to the caller.
  holder.reset();
  dng_utf8_string path;
  fXMP.ComposeArrayItemPath(fNS, fStack.Top().Text(), index, path);
  fStack.Push(path);
  holder = std::make_unique<fk_xmp_path_stack_pop>(fStack);
  return true;
}

// Copies the current level with everything below it into a packet of its own, so later changes to
// the source don't reach the item. Null means that nothing exists at this path.
fk_structured_item_ref fk_xmp_structured_reader::KeepLevel() {
  if (!fXMP.HasProperty(fNS, fStack.Top().Text())) return nullptr;
  return std::make_shared<fk_xmp_structured_item>(fXMP, fNS,
                                                  fStack.Top().Text());
}
