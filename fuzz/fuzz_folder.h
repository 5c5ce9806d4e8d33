// A scratch folder of the process for targets whose readers take files:
// made on first use, removed when the process ends. The folder lives in a
// function-local static, so its destructor runs at exit while its path is
// still whole (a handler registered with atexit during the static's own
// construction would run after the path was destroyed).
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace fuzz {

// Where scratch folders go: TMPDIR when set (the replay's own folder),
// else the machine's tmpfs when it has one, since saves through a
// replacement file wait on fsync, 5 to 75 times longer on a disk.
inline std::filesystem::path ScratchBase() {
  std::error_code error;
  if (!std::getenv("TMPDIR") &&
      std::filesystem::is_directory("/dev/shm", error) &&
      access("/dev/shm", W_OK) == 0)
    return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name)
      : fPath(ScratchBase() /
              ("tw_fuzz_" + name + "_" + std::to_string(getpid()))) {
    std::error_code ignored;
    std::filesystem::remove_all(fPath, ignored);
    std::filesystem::create_directories(fPath);
    std::filesystem::permissions(fPath, std::filesystem::perms::owner_all,
                                 ignored);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(fPath, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return fPath; }

 private:
  const std::filesystem::path fPath;
};

inline void PutFile(const std::filesystem::path& path, const void* data,
                    size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), std::streamsize(size));
}

inline std::string GetFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

// Writes one seed file of a target's corpus, `root/target/name`.
inline void WriteSeed(const std::filesystem::path& root, const char* target,
                      const std::string& name,
                      const std::vector<uint8_t>& bytes) {
  const std::filesystem::path dir = root / target;
  std::filesystem::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            std::streamsize(bytes.size()));
}

}  // namespace fuzz
