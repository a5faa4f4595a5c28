#ifndef AMITY_RELIABILITYTESTUTILS_H
#define AMITY_RELIABILITYTESTUTILS_H

// Helpers shared by the reliability tests: reading a persons model back as
// plain data, so that two models (or a model and the table) can be compared.

#include <amity/abstractcontact.h>
#include <amity/personsmodel.h>

#include <QMap>
#include <QMultiHash>
#include <QSet>
#include <QSignalSpy>
#include <QString>
#include <QTest>

namespace AmityTest
{

// Person URI to the URIs of its contacts, as the model shows them. The test
// contacts carry their own URI under the key "uri".
inline QMap<QString, QSet<QString>> personsOf(const Amity::PersonsModel &model)
{
    QMap<QString, QSet<QString>> persons;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex person = model.index(row, 0);
        QSet<QString> &contacts =
            persons[person.data(Amity::PersonsModel::PersonUriRole).toString()];
        for (int child = 0; child < model.rowCount(person); ++child) {
            const auto contact = model.index(child, 0, person)
                                     .data(Amity::PersonsModel::PersonVCardRole)
                                     .value<Amity::AbstractContact::Ptr>();
            contacts.insert(contact ? contact->customProperty(QStringLiteral("uri")).toString()
                                    : QString());
        }
    }
    return persons;
}

// The stored persons, in the same shape.
inline QMap<QString, QSet<QString>> personsOf(const QMultiHash<QString, QString> &rows)
{
    QMap<QString, QSet<QString>> persons;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        persons[it.key()].insert(it.value());
    return persons;
}

// Waits for a model's first modelInitialized(); true when it reported success.
inline bool waitForInitialized(Amity::PersonsModel *model)
{
    QSignalSpy initialized(model, &Amity::PersonsModel::modelInitialized);
    if (!initialized.wait(10000))
        return false;
    return initialized.constFirst().constFirst().toBool();
}

} // namespace AmityTest

#endif
