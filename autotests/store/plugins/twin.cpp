/*
 * Defines a plugin class that hands CountedSource the strings "storefirst" and "twin" and ignores
 * its own constructor arguments.
 */
#include "countedsource.h"

#include <amity/pluginfactory.h>

class TwinSource : public CountedSource
{
public:
    TwinSource(QObject *parent, const QVariantList &args)
        : CountedSource(QStringLiteral("storefirst"), "twin")
    {
        Q_UNUSED(parent)
        Q_UNUSED(args)
    }
};

AMITY_PLUGIN_CLASS_WITH_JSON(TwinSource, "twin.json")

#include "twin.moc"
