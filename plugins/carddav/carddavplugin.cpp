// The plug-in entry point: the factory that creates CardDavDataSource objects.
#include "carddavdatasource.h"

#include <amity/pluginfactory.h>

AMITY_PLUGIN_CLASS_WITH_JSON(CardDavDataSource, "carddav.json")

#include "carddavplugin.moc"
