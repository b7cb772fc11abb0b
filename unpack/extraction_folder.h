#pragma once
// The Start flow's extraction folder below the user's temporary folder: made
// fresh by this run, with an access list of its own, so that only what this
// run wrote can be started, and deleted afterwards.
#include <string>

#include "held_folder.h"

// The long form of the temporary folder followed by "Kestrel_inst" (no
// trailing backslash); a nested Start flow (level 2 and up) has the level
// number behind it, "Kestrel_inst2".
std::string ExtractionFolder(int level = 1);

// Deletes the files (read-only, hidden and system ones too) and sub-folders
// of folder, then folder itself, each through the held folder it lies in. A
// link (junction or symbolic link) met at any level, folder itself too, is
// removed as the link and never entered, so nothing outside folder is touched.
// Sub-folders whose names begin with a dot are left, with their parents,
// unless withDotNames. Gives true when folder no longer exists.
bool DeleteFolderTree(const std::string& folder, bool withDotNames);

// The access list the extraction folder gets when it is created, and every
// file and folder in it inherits: administrators and SYSTEM full control, the
// user (userSid, as text) read and execute, nothing inherited from above; the
// owner is the administrators' group, so the user cannot change the list.
std::string ExtractionFolderSecurity(const std::string& userSid);

// Creates folder, whose parent exists, with ExtractionFolderSecurity for the
// user of this process, in one step, and checks that what was made is a
// folder (no link) on the parent's volume. False, with the system's error,
// when the folder exists already, the list cannot be given or the check fails.
bool CreateProtectedFolder(const std::string& folder);

// Removes whatever lies in folder, then creates its missing parents and the
// folder itself, protected. Raises folder + "\rkann nicht angelegt werden (" +
// error + ")" when the old content cannot be removed or the folder cannot be
// created as this run's own (183: someone made it again meanwhile; 267: what
// was made is no folder of its own). Gives the folder held, without delete
// sharing, until the tree is deleted: nobody can rename or replace it meanwhile.
THeldTree FreshFolder(const std::string& folder);
