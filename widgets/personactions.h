#ifndef AMITY_PERSONACTIONS_H
#define AMITY_PERSONACTIONS_H

#include <amity/amitywidgets_export.h>

#include <QList>
#include <QObject>
#include <QString>

class QAction;

namespace Amity
{
Q_NAMESPACE_EXPORT(AMITYWIDGETS_EXPORT)

/** The kinds of action that action plug-ins offer for a person. */
enum ActionType {
    TextChatAction = 0,
    AudioCallAction = 1,
    VideoCallAction = 2,
    SendEmailAction = 3,
    SendFileAction = 4,
    OtherAction = 100,
};
Q_ENUM_NS(ActionType)

/**
 * The actions that the action plug-ins ("amity/actions") offer for the person
 * or contact @p personUri, in plug-in order and, within a plug-in, in the
 * order it gives them. The actions are created as children of @p parent.
 * Every call discovers the plug-ins anew.
 */
AMITYWIDGETS_EXPORT QList<QAction *> actionsForPerson(const QString &personUri, QObject *parent);

} // namespace Amity

#endif
