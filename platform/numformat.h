// The user's number format settings.
#pragma once

namespace platform {

// The first character of the user's decimal separator, from the locale of
// the environment (LC_ALL / LC_NUMERIC / LANG); '.' when the locale is not
// available or gives none. Read on every call.
char32_t UserDecimalSeparator();

}  // namespace platform
