#include "personformatter.h"

#include "addressbooks.h"
#include "jsonwriter.h"
#include "personssession.h"
#include "terminaltext.h"

#include <amity/abstractcontact.h>
#include <amity/displayname.h>
#include <amity/personfields.h>
#include <amity/personsmodel.h>

#include <QCollator>
#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QUrl>

#include <algorithm>
#include <numeric>
#include <vector>

namespace AmityTool
{

namespace
{

QString key(const char *text)
{
    return QString::fromLatin1(text);
}

QJsonArray toJsonArray(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

// A property value as JSON: strings, lists and maps as themselves, dates in
// ISO form, anything else by its text when it has one.
QJsonValue toJsonValue(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODate);
    case QMetaType::QUrl:
        return value.toUrl().toString();
    case QMetaType::QString:
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::Double:
        return QJsonValue::fromVariant(value);
    default:
        if (value.canConvert<QString>()) {
            return value.toString();
        }
        return QJsonValue();
    }
}

// The picture described without drawing it: the tool runs without a display.
QString describePicture(const QVariant &picture)
{
    if (picture.userType() == QMetaType::QImage) {
        const QImage image = picture.value<QImage>();
        return image.isNull()
            ? QString()
            : QStringLiteral("embedded image, %1x%2").arg(image.width()).arg(image.height());
    }
    if (picture.userType() == QMetaType::QUrl) {
        return picture.toUrl().toString();
    }
    if (picture.isValid() && picture.canConvert<QString>()) {
        return picture.toString();
    }
    return QString();
}

QString textOf(const QVariant &value)
{
    const QJsonValue json = toJsonValue(value);
    if (json.isArray()) {
        QStringList parts;
        for (const QJsonValue &element : json.toArray()) {
            parts.append(element.toVariant().toString());
        }
        return parts.join(QLatin1String("; "));
    }
    return json.toVariant().toString();
}

} // namespace

PersonFormatter::PersonFormatter(const PersonsSession *session)
    : m_session(session)
{
}

QString PersonFormatter::displayName(const QModelIndex &index)
{
    QString name = index.data(Qt::DisplayRole).toString().trimmed();
    // A card without a name is still somebody: show what else names it, never a blank row.
    if (name.isEmpty()) {
        name = Amity::displayName(index);
    }
    return displayName(name);
}

QString PersonFormatter::displayName(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("(no name)") : TerminalText::printable(name);
}

QString PersonFormatter::displayName(const ListedPerson &person)
{
    return person.name.trimmed().isEmpty() ? displayName(person.index) : displayName(person.name);
}

PersonFormatter::ListedPerson PersonFormatter::listedPerson(const QModelIndex &index)
{
    return ListedPerson{index, index.data(Amity::PersonsModel::PersonUriRole).toString(),
                        index.data(Qt::DisplayRole).toString()};
}

QStringList PersonFormatter::stringList(const QVariant &value)
{
    QStringList list;
    if (value.userType() == QMetaType::QString) {
        list.append(value.toString());
    } else {
        const QVariantList elements = value.toList();
        for (const QVariant &element : elements) {
            list.append(element.toString());
        }
    }
    list.removeAll(QString());
    list.removeDuplicates();
    return list;
}

QVector<QModelIndex> PersonFormatter::sortedPersons() const
{
    const QVector<ListedPerson> listed = listedPersons();
    QVector<QModelIndex> persons;
    persons.reserve(listed.size());
    for (const ListedPerson &person : listed) {
        persons.append(person.index);
    }
    return persons;
}

QVector<PersonFormatter::ListedPerson> PersonFormatter::listedPersons() const
{
    const Amity::PersonsModel *model = m_session->model();
    const int rows = model->rowCount();
    QVector<ListedPerson> persons;
    persons.reserve(rows);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // One collation key per person, made once: comparing two keys is a
    // comparison of bytes, where comparing two names through the collator
    // redoes the work of both keys on every one of the n log n comparisons.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(rows));
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model->index(row, 0);
        ListedPerson person{index, index.data(Amity::PersonsModel::PersonUriRole).toString(),
                            index.data().toString()};
        keys.push_back(collator.sortKey(person.name));
        persons.append(std::move(person));
    }
    std::vector<int> order(static_cast<size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    // URIs are unique, so the order is total and needs no stable sort.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int byName = keys[size_t(a)].compare(keys[size_t(b)]);
        if (byName != 0) {
            return byName < 0;
        }
        return persons.at(a).uri < persons.at(b).uri;
    });
    QVector<ListedPerson> sorted;
    sorted.reserve(rows);
    for (const int i : order) {
        sorted.append(std::move(persons[i]));
    }
    return sorted;
}

