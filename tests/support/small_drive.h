#pragma once
// Drive S:, the small drive of the disk-full tests: a 2 MiB tmpfs that
// tests/wine-run.sh mounts where it runs as root.

// Whether S: is there and small enough to fill.
bool SmallDriveMounted();

inline constexpr const char* kNoSmallDrive =
    "no small drive S: (tests/wine-run.sh mounts a 2 MiB tmpfs there when it runs as root)";
