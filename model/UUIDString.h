#pragma once
#include <string>

// A new random UUID: 36 characters, upper-case hexadecimal in groups 8-4-4-4-12.
std::string stringWithNewUUID();
