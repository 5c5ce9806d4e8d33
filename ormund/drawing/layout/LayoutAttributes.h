// What the drawing layer reads from a layout: the typed attribute queries
// of the build context that builds a view from layout text. The layout
// language's build context implements this interface; the drawing layer
// only asks (button faces by "button_style_class" and "button_style"). The
// queries have the build context's own shape, so one object serves both.
#pragma once

#include <cstdint>

#include "ormund/core/CString.h"

namespace Ormund {

class CLayoutAttributeSource {
 public:
  virtual ~CLayoutAttributeSource();

  // The default when the attribute is absent or unreadable.
  virtual int32_t ReadInteger(const char* name, int32_t defaultValue) const = 0;
  // Whether the attribute is there; the text is left alone when not.
  virtual bool ReadString(const char* name, CString& text) const = 0;
};

inline constexpr char kButtonStyleAttribute[] = "button_style";
inline constexpr char kButtonStyleClassAttribute[] = "button_style_class";

// The layout's numeric button styles.
enum ButtonStyle : int32_t {
  kButtonStyle_Default = 0,
  kButtonStyle_Bevel = 1,
  kButtonStyle_Push = 2,
  kButtonStyle_Check = 3,
  kButtonStyle_Radio = 4,
  kButtonStyle_Round = 5,
  kButtonStyle_SmallCheck = 6,
  kButtonStyle_SmallRadio = 7,
  kButtonStyle_SmallRound = 8,
  kButtonStyle_Disclosure = 9,
  kButtonStyle_Tool = 10,
  kButtonStyle_None = 11,
};

// "button_style", or the default when the layout gives none.
int32_t ReadButtonStyleAttribute(const CLayoutAttributeSource& attributes, int32_t defaultValue);

}  // namespace Ormund
