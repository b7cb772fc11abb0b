#pragma once
// The paths of an uninstall script that Erasor refuses or passes over, judged
// on the text as written with Erasor's own rules (script/removal_paths): the
// script checker warns about them at pack time. Entries with registry
// placeholders get their folders only on the user's machine and are not judged.
#include <string>

// Why Erasor refuses or passes over a [DelFiles] entry (its value, suffixes
// included); empty when it does not. The reason follows "[DelFiles] entry N ".
std::string ErasorRefusalOfEntry(const std::string& value);

// Why Erasor stops at Dir (a value with a drive colon); empty when it does not.
std::string ErasorRefusalOfDir(const std::string& value);
