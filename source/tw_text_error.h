// The recipe engine's plain-text errors ("corrupt", "bad base profile",
// ...): thrown by value with the exact fixed text, and caught whole by the
// application's recipe commands.
#pragma once

#include <exception>

namespace Project {

class TextError : public std::exception {
 public:
  // The text must outlive the error (a literal).
  explicit TextError(const char* text) noexcept : text_(text) {}
  const char* Text() const noexcept { return text_; }
  const char* what() const noexcept override { return text_; }

 private:
  const char* text_;
};

}  // namespace Project
