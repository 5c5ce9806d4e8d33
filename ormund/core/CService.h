// Process-wide services: objects made on first request, kept in one list and
// released newest first when the program shuts down.
#pragma once

namespace Ormund {

class CService {
 public:
  CService() = default;
  virtual ~CService();
  CService(const CService&) = delete;
  CService& operator=(const CService&) = delete;

  virtual void ReleaseInstance() = 0;

 protected:
  // Puts this service at the head of the list.
  void Link();

 private:
  friend void ShutDownServices();
  CService* next_ = nullptr;
  bool linked_ = false;
};

// Every live service releases its instance, newest first; each is visited once.
void ShutDownServices();

// Holds the one object of type T. Accessors are written as
//   T* T::Instance(bool create) { static CServiceT<T> s; return s.GetInstance(create); }
template <class T>
class CServiceT : public CService {
 public:
  CServiceT() = default;
  ~CServiceT() override {
    delete instance_;
    instance_ = nullptr;
  }

  T* GetInstance(bool create) {
    if (instance_ || !create) return instance_;
    instance_ = CreateInstance();
    if (instance_) Link();
    return instance_;
  }

  void ReleaseInstance() override {
    if (T* old = instance_) {
      instance_ = nullptr;
      delete old;
    }
  }

  virtual T* CreateInstance() { return new T; }

  virtual void Recreate() {
    if (!instance_) return;
    T* old = instance_;
    instance_ = nullptr;
    delete old;
    instance_ = CreateInstance();
  }

 private:
  T* instance_ = nullptr;
};

}  // namespace Ormund
