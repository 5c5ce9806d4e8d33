// Local-correction masks: handles and their counts, the order between
// masks, emptiness, digests and fingerprints, clones and image dependence.
#include "fk/local/masks/fk_mask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace masks_test {

// Checks how masks are shared, ordered, digested and copied, without rendering or storing them.
// Handles share one counted mask, and a polygon that raises a global counter when destroyed shows
// when the last handle lets go. The mask value takes part in the order but not in the fingerprint,
// so masks that compare unequal can still have equal fingerprints. A fingerprint is kept once
// computed, so tests ask for it before and after changes and from several threads at once. This
// constant is the digest of no input, expected from masks without geometry.
constexpr const char* kEmptyMD5 = "D41D8CD98F00B204E9800998ECF8427E";

// Leaves just the horizontal centre and the angle to the caller, so a difference between two
// results comes from those or from a later setter.
fk_mask_ref<fk_mask_ellipse> Ellipse(double x, double angle = 0.0) {
  auto e = MakeMask<fk_mask_ellipse>();
  e->SetCenter(dng_point_real64(0.25, x));
  e->SetRadii(dng_point_real64(0.1, 0.2));
  e->SetAngle(angle);
  e->SetCenterValue(1.0);
  return e;
}

// Radius, flow and weight are fixed, so dabs made here differ in position and auto mask alone.
// Horizontal comes first.
fk_paint_dab Dab(double h, double v, bool autoMask = false) {
  fk_paint_dab d;
  d.center = dng_point_real64(v, h);
  d.radius = 0.05f;
  d.flow = 0.5f;
  d.centerWeight = 0.25f;
  d.autoMask = autoMask;
  return d;
}

fk_mask_ref<fk_mask_paint> Paint(std::initializer_list<fk_paint_dab> dabs) {
  auto p = MakeMask<fk_mask_paint>();
  for (const fk_paint_dab& d : dabs) p->AppendDab(d);
  return p;
}

// A polygon that counts its destructions.
std::atomic<int> gDestroyed{0};
class CountedPolygon : public fk_mask_polygon {
 public:
  // Runs when the mask is deleted through a handle to the base type, and the counter is atomic
  // because handles are also dropped on other threads.
  ~CountedPolygon() override { ++gDestroyed; }
};

TEST(Masks, TheLastHandleDestroysTheMaskOnce) {
  // The counter is global and outlives a test, so each part starts it at zero.
  gDestroyed = 0;
  {
    fk_mask_ref<fk_mask> second;
    {
      fk_mask_ref<fk_mask> first(new CountedPolygon);  // adopts the count
      // After this, first, third and moved all end with the inner block, and second alone keeps
      // the mask alive.
      second = first;
      fk_mask_ref<fk_mask> third = first;
      third = second;  // the same mask: nothing changes
      fk_mask_ref<fk_mask> moved = std::move(third);
      EXPECT_FALSE(third);
    }
    EXPECT_EQ(gDestroyed, 0);
    EXPECT_EQ(second->Kind(), fk_mask::kPolygon);
    // Assigning a new mask releases the old one at once, giving 1. The new one goes when second
    // leaves its scope, giving 2.
    second = fk_mask_ref<fk_mask>(new CountedPolygon);
    EXPECT_EQ(gDestroyed, 1);
  }
  EXPECT_EQ(gDestroyed, 2);

  // Handles copied and dropped on many threads at once.
  gDestroyed = 0;
  {
    fk_mask_ref<fk_mask> shared(new CountedPolygon);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&shared] {
        // Each pass raises and lowers the shared count. If two threads could lose an update, the
        // mask might be destroyed too early or not at all.
        for (int i = 0; i < 10000; ++i) fk_mask_ref<fk_mask> copy = shared;
      });
    for (std::thread& t : threads) t.join();
    // All threads have been joined, and the original handle still holds the mask, so nothing may
    // have been destroyed yet.
    EXPECT_EQ(gDestroyed, 0);
  }
  EXPECT_EQ(gDestroyed, 1);
}

