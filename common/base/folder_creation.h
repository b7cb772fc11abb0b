#pragma once
// Creating a folder path: the folder and every missing folder above it. Its
// own unit, so that a program that only creates folders (Unpack) does not
// link the whole file handler.
#include <functional>

#include "tstring.h"

// Called with each folder that was created, outermost first.
using TFolderCreated = std::function<void(const TString& folder)>;

// True when the folder exists afterwards (a path of fewer than three
// characters counts as existing); raises Exception with the folder, "\rkann
// nicht angelegt werden (", the error number and ")" when one cannot be created.
bool CreateFolderPath(const TString& path, const TFolderCreated& onCreated = nullptr);
