/*
 * Lets each native event through to Qt.
 */
#include "nativeeventfilter.h"

// Returning true would stop Qt handling the event.
bool NativeEventFilter::nativeEventFilter(const QByteArray &eventType, void *message, long *result)
{
    Q_UNUSED(eventType)
    Q_UNUSED(message)
    Q_UNUSED(result)
    return false;
}