TEST(Masks, HandlesOrderByIdentityKindValueThenFields) {
  const fk_mask_ref<fk_mask> null;
  const fk_mask_ref<fk_mask> polygon = MakeMask<fk_mask_polygon>();
  const fk_mask_ref<fk_mask> left = Ellipse(0.1);
  const fk_mask_ref<fk_mask> right = Ellipse(0.9);
  // By position this ellipse would come after left, 0.9 against 0.1. The -1 expected below can
  // therefore come just from its lower mask value.
  auto lowValue = Ellipse(0.9);
  lowValue->SetMaskValue(0.5);

  struct Case {
    const fk_mask_ref<fk_mask>* a;
    const fk_mask_ref<fk_mask>* b;
    int32_t order;
  } cases[] = {
      {&null, &null, 0},   {&null, &polygon, -1}, {&polygon, &null, 1},
      {&left, &left, 0},   {&polygon, &left, -1},  // kind 0 before kind 1
      {&left, &right, -1}, {&right, &left, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareMaskRefs(*c.a, *c.b), c.order)
        << (c.a - &null) << " " << (c.b - &null);
  // The value decides before the fields.
  EXPECT_EQ(CompareMaskRefs(lowValue, left), -1);

  // A field that is not a number orders after, from either side.
  auto nan = Ellipse(std::nan(""));
  // Both directions give 1, so the order is no longer symmetric once a field is NaN. Sorting masks
  // relies on their fields being numbers.
  EXPECT_EQ(nan->Compare(*left), 1);
  EXPECT_EQ(left->Compare(*nan), 1);
}

TEST(Masks, EachKindComparesItsOwnFields) {
  // Ellipses: the angle takes no part, in the order or the digest.
  auto a = Ellipse(0.5, 10.0), b = Ellipse(0.5, 80.0);
  EXPECT_EQ(a->Compare(*b), 0);
  EXPECT_EQ(a->Fingerprint(), b->Fingerprint());
  // Unlike the angle, the perimeter value does count: a keeps its lower default and orders first.
  b->SetPerimeterValue(0.5);
  EXPECT_EQ(a->Compare(*b), -1);

  // Strokes: fewer dabs first, then dab by dab; the stroke's own values
  // take no part.
  auto p1 = Paint({Dab(0.1, 0.2)});
  // Begins with the same dab as p1, so the number of dabs is what separates them.
  auto p2 = Paint({Dab(0.1, 0.2), Dab(0.3, 0.4)});
  auto p3 = Paint({Dab(0.1, 0.2, true)});
  // The larger radius belongs to the stroke and not to a dab, so the order against p1 still comes
  // from the auto mask flag.
  p3->SetRadius(0.7);
  EXPECT_EQ(p1->Compare(*p2), -1);
  EXPECT_EQ(p1->Compare(*p3), -1);  // auto mask off first
  EXPECT_EQ(p3->Compare(*p1), 1);
  auto p4 = Paint({Dab(0.1, 0.2)});
  p4->SetFlow(0.1);
  EXPECT_EQ(p1->Compare(*p4), 0);

  auto g1 = MakeMask<fk_mask_gradient>(), g2 = MakeMask<fk_mask_gradient>();
  g2->SetFullPoint(dng_point_real64(0.0, 1.0));
  EXPECT_EQ(g1->Compare(*g2), -1);

  auto q1 = MakeMask<fk_mask_polygon>(), q2 = MakeMask<fk_mask_polygon>();
  // q1 is lower down but further left: horizontal 0.1 against 0.2. Comparing vertical first would
  // give 1 instead of -1.
  q1->AppendPoint(dng_point_real64(0.9, 0.1));
  q2->AppendPoint(dng_point_real64(0.1, 0.2));
  EXPECT_EQ(q1->Compare(*q2), -1);  // horizontal before vertical

  auto c1 = MakeMask<fk_mask_clip>(a, nullptr);
  auto c2 = MakeMask<fk_mask_clip>(a, b);
  EXPECT_EQ(c1->Compare(*c2), -1);  // a missing clip orders first
  EXPECT_EQ(c2->Compare(*MakeMask<fk_mask_clip>(a, b)), 0);
}

TEST(Masks, EmptinessByKind) {
  auto flat = Ellipse(0.5);
  // One zero radius is enough to make an ellipse empty; the other stays at 0.1.
  flat->SetRadii(dng_point_real64(0.1, 0.0));
  auto point = MakeMask<fk_mask_gradient>();
  point->SetZeroPoint(dng_point_real64(0.5, 0.5));
  point->SetFullPoint(dng_point_real64(0.5, 0.5));
  auto ramp = MakeMask<fk_mask_gradient>();
  ramp->SetFullPoint(dng_point_real64(0.5, 0.0));
  // A clip is empty when its mask member is empty or missing. An empty clip member does not make
  // it so, as the pair of cases with flat in either place shows.
  struct Case {
    fk_mask_ref<fk_mask> mask;
    bool empty;
  } cases[] = {
      {Ellipse(0.5), false},
      {flat, true},
      {point, true},
      {ramp, false},
      {Paint({}), true},
      {Paint({Dab(0, 0)}), false},
      {MakeMask<fk_mask_polygon>(), true},
      {MakeMask<fk_mask_clip>(flat, Ellipse(0.5)), true},
      {MakeMask<fk_mask_clip>(Ellipse(0.5), flat), false},
      {MakeMask<fk_mask_clip>(nullptr, Ellipse(0.5)), true},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cases[i].mask->IsEmpty(), cases[i].empty) << i;
}

TEST(Masks, FingerprintsFollowGeometryOnly) {
  // The wrappers give the list one element type, as the three kinds have different handle types.
  for (const fk_mask_ref<fk_mask>& m :
       {fk_mask_ref<fk_mask>(Paint({})),
        fk_mask_ref<fk_mask>(MakeMask<fk_mask_polygon>()),
        fk_mask_ref<fk_mask>(MakeMask<fk_mask_clip>(nullptr, nullptr))})
    EXPECT_EQ(m->Fingerprint().ToHexText(), kEmptyMD5) << m->Kind();

  auto p = Paint({Dab(0.1, 0.2), Dab(0.3, 0.4)});
  // Asking now makes the stroke keep its digest, so the later checks also cover whether a kept
  // digest is dropped at the right time.
  const dng_md5_fingerprint before = p->Fingerprint();
  p->SetMaskValue(0.25);
  EXPECT_EQ(p->Fingerprint(), before);
  auto flipped = Paint({Dab(0.1, 0.2), Dab(0.3, 0.4, true)});
  EXPECT_NE(flipped->Fingerprint(), before);
  // An appended dab is seen even after the digest was kept.
  p->AppendDab(Dab(0.5, 0.5));
  EXPECT_NE(p->Fingerprint(), before);

  // A clip digests its members' fingerprints, in order; the mask value
  // of a member is still left out.
  auto e = Ellipse(0.5);
  auto clip = MakeMask<fk_mask_clip>(p, e);
  // Rebuilds the clip's digest by hand: 16 bytes from the mask, then 16 from the clip member.
  // Swapping the members must change it, as the last check shows.
  dng_md5_printer printer;
  printer.AddBytes(p->Fingerprint().data, 16);
  printer.AddBytes(e->Fingerprint().data, 16);
  EXPECT_EQ(clip->Fingerprint(), printer.DigestResult());
  EXPECT_NE(MakeMask<fk_mask_clip>(e, p)->Fingerprint(), clip->Fingerprint());

  // The name is digested only on request.
  auto named = Ellipse(0.5);
  dng_md5_printer withName, without;
  dng_utf8_string name;
  name.AssignText("n");
  named->SetName(name);
  named->AddDigest(withName, true);
  named->AddDigest(without, false);
  // Without the name, the digest equals the fingerprint of an unnamed ellipse with the same
  // geometry, so renaming a mask leaves its fingerprint alone.
  EXPECT_EQ(without.DigestResult(), e->Fingerprint());
  EXPECT_NE(withName.DigestResult(), e->Fingerprint());

  // Threads asking at once all get the one digest.
  auto fresh = Paint({Dab(0.1, 0.2), Dab(0.3, 0.4)});
  std::vector<dng_md5_fingerprint> seen(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] { seen[t] = fresh->Fingerprint(); });
  for (std::thread& t : threads) t.join();
  // Comes from a separate stroke on one thread; comparing the four results just with each other
  // would miss a shared wrong value.
  const dng_md5_fingerprint expected =
      Paint({Dab(0.1, 0.2), Dab(0.3, 0.4)})->Fingerprint();
  for (const dng_md5_fingerprint& f : seen) EXPECT_EQ(f, expected);
}

