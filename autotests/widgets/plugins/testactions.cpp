// Action plug-ins for the person actions tests. One source, built three times:
// AMITY_TEST_ACTIONS names the actions the plug-in offers ("" for none).
#include <amity/abstractpersonaction.h>
#include <amity/persondata.h>
#include <amity/pluginfactory.h>

#include <QAction>

class TestActions : public Amity::AbstractPersonAction
{
    Q_OBJECT
public:
    TestActions(QObject *parent, const QVariantList &args)
        : Amity::AbstractPersonAction(parent)
    {
        Q_UNUSED(args)
    }

    QList<QAction *> actionsForPerson(const Amity::PersonData &data, QObject *parent) const override
    {
        QList<QAction *> actions;
        const QStringList names =
            QStringLiteral(AMITY_TEST_ACTIONS).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &name : names) {
            // What the action needs later is copied now: the person object goes away after the
            // call.
            auto *action = new QAction(name + QLatin1Char(' ') + data.name(), parent);
            action->setData(data.personUri());
            actions.append(action);
        }
        return actions;
    }
};

AMITY_PLUGIN_CLASS_WITH_JSON(TestActions, "testactions.json")

#include "testactions.moc"
