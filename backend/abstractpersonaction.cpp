/*
 * Supplies the out-of-line constructor and destructor for action plug-ins.
 */
#include "abstractpersonaction.h"

namespace Amity
{

AbstractPersonAction::AbstractPersonAction(QObject *parent)
    : QObject(parent)
{
}

AbstractPersonAction::~AbstractPersonAction() = default;

} // namespace Amity
