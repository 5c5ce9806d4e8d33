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
      node->fPrevious = fLast;
      node->fNext = nullptr;
      if (fLast)
        fLast->fNext = node;
      else
        fFirst = node;
      fLast = node;
      return;
    }
    node->fNext = before;
    node->fPrevious = before->fPrevious;
    if (before->fPrevious)
      before->fPrevious->fNext = node;
    else
      fFirst = node;
    before->fPrevious = node;
  }
  void Append(T* node) { InsertBefore(node, nullptr); }

  void Remove(T* node) {
    if (node->fPrevious)
      node->fPrevious->fNext = node->fNext;
    else if (fFirst == node)
      fFirst = node->fNext;
    if (node->fNext)
      node->fNext->fPrevious = node->fPrevious;
    else if (fLast == node)
      fLast = node->fPrevious;
    node->fPrevious = nullptr;
    node->fNext = nullptr;
  }

 private:
  T* fFirst = nullptr;
  T* fLast = nullptr;
};

}  // namespace Ormund
