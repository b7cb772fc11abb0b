#pragma once
// The unit tests' own form layout.
#define IDD_TestForm 900
