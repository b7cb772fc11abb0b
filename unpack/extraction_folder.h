#pragma once
// The Start flow's extraction folder below the user's temporary folder: made
// fresh before extracting, so that only what this run wrote can be started,
// and deleted afterwards.
#include <string>

// The long form of the temporary folder followed by "Kestrel_inst" (no
// trailing backslash).
std::string ExtractionFolder();

// Deletes the files (read-only, hidden and system ones too) and sub-folders
// of folder, then folder itself. A linked folder (junction or symbolic link)
// is unlinked and never entered, so nothing outside folder is touched.
// Sub-folders whose names begin with a dot are left, with their parents,
// unless withDotNames. Gives true when folder no longer exists.
bool DeleteFolderTree(const std::string& folder, bool withDotNames);

// Removes whatever lies in folder, then creates it with its missing parents.
// Raises folder + "\rkann nicht angelegt werden (" + error + ")" when the old
// content cannot be removed or the folder cannot be created. Gives the folder
// with a trailing backslash.
std::string FreshFolder(const std::string& folder);
