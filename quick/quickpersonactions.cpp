/*
 * Keeps the actions for one person as the rows of a list model. A new person URI is stored and
 * announced, then reload() deletes the old actions and fetches new ones inside a single model
 * reset. The rows are guarded pointers, so an action deleted elsewhere leaves a null row behind,
 * which data() and trigger() check for before use.
 */
#include "quickpersonactions.h"

#include "amityquick_debug.h"

#include <amity/personactions.h>

#include <QAction>
#include <QApplication>

namespace Amity
{

QuickPersonActions::QuickPersonActions(QObject *parent)
    : QAbstractListModel(parent)
{
}

QuickPersonActions::~QuickPersonActions()
{
    clearActions();
}

QString QuickPersonActions::personUri() const
{
    return m_personUri;
}

void QuickPersonActions::setPersonUri(const QString &personUri)
{
    // Setting the same URI again changes nothing; only reload() fetches the actions of an
    // unchanged person anew.
    if (personUri == m_personUri) {
        return;
    }
    m_personUri = personUri;
    // Emitted before the reload, so a directly connected slot still finds the previous rows.
    Q_EMIT personUriChanged();
    reload();
}

int QuickPersonActions::count() const
{
    // The actions of one person: a handful, counted as a QML int.
    return int(m_actions.size());
}

void QuickPersonActions::clearActions()
{
    for (const QPointer<QAction> &action : qAsConst(m_actions)) {
        delete action.data();
    }
    m_actions.clear();
}

void QuickPersonActions::reload()
{
    beginResetModel();
    clearActions();
    if (!m_personUri.isEmpty()) {
        if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
            const QList<QAction *> actions = actionsForPerson(m_personUri, this);
            for (QAction *action : actions) {
                m_actions.append(action);
            }
        } else {
            // Static, so the warning comes once per process, not once per object.
            static bool warned = false;
            if (!warned) {
                warned = true;
                qCWarning(AMITY_QUICK_LOG)
                    << "PersonActions: the actions of a person need a QApplication";
            }
        }
    }
    endResetModel();
    Q_EMIT countChanged();
}

int QuickPersonActions::rowCount(const QModelIndex &parent) const
{
    Q_ASSERT(checkIndex(parent));
    return parent.isValid() ? 0 : int(m_actions.size());
}

QVariant QuickPersonActions::data(const QModelIndex &index, int role) const
{
    // This check also keeps the row within the list, which at() requires.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return QVariant();
    }
    const QAction *action = m_actions.at(index.row());
    if (!action) {
        return QVariant();
    }
    switch (role) {
    case Qt::DisplayRole:
    case TextRole:
        return action->text();
    case IconNameRole:
        return action->icon().name();
    case ActionTypeRole: {
        bool isNumber = false;
        // An action without the property yields an invalid variant, isNumber stays false and the
        // role gives -1.
        const int type = action->property("actionType").toInt(&isNumber);
        return isNumber ? type : -1;
    }
    case EnabledRole:
        return action->isEnabled();
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> QuickPersonActions::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(TextRole, QByteArrayLiteral("text"));
    names.insert(IconNameRole, QByteArrayLiteral("iconName"));
    names.insert(ActionTypeRole, QByteArrayLiteral("actionType"));
    names.insert(EnabledRole, QByteArrayLiteral("enabled"));
    return names;
}

bool QuickPersonActions::trigger(int row)
{
    // The order matters: range first, then null, then enabled. With three rows, -1 and 3 are
    // refused before at() is reached.
    if (row < 0 || row >= m_actions.size() || !m_actions.at(row)
        || !m_actions.at(row)->isEnabled()) {
        qCWarning(AMITY_QUICK_LOG) << "PersonActions: no action to trigger in row" << row;
        return false;
    }
    m_actions.at(row)->trigger();
    return true;
}

} // namespace Amity
