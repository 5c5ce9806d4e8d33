// The two process-wide lens-profile managers as engine start-up and
// shut-down see them: the user's lens profiles and the per-lens defaults.
// They keep only their life cycle and a rescan that finds nothing new
// until the lens-profile database joins the engine.
#pragma once

class fk_lens_profile_manager_base {
 public:
  explicit fk_lens_profile_manager_base(const char* name) : fName(name) {}
  virtual ~fk_lens_profile_manager_base() = default;
  fk_lens_profile_manager_base(const fk_lens_profile_manager_base&) = delete;
  fk_lens_profile_manager_base& operator=(const fk_lens_profile_manager_base&) =
      delete;

  // A second call without Terminate is a program error.
  void Initialize();
  // Without Initialize, a program error.
  void Terminate();
  bool IsInitialized() const { return fInitialized; }
  // Whether the profiles changed since the last scan.
  virtual bool Rescan() { return false; }

 private:
  const char* fName;
  bool fInitialized = false;
};

class fk_lens_profile_manager : public fk_lens_profile_manager_base {
 public:
  fk_lens_profile_manager()
      : fk_lens_profile_manager_base("fk_lens_profile_manager") {}
};

class fk_lens_profile_default_manager : public fk_lens_profile_manager_base {
 public:
  fk_lens_profile_default_manager()
      : fk_lens_profile_manager_base("fk_lens_profile_default_manager") {}
};

fk_lens_profile_manager& LensProfileManager();
fk_lens_profile_default_manager& LensProfileDefaultManager();
