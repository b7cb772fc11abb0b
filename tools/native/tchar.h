#pragma once
// Native stand-in for the Linux builds (see windows.h beside this file).
