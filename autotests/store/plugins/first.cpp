/*
 * Builds a plug-in whose source has the id "storefirst" and counts its lifetime under the name
 * "first".
 */
#include "countedsource.h"

#include <amity/pluginfactory.h>

class FirstSource : public CountedSource
{
public:
    FirstSource(QObject *parent, const QVariantList &args)
        : CountedSource(QStringLiteral("storefirst"), "first")
    {
        Q_UNUSED(parent)
        Q_UNUSED(args)
    }
};

AMITY_PLUGIN_CLASS_WITH_JSON(FirstSource, "first.json")

#include "first.moc"
