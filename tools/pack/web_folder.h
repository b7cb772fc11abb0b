#pragma once
// A web folder for the installer's downloads (URLDir): "tocopy.txt" lists
// every file below the folder with its time (packed DOS date-time, local
// time) and size; "tocopy.sha256" gives the SHA-256 of the list and of every
// file in the form sha256sum writes. The digest of "tocopy.sha256" goes into
// the install script as URLSha, so the signed installer vouches for all of it.
#include <filesystem>
#include <string>
#include <vector>

struct WebFolderResult {
    std::size_t Files = 0;
    std::string DigestListSha256;    // the URLSha value
    std::vector<std::string> Notes;  // what the publisher should know
};

// Throws PackError for a name the installer could not fetch or place, a file
// of 2 GiB or more, or a file that cannot be read; nothing is written then.
// Both lists are replaced only once they are whole.
WebFolderResult WriteWebFolder(const std::filesystem::path& folder);

// Local time as a packed DOS date-time (years before 1980 give 1980-01-01 0:00).
int DosTimeOfUnixTime(std::int64_t seconds);
