/*
 * Holds the one relay object, built on the first call.
 */
#include "globalevents.h"

GlobalEvents *GlobalEvents::instance()
{
    static GlobalEvents events;
    return &events;
}
