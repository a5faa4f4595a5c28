#include "personlisttable.h"

#include "addressbooks.h"
#include "personformatter.h"
#include "personssession.h"
#include "texttable.h"

#include <amity/abstractcontact.h>
#include <amity/personsmodel.h>

namespace AmityTool
{

QStringList PersonListTable::lines(const PersonsSession *session,
                                   const QVector<QModelIndex> &persons)
{
    const Amity::PersonsModel *model = session->model();
    TextTable table;
    table.addRow({QStringLiteral("Name"), QStringLiteral("E-mail"), QStringLiteral("Phone"),
                  QStringLiteral("Book")});
    for (const QModelIndex &person : persons) {
        const QString email =
            PersonFormatter::stringList(
                model->contactCustomProperty(person, Amity::AbstractContact::AllEmailsProperty))
                .value(0);
        const QString phone = PersonFormatter::stringList(
                                  model->contactCustomProperty(
                                      person, Amity::AbstractContact::AllPhoneNumbersProperty))
                                  .value(0);
        table.addRow({PersonFormatter::displayName(person), email, phone,
                      AddressBooks::bookList(session->contactUris(person))});
    }
    return table.lines(QStringLiteral("  "));
}

} // namespace AmityTool
