#pragma once
// Text type of the units that are built twice: 8-bit (code page 1252) for
// Setup, Unpack and Runcheck, UTF-16 for Erasor (compiled with UNICODE).
#include <windows.h>
#include <tchar.h>
#include <string>

using TString = std::basic_string<TCHAR>;
