// A test document that owns its one document window, made when the
// document opens; deleted by its parent after closing unless told not to.
#pragma once

#include "ormund/windows/documents/CDocument.h"

namespace windowtest {

class TestDocument : public Ormund::CDocument {
 public:
  explicit TestDocument(Ormund::CObjID id, bool autoDelete = true) : CDocument(id, false) {
    SetAutoDelete(autoDelete);
  }
  ~TestDocument() override {
    Close();
    delete fWindow;
  }
  Ormund::CWindow* GetWindow() override { return fWindow; }
  void OnOpen() override {
    CDocument::OnOpen();
    if (!fWindow)
      fWindow = new Ormund::CDocumentWindow(
          this,
          Ormund::kWin_CanClose | Ormund::kWin_CanSize | Ormund::kWin_CanCollapse |
              Ormund::kWin_CanBullseye,
          Ormund::CWindowState(0, Ormund::CRect(50, 50, 250, 200)), Ormund::CObjID(), true);
  }

 private:
  Ormund::CDocumentWindow* fWindow = nullptr;
};

}  // namespace windowtest
