#include "personlisttable.h"

#include "command.h"

#include "addressbooks.h"
#include "personformatter.h"
#include "personssession.h"
#include "personuri_p.h"
#include "texttable.h"
#include "workerthreads.h"

#include <amity/abstractcontact.h>
#include <amity/personsmodel.h>

namespace AmityTool
{

QStringList PersonListTable::tableKeys()
{
    return {Amity::AbstractContact::AllEmailsProperty,
            Amity::AbstractContact::AllPhoneNumbersProperty};
}

QStringList PersonListTable::lines(const PersonsSession *session,
                                   const QVector<QModelIndex> &persons)
{
    QVector<PersonFormatter::ListedPerson> listed;
    listed.reserve(persons.size());
    for (const QModelIndex &person : persons) {
        listed.append(PersonFormatter::listedPerson(person));
    }
    return lines(session, listed);
}

QStringList PersonListTable::lines(const PersonsSession *session,
                                   const QVector<PersonFormatter::ListedPerson> &persons)
{
    const Amity::PersonsModel *model = session->model();
    const QStringList keys = tableKeys();
    const auto count = qsizetype(persons.size());
    // What needs the model or the contacts is read here; the rows are made on threads.
    struct Read
    {
        // The name shown for a person without one (what else names it); null otherwise.
        QString unnamed;
        // The values of the keys, when the listing did not read them.
        QVariantList values;
        QStringList contactUris;
    };
    std::vector<Read> read(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i) {
        const PersonFormatter::ListedPerson &person = persons.at(int(i));
        Read &row = read[size_t(i)];
        if (person.name.trimmed().isEmpty()) {
            row.unnamed = PersonFormatter::displayName(person.index);
        }
        if (person.values.size() != keys.size()) {
            for (const QString &key : keys) {
                row.values.append(model->contactCustomProperty(person.index, key));
            }
        }
        // A contact in no stored person is a person of its own, under the contact's URI.
        const bool ownContact =
            person.contact && model->rowCount(person.index) == 1 && !Amity::isPersonUri(person.uri);
        row.contactUris = ownContact ? QStringList{person.uri} : session->contactUris(person.index);
    }
    std::vector<QStringList> rows(static_cast<size_t>(count));
    WorkerThreads::inRanges(
        count, WorkerThreads::threadsFor(count), [&](int, qsizetype begin, qsizetype end) {
            for (qsizetype i = begin; i < end; ++i) {
                const PersonFormatter::ListedPerson &person = persons.at(int(i));
                const Read &row = read[size_t(i)];
                const QVariantList &values = row.values.isEmpty() ? person.values : row.values;
                // The name as the model gives it, trimmed, as displayName() of the row shows it.
                rows[size_t(i)] = QStringList{
                    row.unnamed.isNull() ? PersonFormatter::displayName(person.name.trimmed())
                                         : row.unnamed,
                    PersonFormatter::stringList(values.value(0)).value(0),
                    PersonFormatter::stringList(values.value(1)).value(0),
                    AddressBooks::bookList(row.contactUris)};
            }
        });
    TextTable table;
    table.addRow({translateWithContext("@title:column", "Name"),
                  translateWithContext("@title:column", "E-mail"),
                  translateWithContext("@title:column", "Phone"),
                  translateWithContext("@title:column", "Book")});
    table.addRows(rows);
    return table.lines(QStringLiteral("  "));
}

} // namespace AmityTool