TEST(Masks, ClonesAreEqualAndIndependent) {
  dng_utf8_string name;
  name.AssignText("stroke");
  auto p = Paint({Dab(0.1, 0.2, true)});
  p->SetName(name);
  p->SetRadius(0.3);
  p->SetFlow(0.2);
  p->SetCenterWeight(0.4);
  p->SetMaskValue(-0.5);
  (void)p->Fingerprint();  // kept, and copied with the rest
  const fk_mask_ref<fk_mask> copy = p->Clone();
  ASSERT_NE(copy.Get(), p.Get());
  EXPECT_EQ(CompareMaskRefs(copy, p), 0);
  EXPECT_EQ(copy->Fingerprint(), p->Fingerprint());
  EXPECT_EQ(copy->Name(), name);
  const auto* c = static_cast<const fk_mask_paint*>(copy.Get());
  // Comparison ignores the stroke's own radius, flow and weight, so a clone that lost them would
  // still compare equal. They are checked one by one.
  EXPECT_EQ(c->Radius(), 0.3);
  EXPECT_EQ(c->Flow(), 0.2);
  EXPECT_EQ(c->CenterWeight(), 0.4);
  EXPECT_TRUE(copy->DependsOnImage());
  // The copy must keep its single dab, which shows that the two strokes do not share a dab list.
  p->AppendDab(Dab(0.9, 0.9));
  EXPECT_EQ(c->DabCount(), 1u);

  auto clip = MakeMask<fk_mask_clip>(Ellipse(0.5), nullptr);
  const fk_mask_ref<fk_mask> clipCopy = clip->Clone();
  const auto* cc = static_cast<const fk_mask_clip*>(clipCopy.Get());
  // Cloning a clip clones its member too, so changing one clip's mask cannot reach the other. An
  // absent member stays absent.
  EXPECT_NE(cc->Mask().Get(), clip->Mask().Get());
  EXPECT_FALSE(cc->Clip());
  EXPECT_EQ(CompareMaskRefs(clipCopy, clip), 0);
}

TEST(Masks, OnlyAutoMaskDabsDependOnTheImage) {
  EXPECT_FALSE(Paint({Dab(0, 0), Dab(1, 1)})->DependsOnImage());
  // One auto mask dab among plain ones is enough, so the check must look past the first dab.
  EXPECT_TRUE(Paint({Dab(0, 0), Dab(1, 1, true)})->DependsOnImage());
  EXPECT_FALSE(Ellipse(0.5)->DependsOnImage());
  // This kind has a name even though the settings reader refuses a record that carries it.
  // kAnyKind is a wildcard for reading and has no name, so callers must expect null.
  EXPECT_STREQ(fk_mask::KindName(fk_mask::kCombine), "Mask/Combine");
  EXPECT_EQ(fk_mask::KindName(fk_mask::kAnyKind), nullptr);
}

}  // namespace masks_test