QJsonObject PersonFormatter::personSummary(const QModelIndex &person) const
{
    return personSummary(listedPerson(person));
}

PersonFormatter::Summary PersonFormatter::summaryOf(const ListedPerson &listed) const
{
    const Amity::PersonsModel *model = m_session->model();
    const QModelIndex &person = listed.index;
    Summary summary;
    summary.uri = listed.uri;
    summary.name = listed.name;
    summary.email =
        model->contactCustomProperty(person, Amity::AbstractContact::EmailProperty).toString();
    summary.emails =
        stringList(model->contactCustomProperty(person, Amity::AbstractContact::AllEmailsProperty));
    summary.phoneNumbers = stringList(
        model->contactCustomProperty(person, Amity::AbstractContact::AllPhoneNumbersProperty));
    summary.contactUris = m_session->contactUris(person);
    for (int row = 0; row < summary.contactUris.size(); ++row) {
        summary.contactNames.append(model->index(row, 0, person).data(Qt::DisplayRole).toString());
    }
    return summary;
}

QJsonObject PersonFormatter::personSummary(const ListedPerson &listed) const
{
    const Summary summary = summaryOf(listed);
    QJsonObject object;
    object.insert(QStringLiteral("uri"), summary.uri);
    object.insert(QStringLiteral("name"), summary.name);
    object.insert(QStringLiteral("email"), summary.email);
    object.insert(QStringLiteral("emails"), toJsonArray(summary.emails));
    object.insert(QStringLiteral("phoneNumbers"), toJsonArray(summary.phoneNumbers));
    QJsonArray contacts;
    for (int i = 0; i < summary.contactUris.size(); ++i) {
        QJsonObject contact;
        contact.insert(QStringLiteral("uri"), summary.contactUris.at(i));
        contact.insert(QStringLiteral("name"), summary.contactNames.at(i));
        contacts.append(contact);
    }
    object.insert(QStringLiteral("contacts"), contacts);
    return object;
}

void PersonFormatter::writePersonSummary(JsonWriter &writer, const ListedPerson &listed) const
{
    const Summary summary = summaryOf(listed);
    // The keys in ascending order, as QJsonObject sorts them in personSummary().
    writer.beginObject();
    writer.key("contacts");
    writer.beginArray();
    for (int i = 0; i < summary.contactUris.size(); ++i) {
        writer.beginObject();
        writer.key("name");
        writer.value(summary.contactNames.at(i));
        writer.key("uri");
        writer.value(summary.contactUris.at(i));
        writer.endObject();
    }
    writer.endArray();
    writer.key("email");
    writer.value(summary.email);
    writer.key("emails");
    writer.value(summary.emails);
    writer.key("name");
    writer.value(summary.name);
    writer.key("phoneNumbers");
    writer.value(summary.phoneNumbers);
    writer.key("uri");
    writer.value(summary.uri);
    writer.endObject();
}

QJsonObject PersonFormatter::extraProperties(const QModelIndex &index) const
{
    const Amity::PersonsModel *model = m_session->model();
    QJsonObject properties;
    for (const Amity::PersonField &property : Amity::furtherPersonFields()) {
        const QJsonValue value =
            toJsonValue(model->contactCustomProperty(index, key(property.key)));
        const bool empty = value.isNull() || value.isUndefined()
            || (value.isString() && value.toString().isEmpty())
            || (value.isArray() && value.toArray().isEmpty());
        if (!empty) {
            properties.insert(key(property.key), value);
        }
    }
    const QString picture = describePicture(
        model->contactCustomProperty(index, Amity::AbstractContact::PictureProperty));
    if (!picture.isEmpty()) {
        properties.insert(Amity::AbstractContact::PictureProperty, picture);
    }
    return properties;
}

