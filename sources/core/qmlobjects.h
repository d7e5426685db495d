#pragma once

class QObject;

namespace QmlObjects {

// Destroys an object that QML created, the way QML's own destroy() does: the
// object and everything below it are marked as going first, so no binding of
// theirs runs again while their parents and contexts are taken apart (a plain
// deleteLater() lets every binding that reads a parent or an id fail with a
// TypeError during the teardown). Falls back to deleteLater() for an object
// that QML cannot destroy. Null does nothing.
void destroy(QObject *object);

} // namespace QmlObjects
