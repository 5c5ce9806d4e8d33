// Helpers for the raw-engine tests: a scratch folder removed afterwards,
// an engine file system rooted inside it, a watchdog that ends a test
// which would otherwise hang, running a reference tool for its report, and
// reading the three-plane 16-bit TIFF a reference converter writes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "dng/base/dng_host.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_file_stream.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_info.h"
#include "dng/negative/dng_negative.h"
#include "env_guard.h"
#include "fk/runtime/fk_file_system.h"
#include "tests/outside_data.h"

namespace fktest {

class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "fk_test_XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const {
    return path_ + "/" + name;
  }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A bare negative of a camera model, as the profile and noise set-ups see
// one: its colour channels and colorimetric reference (0 scene-referred).
inline std::unique_ptr<dng_negative> MakeNegative(dng_host& host,
                                                  const char* model,
                                                  uint32_t channels = 3,
                                                  uint32_t reference = 0) {
  auto negative = dng_negative::Make(host);
  negative->SetModelName(model);
  negative->SetColorChannels(channels);
  negative->SetColorimetricReference(reference);
  return negative;
}

// An engine file system whose special folders all lie in a temp folder.
class EngineFolders {
 public:
  EngineFolders() {
    for (const char* name : {"config", "shared", "cache", "tmp", "home"})
      std::filesystem::create_directories(dir_ / name);
    fk_special_roots roots;
    roots.userData = dir_ / "config";
    roots.sharedData = dir_ / "shared";
    roots.cacheRoot = dir_ / "cache";
    roots.temporary = dir_ / "tmp";
    roots.home = dir_ / "home";
    fs_ = std::make_unique<fk_base_file_system>(roots);
  }
  const TempDir& dir() const { return dir_; }
  fk_base_file_system& fs() { return *fs_; }

 private:
  TempDir dir_;
  std::unique_ptr<fk_base_file_system> fs_;
};

using twtest::InCI;

using twtest::HaveTool;

// What a command prints on its standard output.
inline std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
      out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

// The text after `label` up to the line end; empty when it is missing.
inline std::string Field(const std::string& text, const std::string& label) {
  const size_t at = text.find(label);
  if (at == std::string::npos) return std::string();
  const size_t end = text.find('\n', at);
  return text.substr(at + label.size(), end - at - label.size());
}

// A three-plane 16-bit TIFF as an image; null when the file is missing or
// holds something else.
inline std::unique_ptr<dng_simple_image> ReadRgbTiff16(
    const std::string& path) {
  if (!std::filesystem::exists(path)) return nullptr;
  dng_host plain;
  dng_file_stream stream(path.c_str());
  dng_info parsed;
  parsed.ParseStream(plain, stream);
  parsed.FinishParse(plain);
  if (parsed.fIFDCount == 0) return nullptr;
  const dng_ifd& ifd = *parsed.fIFD[0];
  if (ifd.fSamplesPerPixel != 3 || ifd.fBitsPerSample[0] != 16) return nullptr;
  auto image = std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, int32_t(ifd.fImageLength), int32_t(ifd.fImageWidth)),
      3, kPixelType_uint16, plain.Allocator());
  ifd.ReadImageInto(plain, stream, *image);
  return image;
}

// Aborts the process when the guarded scope runs longer than a minute.
class Watchdog {
 public:
  explicit Watchdog(int seconds = 60)
      : thread_([this, seconds] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!cv_.wait_for(lock, std::chrono::seconds(seconds),
                            [this] { return done_; })) {
            std::fprintf(stderr, "watchdog: test hung\n");
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace fktest
