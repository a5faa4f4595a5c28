#ifndef AMITY_PERSONSFIXTURE_H
#define AMITY_PERSONSFIXTURE_H

#include "fakecontactsource.h"

#include <amity/duplicatesfinder.h>
#include <amity/matchrules.h>
#include <amity/personsmodel.h>

#include <QSignalSpy>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStringList>
#include <QVariantList>

// Fills @p model with one person row per entry of @p names: the row answers the
// persons model's URI role with @p uriPrefix followed by its number, and its
// contact role with a contact of that name (none for an invalid name).
inline void appendPersons(QStandardItemModel &model, const QVariantList &names,
                          const QString &uriPrefix = QStringLiteral("test://"))
{
    for (const QVariant &name : names) {
        auto item = new QStandardItem;
        item->setData(QString(uriPrefix + QString::number(model.rowCount())),
                      Amity::PersonsModel::PersonUriRole);
        item->setData(QVariant::fromValue(AmityTest::FakeContact::named(name)),
                      Amity::PersonsModel::PersonVCardRole);
        model.appendRow(item);
    }
}

// A person row that carries @p uri as its person URI.
inline void appendPerson(QStandardItemModel &model, const QString &uri,
                         const QVariant &name = QVariant())
{
    auto item = new QStandardItem;
    item->setData(uri, Amity::PersonsModel::PersonUriRole);
    item->setData(QVariant::fromValue(AmityTest::FakeContact::named(name)),
                  Amity::PersonsModel::PersonVCardRole);
    model.appendRow(item);
}

// Searches @p model under @p rules and returns what the search reported; the
// finder deletes itself once it has reported.
inline QList<Amity::Match> findMatches(QAbstractItemModel *model, const Amity::MatchRules &rules)
{
    auto *finder = new Amity::DuplicatesFinder(model);
    finder->setMatchRules(rules);
    QList<Amity::Match> results;
    QObject::connect(finder, &Amity::Job::result, finder,
                     [&results, finder] { results = finder->results(); });
    QSignalSpy done(finder, &Amity::Job::result);
    finder->start();
    if (!done.wait()) {
        qWarning("the finder did not report");
    }
    return results;
}

// @p list in sorted order, for comparing sets of URIs that come in no set order.
inline QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

#endif
