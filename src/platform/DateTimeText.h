#pragma once
#include <string>

#include "platform/Clock.h"

namespace tarn {

// A date-time in the one text form the gateway writes everywhere:
// "M/D/YYYY h:mm:ss AM" in local time (12/10/2007 10:35:12 AM).
std::string DateTimeText(DateTime when);

}  // namespace tarn