QJsonObject PersonFormatter::contactDetails(const QModelIndex &contact, const QString &uri) const
{
    const Amity::PersonsModel *model = m_session->model();
    QJsonObject object;
    object.insert(QStringLiteral("uri"), uri);
    object.insert(QStringLiteral("name"), contact.data(Qt::DisplayRole).toString());
    object.insert(QStringLiteral("emails"),
                  toJsonArray(stringList(model->contactCustomProperty(
                      contact, Amity::AbstractContact::AllEmailsProperty))));
    object.insert(QStringLiteral("phoneNumbers"),
                  toJsonArray(stringList(model->contactCustomProperty(
                      contact, Amity::AbstractContact::AllPhoneNumbersProperty))));
    object.insert(QStringLiteral("groups"),
                  toJsonArray(stringList(model->contactCustomProperty(
                      contact, Amity::AbstractContact::GroupsProperty))));
    object.insert(QStringLiteral("properties"), extraProperties(contact));
    return object;
}

QJsonObject PersonFormatter::personDetails(const QModelIndex &person) const
{
    const Amity::PersonsModel *model = m_session->model();
    QJsonObject object = personSummary(person);
    object.insert(QStringLiteral("groups"),
                  toJsonArray(stringList(model->contactCustomProperty(
                      person, Amity::AbstractContact::GroupsProperty))));
    object.insert(QStringLiteral("properties"), extraProperties(person));
    QJsonArray contacts;
    const QStringList uris = m_session->contactUris(person);
    for (int row = 0; row < uris.size(); ++row) {
        contacts.append(contactDetails(model->index(row, 0, person), uris.at(row)));
    }
    object.insert(QStringLiteral("contacts"), contacts);
    return object;
}

QString PersonFormatter::personLine(const QModelIndex &person, int nameWidth) const
{
    return personLine(listedPerson(person), nameWidth);
}

QString PersonFormatter::personLine(const ListedPerson &person, int nameWidth) const
{
    const int contacts = m_session->model()->rowCount(person.index);
    QString line = QStringLiteral("%1  %2").arg(displayName(person), -nameWidth).arg(person.uri);
    if (contacts > 1) {
        line += QStringLiteral("  [%1 contacts]").arg(contacts);
    }
    return line;
}

QString PersonFormatter::resultLine(const QModelIndex &person) const
{
    const int contacts = m_session->model()->rowCount(person);
    QString line =
        TerminalText::printable(person.data(Amity::PersonsModel::PersonUriRole).toString())
        + QLatin1String("  ") + displayName(person);
    if (contacts > 1) {
        line += QStringLiteral("  [%1 contacts]").arg(contacts);
    }
    return line;
}

QString PersonFormatter::personDetailsText(const QModelIndex &person) const
{
    const QJsonObject details = personDetails(person);
    QStringList lines;
    const auto field = [&lines](const QString &label, const QString &value) {
        if (!value.isEmpty()) {
            lines.append(QStringLiteral("  %1%2")
                             .arg(label + QLatin1Char(':'), -14)
                             .arg(TerminalText::printable(value)));
        }
    };
    const auto joined = [](const QJsonValue &array) {
        return array.toVariant().toStringList().join(QLatin1String(", "));
    };

    lines.append(displayName(person));
    field(QStringLiteral("Book"), AddressBooks::bookList(m_session->contactUris(person)));
    field(QStringLiteral("URI"), details.value(QLatin1String("uri")).toString());
    field(QStringLiteral("E-mail"), joined(details.value(QLatin1String("emails"))));
    field(QStringLiteral("Phone"), joined(details.value(QLatin1String("phoneNumbers"))));
    field(QStringLiteral("Groups"), joined(details.value(QLatin1String("groups"))));
    const Amity::PersonsModel *model = m_session->model();
    for (const Amity::PersonField &property : Amity::furtherPersonFields()) {
        if (details.value(QLatin1String("properties")).toObject().contains(key(property.key))) {
            field(key(property.label),
                  textOf(model->contactCustomProperty(person, key(property.key))));
        }
    }
    field(QStringLiteral("Picture"),
          details.value(QLatin1String("properties"))
              .toObject()
              .value(Amity::AbstractContact::PictureProperty)
              .toString());

    const QJsonArray contacts = details.value(QLatin1String("contacts")).toArray();
    lines.append(QStringLiteral("  Contacts (%1):").arg(contacts.size()));
    for (const QJsonValue &contact : contacts) {
        const QJsonObject object = contact.toObject();
        const QString uri = object.value(QLatin1String("uri")).toString();
        const QString name = displayName(m_session->contactIndex(uri));
        lines.append(QStringLiteral("    %1  %2").arg(TerminalText::printable(uri), name));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace AmityTool
