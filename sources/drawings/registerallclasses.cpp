#include "chartalertextension.h"
#include "chartarrowextension.h"
#include "chartchannelextension.h"
#include "charthlineextension.h"
#include "chartlineextension.h"
#include "chartovalextension.h"
#include "chartrectangleextension.h"
#include "charttextextension.h"
#include "chartvlineextension.h"

#include <objectfactory.h>

// The drawing classes a chart can re-create from the charts file, by the
// class name each store keeps. Registering again replaces the same entries.
void ObjectFactory::registerAllClasses()
{
    registerClass<ChartLineExtension>();
    registerClass<ChartVLineExtension>();
    registerClass<ChartHLineExtension>();
    registerClass<ChartRectangleExtension>();
    registerClass<ChartOvalExtension>();
    registerClass<ChartArrowExtension>();
    registerClass<ChartChannelExtension>();
    registerClass<ChartTextExtension>();
    registerClass<ChartAlertExtension>();
    // The channel's stage has no text form; its name is what the charts file
    // records as the value's type.
    qRegisterMetaType<ConstructionStage>("ConstructionStage");
}
