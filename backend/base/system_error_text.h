#pragma once
#include <string>

namespace velmaris {

// The system's reason for a failed call, in the words the user reads: the
// common reasons in Japanese, any other as the system states it with its number.
std::string systemErrorText(int errorNumber);

}  // namespace velmaris
