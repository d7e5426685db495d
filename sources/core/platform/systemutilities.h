#pragma once

// The few operating-system services the workstation asks for beyond Qt.
class SystemUtilities
{
public:
    // Keeps the machine from sleeping through an idle trading session. Where
    // the desktop session offers an inhibitor it is asked; elsewhere this is a
    // logged no-op. The inhibition lasts until the process ends.
    static void preventSleep();
};
