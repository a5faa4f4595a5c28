/*
 * Supplies what field widget factories share: QObject parentage and a default weight of 100, above
 * the built-in rows' 1 and 50.
 */
#include "abstractfieldwidgetfactory.h"

namespace Amity
{

AbstractFieldWidgetFactory::AbstractFieldWidgetFactory(QObject *parent)
    : QObject(parent)
{
}

AbstractFieldWidgetFactory::~AbstractFieldWidgetFactory() = default;

int AbstractFieldWidgetFactory::sortWeight() const
{
    return 100;
}

} // namespace Amity
