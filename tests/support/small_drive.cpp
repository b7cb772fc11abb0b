/*
 * Accepts S: only when the drive exists and its total size is at most 16 MiB, so a large drive
 * under that letter does not count.
 */
#include "small_drive.h"

#include <windows.h>

bool SmallDriveMounted() {
    ULARGE_INTEGER total{};
    return GetDriveTypeA("S:\\") != DRIVE_NO_ROOT_DIR && GetDiskFreeSpaceExA("S:\\", nullptr, &total, nullptr) &&
           total.QuadPart <= 16 * 1024 * 1024;
}
