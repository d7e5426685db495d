#pragma once

// Exit codes with which the event loop asks the program entry to start the
// program again, the second after backing up and clearing the save folder.
namespace ExitCode {
constexpr int Reboot = -5459795;
constexpr int ClearDataAndReboot = -5459796;
}
