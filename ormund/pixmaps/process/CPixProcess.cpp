/*
 * Drives work that is split into grid cells, each owing a number of steps, with progress kept in
 * the per-cell counts of CPixState. Two paths lead to ProcessStep: ProcessCell passes on a
 * callback that can stop the work, while StepCell runs without one and answers the steps done.
 * Ranges walk the cells row by row, whole-grid forms add the hooks, and area forms first turn
 * pixels into a cell range. Because progress lives in the counts, stopped work resumes where it
 * left off. SetStepsPerCell comes first: the default target of 0 leaves nothing to do.
 */
#include "ormund/pixmaps/process/CPixProcess.h"

namespace Ormund {

CPixProcess::~CPixProcess() = default;

bool CPixProcess::ReportProgress(int32_t steps, PixProgressCallback callback, void* userData) {
  return callback ? callback(steps, userData) : true;
}

// The step is counted before it is reported, so a callback that answers false stops the work but
// this step stays counted. With 4 steps per cell and a count of 3, one call counts to 4 and
// reports 1; the next finds 4 >= 4 and answers true without counting or reporting.
bool CPixProcess::ProcessStep(int32_t column, int32_t row, int32_t* stepCounter, bool,
                              PixProgressCallback callback, void* userData) {
  const uint32_t n = CPixState::GetCount(column, row);
  if (int64_t{n} >= stepsPerCell_) return true;
  SetCount(column, row, n + 1);
  if (stepCounter) ++*stepCounter;
  return ReportProgress(1, callback, userData);
}

bool CPixProcess::ProcessCell(int32_t column, int32_t row, int32_t* stepCounter,
                              PixProgressCallback callback, void* userData) {
  bool result = true;
  while (result && int64_t{GetCount(column, row)} < GetTarget(column, row)) {
    // An override of GetTarget may ask for more than stepsPerCell_, where the base ProcessStep
    // answers true without counting. Comparing the counts catches that.
    const uint32_t before = GetCount(column, row);
    result = ProcessStep(column, row, stepCounter, true, callback, userData);
    // A step that did not count would otherwise repeat for ever.
    if (GetCount(column, row) == before) break;
  }
  return result;
}

int32_t CPixProcess::StepCell(int32_t column, int32_t row, bool flag) {
  int32_t steps = 0;
  (void)ProcessStep(column, row, &steps, flag, nullptr, nullptr);  // no callback: always true
  return steps;
}

int64_t CPixProcess::FinishCell(int32_t column, int32_t row) {
  int64_t total = 0;
  while (int64_t{GetCount(column, row)} < GetTarget(column, row)) {
    const int32_t done = StepCell(column, row, true);
    // Zero steps means the count can no longer move towards the target, so going on would loop
    // without end.
    if (done == 0) break;
    total += done;
  }
  return total;
}

uint32_t CPixProcess::GetCount(int32_t column, int32_t row) {
  return CPixState::GetCount(column, row);
}

int64_t CPixProcess::GetRemaining(int32_t column, int32_t row) {
  return GetTarget(column, row) - int64_t{GetCount(column, row)};
}

int64_t CPixProcess::GetTarget(int32_t, int32_t) { return stepsPerCell_; }

bool CPixProcess::ProcessRange(int32_t fc, int32_t fr, int32_t nc, int32_t nr, int32_t* stepCounter,
                               PixProgressCallback callback, void* userData) {
  for (int32_t r = fr; r < fr + nr; ++r)
    for (int32_t c = fc; c < fc + nc; ++c)
      if (!ProcessCell(c, r, stepCounter, callback, userData)) return false;
  return true;
}

// Each call searches from the first cell again, passing over finished cells because they answer 0,
// and stops at the first one that did something. An answer of 0 therefore means that no cell in
// the range had a step to do.
int32_t CPixProcess::StepRange(int32_t fc, int32_t fr, int32_t nc, int32_t nr) {
  for (int32_t r = fr; r < fr + nr; ++r)
    for (int32_t c = fc; c < fc + nc; ++c)
      if (const int32_t done = StepCell(c, r, false)) return done;
  return 0;
}

namespace {

template <class F>
int64_t SumRange(int32_t fc, int32_t fr, int32_t nc, int32_t nr, F f) {
  int64_t total = 0;
  for (int32_t r = fr; r < fr + nr; ++r)
    for (int32_t c = fc; c < fc + nc; ++c) total += f(c, r);
  return total;
}

}  // namespace

int64_t CPixProcess::FinishRange(int32_t fc, int32_t fr, int32_t nc, int32_t nr) {
  return SumRange(fc, fr, nc, nr, [this](int32_t c, int32_t r) { return FinishCell(c, r); });
}

int64_t CPixProcess::CountRange(int32_t fc, int32_t fr, int32_t nc, int32_t nr) {
  return SumRange(fc, fr, nc, nr, [this](int32_t c, int32_t r) { return int64_t{GetCount(c, r)}; });
}

int64_t CPixProcess::RemainingRange(int32_t fc, int32_t fr, int32_t nc, int32_t nr) {
  return SumRange(fc, fr, nc, nr, [this](int32_t c, int32_t r) { return GetRemaining(c, r); });
}

int64_t CPixProcess::TargetRange(int32_t fc, int32_t fr, int32_t nc, int32_t nr) {
  return SumRange(fc, fr, nc, nr, [this](int32_t c, int32_t r) { return GetTarget(c, r); });
}

bool CPixProcess::ProcessAll(int32_t* stepCounter, PixProgressCallback callback, void* userData) {
  if (!ProcessRange(0, 0, GetColumns(), GetRows(), stepCounter, callback, userData)) return false;
  return AfterProcessAll(stepCounter, callback, userData);
}

int32_t CPixProcess::StepAll() {
  const int32_t done = StepRange(0, 0, GetColumns(), GetRows());
  // Work outside the cells gets its turn only when no cell had a step to do, so a caller that
  // repeats until 0 covers both.
  return done != 0 ? done : ExtraStep();
}

int64_t CPixProcess::FinishAll() {
  return FinishRange(0, 0, GetColumns(), GetRows()) + ExtraFinished();
}

int64_t CPixProcess::CountAll() { return CountRange(0, 0, GetColumns(), GetRows()) + ExtraCount(); }

int64_t CPixProcess::RemainingAll() {
  return RemainingRange(0, 0, GetColumns(), GetRows()) + ExtraRemaining();
}

int64_t CPixProcess::TargetAll() {
  return TargetRange(0, 0, GetColumns(), GetRows()) + ExtraTarget();
}

bool CPixProcess::ProcessArea(const CRect& rect, int32_t* stepCounter, PixProgressCallback callback,
                              void* userData) {
  int32_t c, r, nc, nr;
  // The four values are read only after CellRange has answered true, so they need no starting
  // value.
  if (!CellRange(rect, c, r, nc, nr)) return true;
  return ProcessRange(c, r, nc, nr, stepCounter, callback, userData);
}

// The range methods are virtual, so a derived process that overrides one changes its area form
// too.
#define TW_AREA_FORM(Type, Name, Range)           \
  Type CPixProcess::Name(const CRect& rect) {     \
    int32_t c, r, nc, nr;                         \
    if (!CellRange(rect, c, r, nc, nr)) return 0; \
    return Range(c, r, nc, nr);                   \
  }

TW_AREA_FORM(int32_t, StepArea, StepRange)
TW_AREA_FORM(int64_t, FinishArea, FinishRange)
TW_AREA_FORM(int64_t, CountArea, CountRange)
TW_AREA_FORM(int64_t, RemainingArea, RemainingRange)
TW_AREA_FORM(int64_t, TargetArea, TargetRange)

#undef TW_AREA_FORM

bool CPixProcess::AfterProcessAll(int32_t*, PixProgressCallback, void*) { return true; }
// Zero tells the caller of StepAll that nothing is left. An override has to reach 0 as well once
// its work is done.
int32_t CPixProcess::ExtraStep() { return 0; }
int64_t CPixProcess::ExtraFinished() { return 0; }
int64_t CPixProcess::ExtraCount() { return 0; }
int64_t CPixProcess::ExtraRemaining() { return 0; }
int64_t CPixProcess::ExtraTarget() { return 0; }

}  // namespace Ormund
