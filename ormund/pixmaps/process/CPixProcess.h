// A pixel process cut into cells of a grid and a fixed number of steps per
// cell, so that long work (scaling a large pixmap) can report progress, be
// interrupted and be finished a cell, a range or an area at a time. A
// derived process does its work in ProcessStep before counting the step.
#pragma once

#include <cstdint>

#include "ormund/pixmaps/process/CPixGrid.h"

namespace Ormund {

// Called after each step with the steps just done; false stops the work.
using PixProgressCallback = bool (*)(int32_t steps, void* userData);

class CPixProcess : public CPixState {
 public:
  CPixProcess() = default;
  CPixProcess(const CPixProcess&) = default;
  CPixProcess& operator=(const CPixProcess&) = default;
  ~CPixProcess() override;

  void SetStepsPerCell(int32_t steps) { stepsPerCell_ = steps; }
  int32_t GetStepsPerCell() const { return stepsPerCell_; }

  // stepCounter may be null; it goes up by one per step done.
  virtual bool ReportProgress(int32_t steps, PixProgressCallback callback, void* userData);
  // flag is passed through for derived processes.
  virtual bool ProcessStep(int32_t column, int32_t row, int32_t* stepCounter, bool flag,
                           PixProgressCallback callback, void* userData);
  virtual bool ProcessCell(int32_t column, int32_t row, int32_t* stepCounter,
                           PixProgressCallback callback, void* userData);
  virtual int32_t StepCell(int32_t column, int32_t row, bool flag);
  virtual int64_t FinishCell(int32_t column, int32_t row);
  virtual uint32_t GetCount(int32_t column, int32_t row);
  virtual int64_t GetRemaining(int32_t column, int32_t row);
  virtual int64_t GetTarget(int32_t column, int32_t row);
  virtual bool ProcessRange(int32_t firstColumn, int32_t firstRow, int32_t columnCount,
                            int32_t rowCount, int32_t* stepCounter, PixProgressCallback callback,
                            void* userData);
  virtual int32_t StepRange(int32_t firstColumn, int32_t firstRow, int32_t columnCount,
                            int32_t rowCount);
  virtual int64_t FinishRange(int32_t firstColumn, int32_t firstRow, int32_t columnCount,
                              int32_t rowCount);
  virtual int64_t CountRange(int32_t firstColumn, int32_t firstRow, int32_t columnCount,
                             int32_t rowCount);
  virtual int64_t RemainingRange(int32_t firstColumn, int32_t firstRow, int32_t columnCount,
                                 int32_t rowCount);
  virtual int64_t TargetRange(int32_t firstColumn, int32_t firstRow, int32_t columnCount,
                              int32_t rowCount);
  virtual bool ProcessAll(int32_t* stepCounter, PixProgressCallback callback, void* userData);
  virtual int32_t StepAll();
  virtual int64_t FinishAll();
  virtual int64_t CountAll();
  virtual int64_t RemainingAll();
  virtual int64_t TargetAll();

  // The cells a pixel rectangle touches; with none, ProcessArea answers
  // true and the others 0.
  bool ProcessArea(const CRect& rect, int32_t* stepCounter, PixProgressCallback callback,
                   void* userData);
  int32_t StepArea(const CRect& rect);
  int64_t FinishArea(const CRect& rect);
  int64_t CountArea(const CRect& rect);
  int64_t RemainingArea(const CRect& rect);
  int64_t TargetArea(const CRect& rect);

 protected:
  // Hooks for work outside the cells.
  virtual bool AfterProcessAll(int32_t* stepCounter, PixProgressCallback callback, void* userData);
  virtual int32_t ExtraStep();
  virtual int64_t ExtraFinished();
  virtual int64_t ExtraCount();
  virtual int64_t ExtraRemaining();
  virtual int64_t ExtraTarget();

 private:
  int32_t stepsPerCell_ = 0;
};

}  // namespace Ormund
