// Named holders of the engine's optional process-wide singletons: the
// negative cache and its thread, and the scratch system's file, thread and
// manager. A slot refuses a second occupant and, at process exit, leaves
// an occupant nobody ended alone rather than destroy it out of order.
#pragma once

#include <memory>

class fk_component_slot {
 public:
  explicit fk_component_slot(const char* name) : fName(name) {}
  // Reports a component still held; the object is neither ended nor freed.
  ~fk_component_slot();
  fk_component_slot(const fk_component_slot&) = delete;
  fk_component_slot& operator=(const fk_component_slot&) = delete;

  // Takes ownership. A filled slot throws a program error, keeps its
  // occupant and frees the newcomer.
  template <class T>
  void Set(std::unique_ptr<T> object) {
    // The slot takes it over, or frees it when refusing it.
    SetErased(object.release(), &DeleteAs<T>);
  }

  // Deletes the occupant, if any.
  void Clear();

  template <class T>
  T* Get() const {
    return static_cast<T*>(fObject);
  }

  bool IsEmpty() const { return fObject == nullptr; }
  const char* Name() const { return fName; }

 private:
  using Deleter = void (*)(void*);

  template <class T>
  static void DeleteAs(void* object) {
    delete static_cast<T*>(object);
  }

  void SetErased(void* object, Deleter deleter);

  const char* fName;
  void* fObject = nullptr;
  Deleter fDeleter = nullptr;
};

// The engine's five slots.
fk_component_slot& NegativeCacheSlot();
fk_component_slot& NegativeCacheThreadSlot();
fk_component_slot& ScratchFileSlot();
fk_component_slot& ScratchThreadSlot();
fk_component_slot& ScratchManagerSlot();

// The engine's diagnostic-report hook; it reports nothing here.
void ReportDiagnostic(const char* text, const char* name);
