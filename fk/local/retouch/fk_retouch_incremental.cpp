/*
 * Updates a rendered retouch image after its list changed, by restoring rectangles and rendering
 * only the affected spots. BuildTempSpotLists pairs equal spots and marks the rest, SortByIndex
 * puts both lists back into application order, and Walk turns the marks into rectangles. Walk must
 * come after that sort, since it uses fPartner as a position in the vector. RenderIncremental then
 * restores from the base image or the saved one, renders marked spots in list order and stores the
 * list for the next comparison. ChangedAreas reports the same comparison as rectangles, while
 * MarkUnchanged reads the marks without the walk.
 */
#include "fk/local/retouch/fk_retouch_incremental.h"

#include <algorithm>
#include <cstdlib>

#include "dng/base/dng_host.h"
#include "dng/image/dng_image.h"

bool fk_retouch_temp_spot::IsSame(const fk_retouch_temp_spot& o) const {
  if (fCenter != o.fCenter || fRadius != o.fRadius ||
      fSourceState != o.fSourceState)
    return false;
  if (fSourceState != kSourceInvalid && fSource != o.fSource) return false;
  return fSpotType == o.fSpotType && fOpacity == o.fOpacity;
}

bool fk_retouch_temp_spot::Less(const fk_retouch_temp_spot& o) const {
  if (fCenter.h != o.fCenter.h) return fCenter.h < o.fCenter.h;
  if (fCenter.v != o.fCenter.v) return fCenter.v < o.fCenter.v;
  if (fRadius != o.fRadius) return fRadius < o.fRadius;
  // Spots that differ in nothing but fSourceState are not the same, yet neither is less. The merge
  // then marks the new one added and tries the old one against the next.
  if (fSourceState != kSourceInvalid || o.fSourceState != kSourceInvalid) {
    if (fSource.h != o.fSource.h) return fSource.h < o.fSource.h;
    if (fSource.v != o.fSource.v) return fSource.v < o.fSource.v;
  }
  if (fSpotType != o.fSpotType) return fSpotType < o.fSpotType;
  return fOpacity < o.fOpacity;
}

// The index breaks ties between equal spots, so the merge pairs duplicates first with first and
// leaves the surplus at the end of the run.
bool fk_retouch_temp_spot::SortBefore(const fk_retouch_temp_spot& o) const {
  return Less(o) || (IsSame(o) && fIndex < o.fIndex);
}

namespace {

using temp_list = std::vector<fk_retouch_temp_spot>;

void Fill(const fk_retouch_info& list, temp_list& temp, int32_t mode) {
  temp.clear();
  for (uint32_t k = 0; k < list.Count(); ++k) {
    fk_retouch_spot spot = list.Spot(k);
    // Changed on the copy only. With both states invalid, IsSame ignores fSource, so spots that
    // differ just in their source still pair.
    if (mode == 1) spot.fSourceState = fk_retouch_spot::kSourceInvalid;
    if (mode == 2 && spot.fSourceState == fk_retouch_spot::kSourceInvalid)
      continue;
    // The index counts kept spots, not list positions: in mode 2 a list of sourced, sourceless,
    // sourced gives indices 0 and 1.
    temp.emplace_back(spot, int32_t(temp.size()));
  }
}

void SortByIndex(temp_list& temp) {
  std::sort(temp.begin(), temp.end(),
            [](const fk_retouch_temp_spot& a, const fk_retouch_temp_spot& b) {
              return a.fIndex < b.fIndex;
            });
}

bool MeetsAny(const dng_rect_int32& r,
              const std::vector<dng_rect_int32>& list) {
  for (size_t k = 0; k < list.size(); ++k)
    if (IntersectRects(r, list[k]).NotEmpty()) return true;
  return false;
}

// The walk of two marked lists in index order: D collects what to restore
// and render again, C what changed so far.
void Walk(temp_list& oldTemp, temp_list& newTemp, const dng_rect_int32& area,
          double aspect, std::vector<dng_rect_int32>& d,
          std::vector<dng_rect_int32>& c) {
  using spot = fk_retouch_temp_spot;
  size_t i = 0;
  size_t j = 0;
  while (i < oldTemp.size() || j < newTemp.size()) {
    // With the old list used up, the new spots left are additions. Their rectangles need not enter
    // C, which is only tested against later pairs; callers find them by their mark.
    if (i == oldTemp.size()) {
      ++j;
      continue;
    }
    spot& o = oldTemp[i];
    // A removed spot's pixels must be restored, hence D, and later spots may have read them, hence
    // C.
    if (j == newTemp.size() || o.fMark == spot::kRemoved) {
      const dng_rect_int32 b = o.Bounds(area, aspect);
      d.push_back(b);
      c.push_back(b);
      ++i;
      continue;
    }
    spot& n = newTemp[j];
    // An added spot draws over what is there, so nothing is restored for it, but later spots that
    // overlap or read its area are affected.
    if (n.fMark == spot::kAdded) {
      c.push_back(n.Bounds(area, aspect));
      ++j;
      continue;
    }
    if (static_cast<const fk_retouch_spot&>(o) ==
        static_cast<const fk_retouch_spot&>(n)) {
      const dng_rect_int32 b = n.Bounds(area, aspect);
      // An unchanged spot is stale once an earlier change touches its own area or the area its
      // source is read from. It then counts as a change itself, so the effect passes down the
      // list.
      if (n.fMark != spot::kRenderAgain &&
          (MeetsAny(b, c) || MeetsAny(n.SourceReadArea(area, aspect), c))) {
        d.push_back(b);
        n.fMark = spot::kRenderAgain;
      }
      if (n.fMark == spot::kRenderAgain) c.push_back(b);
      ++i;
      ++j;
      continue;
    }
    // Both are unchanged but the orders differ here: the one that moved
    // farther counts as moved.
    const size_t dOld = size_t(std::abs(int64_t(i) - o.fPartner));
    // Example: old A B C, new B C A. At the start A is 2 places from its partner and B is 1, so A
    // becomes removed here and added at the end, while B and C still pair. Neither index advances;
    // the new mark steers the next round, and a tie moves the old spot.
    const size_t dNew = size_t(std::abs(int64_t(j) - n.fPartner));
    if (dOld >= dNew) {
      o.fMark = spot::kRemoved;
      newTemp[size_t(o.fPartner)].fMark = spot::kAdded;
    } else {
      oldTemp[size_t(n.fPartner)].fMark = spot::kRemoved;
      n.fMark = spot::kAdded;
    }
  }
}

size_t LeadingUnchanged(const temp_list& temp) {
  size_t k = 0;
  while (k < temp.size() && temp[k].fMark == fk_retouch_temp_spot::kUnchanged)
    ++k;
  return k;
}

}  // namespace

