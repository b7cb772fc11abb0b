#pragma once
// Native stand-in, fuzz build only (see windows.h beside this file).
