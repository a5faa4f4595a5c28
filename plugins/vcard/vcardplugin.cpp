// The plug-in entry point: the factory that creates VCardDataSource objects.
#include "vcarddatasource.h"

#include <amity/pluginfactory.h>

AMITY_PLUGIN_CLASS_WITH_JSON(VCardDataSource, "vcard.json")

#include "vcardplugin.moc"