void BuildTempSpotLists(const fk_retouch_info& oldList,
                        const fk_retouch_info& newList, temp_list& oldTemp,
                        temp_list& newTemp, int32_t mode) {
  using spot = fk_retouch_temp_spot;
  Fill(oldList, oldTemp, mode);
  Fill(newList, newTemp, mode);
  auto before = [](const spot& a, const spot& b) { return a.SortBefore(b); };
  std::sort(oldTemp.begin(), oldTemp.end(), before);
  std::sort(newTemp.begin(), newTemp.end(), before);
  size_t i = 0;
  size_t j = 0;
  while (i < oldTemp.size() && j < newTemp.size()) {
    if (oldTemp[i].IsSame(newTemp[j])) {
      oldTemp[i].fMark = newTemp[j].fMark = spot::kUnchanged;
      // Partners hold fIndex rather than i or j, which are positions in the merge order and lose
      // their meaning once callers sort back.
      oldTemp[i].fPartner = newTemp[j].fIndex;
      newTemp[j].fPartner = oldTemp[i].fIndex;
      ++i;
      ++j;
    } else if (oldTemp[i].Less(newTemp[j])) {
      oldTemp[i++].fMark = spot::kRemoved;
    } else {
      newTemp[j++].fMark = spot::kAdded;
    }
  }
  for (; i < oldTemp.size(); ++i) oldTemp[i].fMark = spot::kRemoved;
  for (; j < newTemp.size(); ++j) newTemp[j].fMark = spot::kAdded;
}

