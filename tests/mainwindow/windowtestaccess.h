#pragma once

#include <applicationstatepersistence.h>
#include <applicationwindow.h>

// What the window tests read of the window's insides.
class ApplicationStatePersistenceTestAccess
{
public:
    // How many times the state document was written.
    static int writes(const ApplicationStatePersistence &state) { return state.m_writes; }
};

class ApplicationWindowTestAccess
{
public:
    static int stateWrites(const ApplicationWindow &window)
    {
        return ApplicationStatePersistenceTestAccess::writes(*window.m_state);
    }
};
