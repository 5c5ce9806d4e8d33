// The two-pointer list link that timers and idlers carry, and the
// process-wide (first, last) list they stand in. A node that is not in a
// list has both links cleared, so code walking a list stops at a node that
// left it.
#pragma once

namespace Ormund {

template <class T>
class CLink {
 public:
  T* GetPrevious() const { return fPrevious; }
  T* GetNext() const { return fNext; }

 protected:
  template <class U>
  friend class CLinkList;
  T* fPrevious = nullptr;
  T* fNext = nullptr;
};

template <class T>
class CLinkList {
 public:
  T* First() const { return fFirst; }
  T* Last() const { return fLast; }
  bool IsEmpty() const { return fFirst == nullptr; }

  // Before `before`; at the end when it is none.
  void InsertBefore(T* node, T* before) {
    if (!before) {
      L(node)->fPrevious = fLast;
      L(node)->fNext = nullptr;
      if (fLast)
        L(fLast)->fNext = node;
      else
        fFirst = node;
      fLast = node;
      return;
    }
    L(node)->fNext = before;
    L(node)->fPrevious = L(before)->fPrevious;
    if (L(before)->fPrevious)
      L(L(before)->fPrevious)->fNext = node;
    else
      fFirst = node;
    L(before)->fPrevious = node;
  }
  void Append(T* node) { InsertBefore(node, nullptr); }

  void Remove(T* node) {
    if (L(node)->fPrevious)
      L(L(node)->fPrevious)->fNext = L(node)->fNext;
    else if (fFirst == node)
      fFirst = L(node)->fNext;
    if (L(node)->fNext)
      L(L(node)->fNext)->fPrevious = L(node)->fPrevious;
    else if (fLast == node)
      fLast = L(node)->fPrevious;
    L(node)->fPrevious = nullptr;
    L(node)->fNext = nullptr;
  }

 private:
  // A node may carry links of several lists; these are the T list's.
  static CLink<T>* L(T* node) { return node; }

  T* fFirst = nullptr;
  T* fLast = nullptr;
};

}  // namespace Ormund
