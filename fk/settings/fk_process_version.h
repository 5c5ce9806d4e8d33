// The process version of a settings set: which generation of rendering
// algorithms applies. One word packs up to four version numbers, a byte
// each from the top (0x05070000 is 5.7); all ones means unset.
#pragma once

#include <cstdint>

class fk_params_reader;
class fk_params_writer;

class fk_process_version {
 public:
  static constexpr uint32_t kUnset = 0xFFFFFFFFu;
  static constexpr uint32_t kVersion5_0 = 0x05000000u;
  static constexpr uint32_t kVersion5_7 = 0x05070000u;
  static constexpr uint32_t kNewest = kVersion5_7;

  fk_process_version() = default;
  explicit fk_process_version(uint32_t word) : fWord(word) {}

  uint32_t Word() const { return fWord; }
  void SetWord(uint32_t word) { fWord = word; }
  bool IsUnset() const { return fWord == kUnset; }
  bool Is5_7OrNewer() const { return fWord != kUnset && fWord >= kVersion5_7; }

  // "ProcessVersion" as "5.7" (as many numbers as it needs); unset removes
  // it.
  void WriteProcessVersion(fk_params_writer& writer) const;
  // "ProcessVersion", else "RenderVersion". Text that does not parse
  // reads as the newest version. Without either: false, and with
  // `guessWhenMissing` the word becomes 5.0.
  bool ReadProcessVersion(const fk_params_reader& reader, bool guessWhenMissing,
                          bool snap);
  // For records that carry no version: 5.0 when a value that only 5.0
  // reads is present, else 5.7.
  static uint32_t GuessProcessVersion(const fk_params_reader& reader);

  bool operator==(const fk_process_version& other) const {
    return fWord == other.fWord;
  }
  bool operator!=(const fk_process_version& other) const {
    return !(*this == other);
  }

 private:
  uint32_t fWord = kNewest;
};

// The newest known version not above the word, within 5.0..5.7; unset
// gives 5.0.
uint32_t SnapProcessVersion(uint32_t word);

// The known versions, oldest first.
uint32_t KnownProcessVersionCount();
uint32_t KnownProcessVersion(uint32_t index);

// Up to four dot-separated numbers, each capped at 255, packed from the
// top byte down; `parsed` counts the numbers found.
uint32_t ParseVersionWord(const char* text, uint32_t& parsed);
