#pragma once
// Text, path and system utilities shared by the programs, in one include.
#include "command_line.h"
#include "file_utilities.h"
#include "program_paths.h"
#include "system_utilities.h"
#include "text_utilities.h"
#include "windows_version.h"
