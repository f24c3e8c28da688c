#ifndef MAVIK_PLATFORM_WIN32_H_
#define MAVIK_PLATFORM_WIN32_H_

// What the Win32 services share among themselves beyond the interfaces.

namespace mavik {

/// The platform's error number for a GetLastError() code: the few failures
/// the logic tells apart (missing, held by another writer, already there)
/// as -errno, every other one as the negative Windows code itself, which
/// then becomes the exit code and the "Runtime error" number.
int Win32Error(unsigned long code);

/// The manual-reset event that a stop request sets (a HANDLE), so that a
/// pause ends at once.
void* Win32StopEvent();

/// What the console control handler does with an event of that type; true
/// when it was handled. The handler that InstallStopHandlers sets calls it.
bool Win32OnConsoleEvent(unsigned long type);

}  // namespace mavik

#endif  // MAVIK_PLATFORM_WIN32_H_
