#ifndef AMITY_PERSONSFIXTURE_H
#define AMITY_PERSONSFIXTURE_H

#include "fakecontactsource.h"

#include <amity/personsmodel.h>

#include <QStandardItem>
#include <QStandardItemModel>
#include <QVariantList>

// Fills @p model with one person row per entry of @p names: the row answers the
// persons model's URI role with @p uriPrefix followed by its number, and its
// contact role with a contact of that name (none for an invalid name).
inline void appendPersons(QStandardItemModel &model, const QVariantList &names, const QString &uriPrefix = QStringLiteral("test://"))
{
    for (const QVariant &name : names) {
        auto item = new QStandardItem;
        item->setData(QString(uriPrefix + QString::number(model.rowCount())), Amity::PersonsModel::PersonUriRole);
        item->setData(QVariant::fromValue(AmityTest::FakeContact::named(name)), Amity::PersonsModel::PersonVCardRole);
        model.appendRow(item);
    }
}

// A person row that carries @p uri as its person URI.
inline void appendPerson(QStandardItemModel &model, const QString &uri, const QVariant &name = QVariant())
{
    auto item = new QStandardItem;
    item->setData(uri, Amity::PersonsModel::PersonUriRole);
    item->setData(QVariant::fromValue(AmityTest::FakeContact::named(name)), Amity::PersonsModel::PersonVCardRole);
    model.appendRow(item);
}

#endif
