/*
 * Builds a plug-in whose source has the id "storemanual", the one ReentrantSource looks up while
 * being constructed.
 */
#include "countedsource.h"

#include <amity/pluginfactory.h>

class ManualSource : public CountedSource
{
public:
    ManualSource(QObject *parent, const QVariantList &args)
        : CountedSource(QStringLiteral("storemanual"), "manual")
    {
        Q_UNUSED(parent)
        Q_UNUSED(args)
    }
};

AMITY_PLUGIN_CLASS_WITH_JSON(ManualSource, "manual.json")

#include "manual.moc"
