// A stand-in for a running program: stays running until the named event
// given as its command line is signalled, or one minute has passed.
#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, commandLine);
    if (!event) return 1;
    WaitForSingleObject(event, 60000);
    CloseHandle(event);
    return 0;
}
