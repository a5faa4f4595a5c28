#ifndef AMITY_QUICKPERSONACTIONS_H
#define AMITY_QUICKPERSONACTIONS_H

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

QT_BEGIN_NAMESPACE
    class QAction;
QT_END_NAMESPACE

namespace Amity
{

/**
 * The QML type PersonActions: the actions that the action plug-ins offer for
 * one person (write an e-mail, call, ...), as a list model with the roles
 * text, iconName, actionType (an Amity::ActionType value, or -1) and enabled.
 *
 * Set personUri; trigger(row) runs an action. The actions are made anew when
 * the person URI changes or reload() is called. Action plug-ins make widget
 * actions, so they are only asked in a program that runs a QApplication;
 * elsewhere the list stays empty and one warning says why.
 */
class QuickPersonActions : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QString personUri READ personUri WRITE setPersonUri NOTIFY personUriChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    /** The roles of the list. */
    enum Roles {
        TextRole = Qt::UserRole + 1,
        IconNameRole,
        ActionTypeRole,
        EnabledRole,
    };
    Q_ENUM(Roles)

    explicit QuickPersonActions(QObject *parent = nullptr);
    ~QuickPersonActions() override;

    QString personUri() const;
    void setPersonUri(const QString &personUri);
    int count() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    /** Runs the action of row @p row; false when there is no such row or it is disabled. */
    Q_INVOKABLE bool trigger(int row);
    /** Asks the plug-ins again. */
    Q_INVOKABLE void reload();

Q_SIGNALS:
    void personUriChanged();
    void countChanged();

private:
    void clearActions();

    QString m_personUri;
    QList<QPointer<QAction>> m_actions;
};

} // namespace Amity

#endif
