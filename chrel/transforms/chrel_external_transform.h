// A profile-to-profile transform whose work the system's colour engine does,
// through the system colour library the context binds. Pixels reach it as
// the library's fixed-size colour records; identical requests share one
// transform while it lives.
#pragma once

#include <cstdint>

#include "chrel/core/chrel_memory_reservation.h"
#include "chrel/transforms/chrel_transform.h"

namespace platform {
struct ColorTransformObject;
}

namespace chrel {

class ChrelProfile;

// The colour record a space travels in ('CS01' .. 'CS13'), 'null' for a
// space the system engine has no record for.
[[nodiscard]] uint32_t ChrelExternalRecordOf(uint32_t space);
// The library's colour type of a record; 'icmE' for any other code.
[[nodiscard]] uint32_t ChrelExternalColorType(uint32_t record);

class ChrelExternalTransform : public ChrelTransform {
 public:
  struct Key {
    int32_t sourceSpace = 0;
    int32_t destinationSpace = 0;
    bool sourceFlatXYZ = false;
    bool destinationFlatXYZ = false;
    uint32_t engine = 0;
    uint32_t matcher = 0;
    int32_t intent = 0;
    uint8_t flag = 0;
    uint32_t sourceCRC = 0;
    uint32_t destinationCRC = 0;  // 0 without a destination
    bool operator==(const Key& other) const = default;
  };

  ChrelExternalTransform(ChrelGlobals* context, const Key& key);
  ~ChrelExternalTransform() override;

  bool CanOptimize() override;
  bool CanRunInParallel() override { return false; }
  void EvaluateBlock(const void* source, void* destination, uint32_t count,
                     uint32_t sourceLayout,
                     uint32_t destinationLayout) override;

  const Key& GetKey() const { return fKey; }
  const ChrelMemoryReservation& Reservation() const { return fReservation; }

 private:
  friend ChrelTransform* ChrelMakeExternalTransform(ChrelProfile*,
                                                    ChrelProfile*, int32_t,
                                                    uint32_t, uint32_t,
                                                    uint8_t);
  platform::ColorTransformObject* fHandle = nullptr;
  ChrelMemoryReservation fReservation;
  Key fKey;
};

// The live transform with this key (one more reference) or a new one.
// 'uCMS' for an engine other than 'icm2' or a missing library; 'icmE' for
// what the system engine refuses; 'memF' when the client refuses memory.
[[nodiscard]] ChrelTransform* ChrelMakeExternalTransform(
    ChrelProfile* source, ChrelProfile* destination, int32_t intent,
    uint32_t engine, uint32_t matcher, uint8_t flag);

// The system engine's calls. A handle holds one load of the library until
// it is deleted.
[[nodiscard]] platform::ColorTransformObject* ChrelICMCreateTransform(
    ChrelProfile* source, ChrelProfile* destination, int32_t intent,
    uint32_t matcher, ChrelMemoryReservation& reservation);
void ChrelICMTranslate(ChrelGlobals* context,
                       platform::ColorTransformObject* handle,
                       const void* source, void* destination,
                       uint32_t sourceRecord, uint32_t destinationRecord,
                       uint32_t count);
void ChrelICMDeleteTransform(ChrelGlobals* context,
                             platform::ColorTransformObject* handle);

}  // namespace chrel
