// The settings form of masks through an in-memory structured writer and
// reader: fields by kind, dab texts and flow forms, the reading rules,
// failures that leave no mask, and mutated records.
#include "fk/local/masks/fk_mask_xmp.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "structured_memory.h"

namespace mask_xmp_test {

using fktest::MemoryNode;
using fktest::MemoryReader;
using fktest::MemoryWriter;

// Round-trips masks through their settings form, held in memory. A mask is written into a tree of
// nodes with string values, text lists and child nodes; tests compare those strings, or edit the
// tree and read it back, then check the resulting mask or that the handle is empty. Small builders
// give strokes and ellipses known fields, so expected texts can be spelled out. Mask comparison
// leaves out an ellipse's angle and a stroke's own radius, flow and centre weight, so tests look
// at texts or getters where those matter.
MemoryNode Written(const fk_mask& mask) {
  MemoryNode root;
  MemoryWriter writer(root);
  WriteMask(writer, mask);
  return root;
}

// The handle starts out holding a polygon on purpose: if ReadMask merely returned false without
// clearing it, the check for an empty handle would fail.
fk_mask_ref<fk_mask> Read(MemoryNode& node, uint32_t kind = fk_mask::kAnyKind) {
  MemoryReader reader(node);
  fk_mask_ref<fk_mask> mask = MakeMask<fk_mask_polygon>();
  if (!ReadMask(mask, reader, kind)) {
    EXPECT_FALSE(mask) << "a failed read leaves the handle empty";
    return nullptr;
  }
  return mask;
}

// Arguments follow the order of the stored text, horizontal then vertical, while the point type
// takes vertical first; hence the swap below.
fk_paint_dab Dab(double h, double v, float radius, float flow, float weight,
                 bool autoMask) {
  fk_paint_dab d;
  d.center = dng_point_real64(v, h);
  d.radius = radius;
  d.flow = flow;
  d.centerWeight = weight;
  d.autoMask = autoMask;
  return d;
}

// A stroke of radius 0.05, internal flow 1/9 and centre weight 0.5.
fk_mask_ref<fk_mask_paint> Stroke(std::initializer_list<fk_paint_dab> dabs) {
  auto p = MakeMask<fk_mask_paint>();
  p->SetRadius(0.05);
  // Flow is kept in its internal form. 1/9 is the internal form of the stored value 0.5, which is
  // why the records show "0.500000".
  p->SetFlow(1.0 / 9.0);
  p->SetCenterWeight(0.5);
  for (const fk_paint_dab& d : dabs) p->AppendDab(d);
  return p;
}

// Matches the values that Stroke sets, so writing such a dab needs no radius, flow or weight text
// before it.
fk_paint_dab Plain(double h, double v) {
  return Dab(h, v, 0.05f, float(1.0 / 9.0), 0.5f, false);
}

// The mask value is 0.5 because a record without a value can read as 1 or 0; a lost value would
// then show. The radii differ so that swapped axes would show too.
fk_mask_ref<fk_mask_ellipse> Ellipse() {
  auto e = MakeMask<fk_mask_ellipse>();
  e->SetCenter(dng_point_real64(0.4, 0.3));
  e->SetRadii(dng_point_real64(0.2, 0.1));
  e->SetAngle(30.0);
  e->SetCenterValue(1.0);
  e->SetPerimeterValue(0.25);
  e->SetMaskValue(0.5);
  return e;
}

TEST(MaskXmp, FlowFormsAreInverses) {
  // Covers both ends, zero and negative flows, since a negative flow marks an erasing dab.
  for (double x : {0.0, 1.0, -1.0, 1.0 / 9.0, -0.3, 0.77}) {
    EXPECT_NEAR(InternalFlow(StoredFlow(x)), x, 1e-15) << x;
  }
  // Being inverses would also hold for two functions that change nothing, so one known pair fixes
  // the actual curve.
  EXPECT_DOUBLE_EQ(InternalFlow(0.5), 1.0 / 9.0);
  EXPECT_DOUBLE_EQ(StoredFlow(-1.0), -1.0);
}

TEST(MaskXmp, StrokesWriteOnlyWhatChanges) {
  // The writer starts from the stroke's own values and puts an "r", "f" or "h" text before a dab
  // whose value differs from the current one. In "new radius" the second dab needs "r 0.080000"
  // and the third inherits it. Auto mask works differently: "M" stands in for "d" on each such
  // dab, and "m" switches it off before the next plain one.
  struct Case {
    const char* name;
    std::vector<fk_paint_dab> dabs;
    std::vector<std::string> texts;
  } cases[] = {
      {"same values",
       {Plain(0.1, 0.2), Plain(0.3, 0.4)},
       {"d 0.100000 0.200000", "d 0.300000 0.400000"}},
      {"new radius",
       {Plain(0.1, 0.2), Dab(0.3, 0.4, 0.08f, float(1.0 / 9.0), 0.5f, false),
        Dab(0.5, 0.6, 0.08f, float(1.0 / 9.0), 0.5f, false)},
       {"d 0.100000 0.200000", "r 0.080000", "d 0.300000 0.400000",
        "d 0.500000 0.600000"}},
      {"flow and weight",
       {Dab(0.1, 0.2, 0.05f, 1.0f, 0.25f, false)},
       {"f 1.0000", "h 0.2500", "d 0.100000 0.200000"}},
      {"auto mask on, on, off",
       {Dab(0.1, 0.2, 0.05f, float(1.0 / 9.0), 0.5f, true),
        Dab(0.3, 0.4, 0.05f, float(1.0 / 9.0), 0.5f, true), Plain(0.5, 0.6)},
       {"M 0.100000 0.200000", "M 0.300000 0.400000", "m",
        "d 0.500000 0.600000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto stroke = MakeMask<fk_mask_paint>();
    // The stroke keeps doubles and the dabs keep floats. 0.05f widened to double is not 0.05, yet
    // "same values" expects no "r" text, so the writer's test for a change must allow for that
    // rounding.
    stroke->SetRadius(0.05);
    stroke->SetFlow(1.0 / 9.0);
    stroke->SetCenterWeight(0.5);
    for (const fk_paint_dab& d : c.dabs) stroke->AppendDab(d);
    MemoryNode node = Written(*stroke);
    EXPECT_EQ(node.values["What"], "Mask/Paint");
    EXPECT_EQ(node.values["Flow"], "0.500000");
    EXPECT_EQ(node.values["Radius"], "0.050000");
    EXPECT_EQ(node.values["CenterWeight"], "0.500000");
    EXPECT_EQ(node.lists["Dabs"], c.texts);

    const fk_mask_ref<fk_mask> back = Read(node);
    ASSERT_TRUE(back);
    // Comparing strokes looks at their dabs and mask value, so the stroke's own flow needs the
    // separate check below.
    EXPECT_EQ(CompareMaskRefs(back, stroke), 0);
    const auto& p = static_cast<const fk_mask_paint&>(*back);
    EXPECT_DOUBLE_EQ(p.Flow(), 1.0 / 9.0);
    // Writing the mask that was read must give the same texts, so repeated saves neither drift nor
    // gather extra texts.
    EXPECT_EQ(Written(p).lists["Dabs"], c.texts);
  }
}

TEST(MaskXmp, DabTextsThatDoNotApplyAreIgnored) {
  MemoryNode node = Written(*Stroke({}));
  // Out-of-range or non-finite settings, unknown letters and positions lacking a usable second
  // number are skipped one by one, and reading goes on. "f 1.5" is ignored here, whereas a Flow
  // field of 1.5 is pinned to 1. Two texts give dabs: "d 0.1 0.2" and "d 0.3 0.4".
  node.lists["Dabs"] = {"f 1.5", "r -2",  "h 1.5",     "x 0.1 0.2", "",
                        "d 0.7", "M 0.3", "d nan 0.5", "r inf",     "d 0.1 0.2",
                        "m",     "s",     "d 0.3 0.4"};
  const fk_mask_ref<fk_mask> back = Read(node);
  ASSERT_TRUE(back);
  const auto& p = static_cast<const fk_mask_paint&>(*back);
  ASSERT_EQ(p.DabCount(), 2u);
  // "M" with one number turned the auto mask on without a dab; "s" turns
  // it on again after "m".
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(p.Dab(i).autoMask);
    EXPECT_EQ(p.Dab(i).radius, 0.05f);
    EXPECT_EQ(p.Dab(i).flow, float(1.0 / 9.0));
    EXPECT_EQ(p.Dab(i).centerWeight, 0.5f);
  }
  // The text holds horizontal 0.1 then vertical 0.2, and the point is built the other way round.
  EXPECT_EQ(p.Dab(0).center, dng_point_real64(0.2, 0.1));
}

TEST(MaskXmp, EveryKindSurvivesWriteAndRead) {
  auto polygon = MakeMask<fk_mask_polygon>();
  polygon->AppendPoint(dng_point_real64(0.1, 0.2));
  polygon->AppendPoint(dng_point_real64(0.3, 0.4));
  // A negative mask value must survive the trip, so reading may not raise it to 0.
  polygon->SetMaskValue(-0.75);
  auto gradient = MakeMask<fk_mask_gradient>();
  gradient->SetZeroPoint(dng_point_real64(0.1, 0.9));
  gradient->SetFullPoint(dng_point_real64(0.6, 0.5));
  auto stroke = Stroke({Plain(0.1, 0.2)});
  // Zero is a real value here, and must not be mistaken for a missing one, which would read as 1.
  stroke->SetMaskValue(0.0);
  // The last three entries cover a full clip, a clip with no clip member, and a clip whose mask is
  // itself a clip, so the reader has to recurse and to accept an absent member.
  const fk_mask_ref<fk_mask> masks[] = {
      polygon,
      Ellipse(),
      stroke,
      gradient,
      MakeMask<fk_mask_clip>(stroke, Ellipse()),
      MakeMask<fk_mask_clip>(gradient, nullptr),
      MakeMask<fk_mask_clip>(MakeMask<fk_mask_clip>(polygon, stroke), gradient),
  };
  for (const fk_mask_ref<fk_mask>& m : masks) {
    SCOPED_TRACE(fk_mask::KindName(m->Kind()));
    MemoryNode node = Written(*m);
    // Demanding the mask's own kind also checks that the written kind name maps back to the same
    // number.
    const fk_mask_ref<fk_mask> back = Read(node, m->Kind());
    ASSERT_TRUE(back);
    EXPECT_EQ(CompareMaskRefs(back, m), 0);
    EXPECT_EQ(back->Fingerprint(), m->Fingerprint());
  }
  const MemoryNode ellipse = Written(*Ellipse());
  // The angle takes no part in comparison or fingerprint, so the loop above could not notice its
  // loss; the text is checked directly.
  EXPECT_EQ(ellipse.values.at("Angle"), "30.000000");
  EXPECT_EQ(ellipse.values.at("MaskValue"), "0.500000");
  // A clip without its mask member writes nothing more.
  const MemoryNode bare = Written(*MakeMask<fk_mask_clip>(nullptr, Ellipse()));
  EXPECT_TRUE(bare.children.empty());
  EXPECT_EQ(bare.values.size(), 2u);
}

TEST(MaskXmp, ReadingRules) {
  struct Case {
    const char* name;
    // Each edit changes a freshly written ellipse record, so cases cannot affect one another. The
    // lambdas capture nothing, which lets them convert to a plain function pointer.
    void (*edit)(MemoryNode&);
    uint32_t kind;
    bool reads;
    double value;  // mask value when read
  } cases[] = {
      {"as written", [](MemoryNode&) {}, fk_mask::kAnyKind, true, 0.5},
      {"kind name in any case",
       [](MemoryNode& n) { n.values["What"] = "mask/ellipse"; },
       fk_mask::kEllipse, true, 0.5},
      {"another kind demanded", [](MemoryNode&) {}, fk_mask::kPaint, false, 0},
      {"unknown kind", [](MemoryNode& n) { n.values["What"] = "Mask/Combine"; },
       fk_mask::kAnyKind, false, 0},
      {"no kind", [](MemoryNode& n) { n.values.erase("What"); },
       fk_mask::kAnyKind, false, 0},
      {"value pinned", [](MemoryNode& n) { n.values["MaskValue"] = "3"; },
       fk_mask::kAnyKind, true, 1.0},
      {"erase without a value",
       [](MemoryNode& n) {
         // Erase is consulted when MaskValue is absent, so the value has to go first. True then
         // gives 0 and false gives 1; with the value left in place, as in "value wins over erase",
         // 0.5 stands.
         n.values.erase("MaskValue");
         n.values["Erase"] = "true";
       },
       fk_mask::kAnyKind, true, 0.0},
      {"erase false",
       [](MemoryNode& n) {
         n.values.erase("MaskValue");
         n.values["Erase"] = "false";
       },
       fk_mask::kAnyKind, true, 1.0},
      {"value wins over erase",
       [](MemoryNode& n) { n.values["Erase"] = "true"; }, fk_mask::kAnyKind,
       true, 0.5},
      {"no angle", [](MemoryNode& n) { n.values.erase("Angle"); },
       fk_mask::kAnyKind, false, 0},
      {"centre not a number", [](MemoryNode& n) { n.values["X"] = "nan"; },
       fk_mask::kAnyKind, false, 0},
      {"radius infinite", [](MemoryNode& n) { n.values["RadiusY"] = "inf"; },
       fk_mask::kAnyKind, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryNode node = Written(*Ellipse());
    c.edit(node);
    const fk_mask_ref<fk_mask> back = Read(node, c.kind);
    // Stops the test on a mismatch, so the value is compared just for masks that should have been
    // read.
    ASSERT_EQ(bool(back), c.reads);
    if (back) {
      EXPECT_EQ(back->MaskValue(), c.value);
    }
  }
}

TEST(MaskXmp, ClipMembersReadWholeOrFailTheRead) {
  MemoryNode node = Written(*MakeMask<fk_mask_clip>(Ellipse(), Ellipse()));
  // An ellipse without its angle cannot be read, and that failure passes up to the outer clip.
  // Reading on with an empty mask member would silently change what the clip covers.
  node.children["Mask"].values.erase("Angle");
  EXPECT_FALSE(Read(node));

  // A member present without a kind reads as absent.
  MemoryNode noKind = Written(*MakeMask<fk_mask_clip>(Ellipse(), Ellipse()));
  // Losing the kind differs from losing a field: there is no member to fail on, so the clip reads
  // and its clip handle is empty.
  noKind.children["Clip"].values.erase("What");
  const fk_mask_ref<fk_mask> back = Read(noKind);
  ASSERT_TRUE(back);
  EXPECT_FALSE(static_cast<const fk_mask_clip&>(*back).Clip());

  // Clips nested beyond any editor's depth are refused, not recursed.
  fk_mask_ref<fk_mask> deep = Ellipse();
  // Each of the 40 wrappers is well formed by itself, so the refusal below comes from depth alone.
  for (int i = 0; i < 40; ++i) deep = MakeMask<fk_mask_clip>(deep, nullptr);
  MemoryNode deepNode = Written(*deep);
  EXPECT_FALSE(Read(deepNode));
}

TEST(MaskXmp, StrokeFieldsPinnedOrRequired) {
  // Three rules meet here: Flow and Radius must be present while CenterWeight may be missing; a
  // finite value out of range is pinned and still reads; a value that is not finite fails the
  // read, since no end of the range is right for it.
  struct Case {
    const char* field;
    const char* text;  // null removes the field
    bool reads;
  } cases[] = {
      {"Flow", "1.5", true},        {"Flow", nullptr, false},
      {"Flow", "nan", false},       {"CenterWeight", nullptr, true},
      {"CenterWeight", "-2", true}, {"Radius", nullptr, false},
      {"Radius", "-inf", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + (c.text ? c.text : "absent"));
    MemoryNode node = Written(*Stroke({Plain(0.1, 0.2)}));
    if (c.text)
      node.values[c.field] = c.text;
    else
      node.values.erase(c.field);
    const fk_mask_ref<fk_mask> back = Read(node);
    ASSERT_EQ(bool(back), c.reads);
  }
  MemoryNode pinned = Written(*Stroke({}));
  pinned.values["Flow"] = "1.5";
  pinned.values["CenterWeight"] = "-2";
  const fk_mask_ref<fk_mask> back = Read(pinned);
  const auto& p = static_cast<const fk_mask_paint&>(*back);
  // The stored 1.5 is pinned to 1, and 1 is the same in stored and internal form. The weight of -2
  // rises to 0.
  EXPECT_EQ(p.Flow(), 1.0);
  EXPECT_EQ(p.CenterWeight(), 0.0);

  MemoryNode noDabs = Written(*Stroke({}));
  // A stroke with an empty dab list reads, as the pinned one above does, but a record without the
  // list is refused.
  noDabs.lists.erase("Dabs");
  EXPECT_FALSE(Read(noDabs));
}

TEST(MaskXmp, RangeRules) {
  MemoryNode node;
  node.values = {{"in", "0.5"}, {"out", "1.5"}, {"nan", "nan"}};
  MemoryReader reader(node);
  // Pinning moves 1.5 to the upper end, 1.0; the other rule treats the same number as if it were
  // not there. Neither accepts nan, and a name that is not in the record fails.
  struct Case {
    const char* name;
    fk_range_rule rule;
    bool reads;
    double value;
  } cases[] = {
      {"in", fk_range_rule::kPin, true, 0.5},
      {"in", fk_range_rule::kAbsent, true, 0.5},
      {"out", fk_range_rule::kPin, true, 1.0},
      {"out", fk_range_rule::kAbsent, false, -7},
      {"nan", fk_range_rule::kPin, false, -7},
      {"nan", fk_range_rule::kAbsent, false, -7},
      {"none", fk_range_rule::kPin, false, -7},
  };
  for (const Case& c : cases) {
    // -7 lies outside the range, so finding it afterwards shows that a failed read left the
    // caller's variable untouched. Callers can set a default first.
    double value = -7;
    EXPECT_EQ(ReadRealInRange(reader, c.name, 0.0, 1.0, c.rule, value), c.reads)
        << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
}

// Damaged records: fields dropped or replaced by junk, kinds renamed,
// dab texts garbled. A read either fails with an empty handle or gives a
// whole mask; it never throws.
TEST(MaskXmp, MutatedRecordsFailCleanly) {
  // Clips nest two deep so that damage can strike the outer clip, the inner clip, the stroke or
  // either ellipse.
  const fk_mask_ref<fk_mask> original = MakeMask<fk_mask_clip>(
      MakeMask<fk_mask_clip>(
          Stroke({Plain(0.1, 0.2), Dab(0.3, 0.4, 0.08f, 0.5f, 0.25f, true)}),
          Ellipse()),
      Ellipse());
  // Mixes text that is no number, a number too large for a double, kind names that turn one record
  // into another, and valid values, so some mutations leave a readable record.
  const char* junk[] = {"",           "nan",       "-inf", "1e400", "x",
                        "Mask/Paint", "mask/clip", "0.5",  "-3",    "true"};
  // A fixed seed gives the same sequence of edits on each run, so a failing round can be repeated.
  std::mt19937 random(17);
  int failed = 0;
  for (int round = 0; round < 400; ++round) {
    MemoryNode node = Written(*original);
    // Walk to a random node of the tree.
    MemoryNode* at = &node;
    // At each node with children the walk stops one time in three, so edits reach the root as well
    // as the leaves.
    while (!at->children.empty() && random() % 3 != 0) {
      auto it = at->children.begin();
      std::advance(it, random() % at->children.size());
      at = &it->second;
    }
    const int edits = 1 + int(random() % 3);
    for (int e = 0; e < edits; ++e) {
      switch (random() % 4) {
        case 0:
          // An earlier edit may have removed the last value, and taking a remainder by zero must
          // be avoided.
          if (!at->values.empty()) {
            auto it = at->values.begin();
            std::advance(it, random() % at->values.size());
            at->values.erase(it);
          }
          break;
        case 1:
          if (!at->values.empty()) {
            auto it = at->values.begin();
            std::advance(it, random() % at->values.size());
            it->second = junk[random() % std::size(junk)];
          }
          break;
        case 2:
          // Replaces one character in about half of the texts. The letters come from the dab
          // texts' own alphabet, so a damaged text may still parse as something else.
          for (auto& [name, texts] : at->lists)
            for (std::string& t : texts)
              if (!t.empty() && random() % 2)
                t[random() % t.size()] = "xMdr 9"[random() % 6];
          break;
        default:
          at->children.clear();
          break;
      }
    }
    // ReadMask is called directly, not through Read, so that an exception is caught by the check
    // and the returned flag can be compared with the handle.
    fk_mask_ref<fk_mask> mask;
    MemoryReader reader(node);
    bool ok = false;
    EXPECT_NO_THROW(ok = ReadMask(mask, reader, fk_mask::kAnyKind));
    EXPECT_EQ(ok, bool(mask));
    if (!ok) ++failed;
  }
  // If no record had failed, the mutations would have been too weak to test anything.
  EXPECT_GT(failed, 0);
}

}  // namespace mask_xmp_test
