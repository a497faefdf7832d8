// The text of Help > Keys (KeysText.cpp): the cabinet controls with the inputs bound to them now,
// and the window's own keys. No Qt here.
#pragma once

#include <string>

#include "Bindings.h"

namespace vorlix {

std::string keysText(const Bindings& bindings);

}  // namespace vorlix
