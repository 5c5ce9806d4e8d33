// The data behind camera identification: the Canon and Sony model
// identifiers, and per make (in the order they are tried) the model keys
// with the index each gives. Kept apart from the rules that walk them so a
// test can check the tables as a whole.
#pragma once

#include <cstdint>
#include <span>

struct fk_canon_model_id {
  uint32_t fModelID;
  uint32_t fIndex;
};

// One Sony identifier stands for two bodies; the Model tells them apart.
struct fk_sony_model_id {
  uint32_t fModelID;
  uint32_t fIndex;
  const char* fOtherModel;  // null when the identifier alone decides
  uint32_t fOtherIndex;     // the index when Model equals fOtherModel
};

struct fk_model_key {
  enum Match : uint8_t { kEquals, kStartsWith, kEndsWith };
  const char* fText;
  Match fMatch;
  uint32_t fIndex;
};

// A make decides its branch: its keys are tried in order and, when none
// matches, the camera is not identified; later makes are not tried.
struct fk_make_branch {
  const char* fMake;
  bool fMakeMustEqual;  // else the Make starts with it
  std::span<const fk_model_key> fKeys;
};

std::span<const fk_canon_model_id> CanonModelIDTable();
std::span<const fk_sony_model_id> SonyModelIDTable();
std::span<const fk_make_branch> MakeBranchTable();
