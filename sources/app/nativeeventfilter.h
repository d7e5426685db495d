#pragma once

#include <QAbstractNativeEventFilter>

// Watches the native event stream without consuming anything; the hook where
// platform events can be observed before Qt translates them.
class NativeEventFilter : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;
};