dng_rect_int32 fk_retouch_info::RenderIncremental(
    dng_host& host, const dng_image& base, std::unique_ptr<dng_image>& result,
    const dng_rect_int32& area, double aspect,
    std::unique_ptr<fk_retouch_incremental_state>& state) const {
  using spot = fk_retouch_temp_spot;
  // Without a previous state or image every spot is rendered over a copy of the base. No saved
  // image is made here, so the next change restores from the base.
  if (!state || !result) {
    result = base.Clone();
    const dng_rect_int32 dirty = RenderFrom(host, *result, area, aspect, 0);
    state = std::make_unique<fk_retouch_incremental_state>();
    state->fList = *this;
    return dirty;
  }

  temp_list oldTemp;
  temp_list newTemp;
  BuildTempSpotLists(state->fList, *this, oldTemp, newTemp, 2);
  SortByIndex(oldTemp);
  SortByIndex(newTemp);
  std::vector<dng_rect_int32> d;
  std::vector<dng_rect_int32> c;
  Walk(oldTemp, newTemp, area, aspect, d, c);

  // Counts are of spots with a source: the temporary lists' own indices.
  // Counting the others too would take the saved image for another spot
  // once one without a source leaves the list.
  const size_t oldCount = oldTemp.size();
  bool fromSaved = false;
  if (state->fSaved) {
    // With three old spots, changing the third gives 2 and 2, and 2 + 1 >= 3 lets the saved image
    // serve. Changing the second gives 1 and 1, so the work restarts from the base.
    const size_t a = LeadingUnchanged(oldTemp);
    const size_t b = LeadingUnchanged(newTemp);
    if (a == oldTemp.size() && b == newTemp.size()) {
      state->fList = *this;
      return dng_rect_int32();
    }
    // The changes start at or after the old list's last spot.
    fromSaved = a + 1 >= oldCount && b + 1 >= oldCount;
  }
  if (!fromSaved) {
    // The base holds no spots at all, so restoring from it also wipes unchanged spots inside the
    // rectangles, and these have to be drawn again.
    state->fSaved.reset();
    // Unchanged spots over restored rectangles render again, and what they
    // read must be restored too, until nothing more is drawn in.
    size_t from = 0;
    for (;;) {
      const size_t end = d.size();
      bool added = false;
      for (spot& n : newTemp) {
        if (n.fMark != spot::kUnchanged) continue;
        // Only the rectangles of the previous pass count.
        bool meets = false;
        for (size_t k = from; k < end && !meets; ++k)
          meets = IntersectRects(n.Bounds(area, aspect), d[k]).NotEmpty();
        if (!meets) continue;
        d.push_back(n.ReadArea(area, aspect));
        d.push_back(n.SourceReadArea(area, aspect));
        n.fMark = spot::kRenderAgain;
        added = true;
      }
      from = end;
      if (!added) break;
    }
  }

  // The saved image already contains the spots before the old last one, so restoring from it
  // leaves them intact.
  const dng_image& restoreFrom = fromSaved ? *state->fSaved : base;
  dng_rect_int32 dirty;
  for (const dng_rect_int32& r : d) {
    const dng_rect_int32 part =
        IntersectRects(IntersectRects(r, area), result->Bounds());
    if (part.IsEmpty()) continue;
    result->CopyAreaFrom(restoreFrom, part, 0, 0, result->Planes());
    dirty = UnionRects(dirty, part);
  }

  bool renderedLast = false;
  for (const spot& n : newTemp) {
    if (n.fMark != spot::kAdded && n.fMark != spot::kRenderAgain) continue;
    const bool last = size_t(n.fIndex) + 1 == newTemp.size();
    if (last) {
      renderedLast = true;
      // The saved image still fits if the last spot keeps its position: with three old spots, a
      // changed third has index 2 and 2 + 1 = 3. A fourth spot needs a new copy, taken before it
      // is drawn. A lone spot needs none, as the base serves.
      const bool keep = state->fSaved && size_t(n.fIndex) + 1 == oldCount;
      if (n.fIndex > 0 && !keep) state->fSaved = result->Clone();
    }
    n.Render(host, *result, area, aspect, dirty);
  }
  // A last spot that was not rendered means no copy was taken before it, as when the old last spot
  // is removed, so a saved image would belong to another position.
  if (!renderedLast) state->fSaved.reset();
  state->fList = *this;
  return dirty;
}

void fk_retouch_info::ChangedAreas(const fk_retouch_info& oldList,
                                   const dng_rect_int32& area, double aspect,
                                   std::vector<dng_rect_int32>& rects) const {
  temp_list oldTemp;
  temp_list newTemp;
  BuildTempSpotLists(oldList, *this, oldTemp, newTemp, 2);
  SortByIndex(oldTemp);
  SortByIndex(newTemp);
  std::vector<dng_rect_int32> d;
  std::vector<dng_rect_int32> c;
  Walk(oldTemp, newTemp, area, aspect, d, c);
  // Appends to rects without clearing it. A spot rendered again appears twice, once from D and
  // once from the loop below.
  for (const dng_rect_int32& r : d) {
    const dng_rect_int32 part = IntersectRects(r, area);
    if (part.NotEmpty()) rects.push_back(part);
  }
  for (const fk_retouch_temp_spot& n : newTemp)
    if (n.fMark == fk_retouch_temp_spot::kAdded ||
        n.fMark == fk_retouch_temp_spot::kRenderAgain)
      rects.push_back(n.Bounds(area, aspect));
}

void fk_retouch_info::MarkUnchanged(const fk_retouch_info& oldList,
                                    std::vector<bool>& bits,
                                    int32_t mode) const {
  temp_list oldTemp;
  temp_list newTemp;
  BuildTempSpotLists(oldList, *this, oldTemp, newTemp, mode);
  // No walk runs here, so a spot that only changed its place in the list still counts as
  // unchanged.
  bits.assign(Count(), false);
  for (const fk_retouch_temp_spot& n : newTemp)
    if (n.fMark == fk_retouch_temp_spot::kUnchanged &&
        size_t(n.fIndex) < bits.size())
      bits[size_t(n.fIndex)] = true;
}
