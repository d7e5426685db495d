#include <objectfactory.h>

// The drawing classes a chart can re-create from the charts file, by the
// class name each store keeps. Registering again replaces the same entries.
void ObjectFactory::registerAllClasses()
{
}
