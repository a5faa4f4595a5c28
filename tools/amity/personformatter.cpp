#include "personformatter.h"

#include "addressbooks.h"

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
        return image.isNull() ? QString() : QStringLiteral("embedded image, %1x%2").arg(image.width()).arg(image.height());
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
    return name.isEmpty() ? QStringLiteral("(no name)") : TerminalText::printable(name);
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
    const Amity::PersonsModel *model = m_session->model();
    QVector<QModelIndex> persons;
    persons.reserve(model->rowCount());
    for (int row = 0, rows = model->rowCount(); row < rows; ++row) {
        persons.append(model->index(row, 0));
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(persons.begin(), persons.end(), [&collator](const QModelIndex &a, const QModelIndex &b) {
        const int byName = collator.compare(a.data().toString(), b.data().toString());
        if (byName != 0) {
            return byName < 0;
        }
        return a.data(Amity::PersonsModel::PersonUriRole).toString() < b.data(Amity::PersonsModel::PersonUriRole).toString();
    });
    return persons;
}

QJsonObject PersonFormatter::personSummary(const QModelIndex &person) const
{
    const Amity::PersonsModel *model = m_session->model();
    QJsonObject object;
    object.insert(QStringLiteral("uri"), person.data(Amity::PersonsModel::PersonUriRole).toString());
    object.insert(QStringLiteral("name"), person.data(Qt::DisplayRole).toString());
    object.insert(QStringLiteral("email"),
                  model->contactCustomProperty(person, Amity::AbstractContact::EmailProperty).toString());
    object.insert(QStringLiteral("emails"),
                  toJsonArray(stringList(model->contactCustomProperty(person, Amity::AbstractContact::AllEmailsProperty))));
    object.insert(QStringLiteral("phoneNumbers"),
                  toJsonArray(stringList(
                      model->contactCustomProperty(person, Amity::AbstractContact::AllPhoneNumbersProperty))));
    QJsonArray contacts;
    const QStringList uris = m_session->contactUris(person);
    for (int row = 0; row < uris.size(); ++row) {
        QJsonObject contact;
        contact.insert(QStringLiteral("uri"), uris.at(row));
        contact.insert(QStringLiteral("name"), model->index(row, 0, person).data(Qt::DisplayRole).toString());
        contacts.append(contact);
    }
    object.insert(QStringLiteral("contacts"), contacts);
    return object;
}

QJsonObject PersonFormatter::extraProperties(const QModelIndex &index) const
{
    const Amity::PersonsModel *model = m_session->model();
    QJsonObject properties;
    for (const Amity::PersonField &property : Amity::furtherPersonFields()) {
        const QJsonValue value = toJsonValue(model->contactCustomProperty(index, key(property.key)));
        const bool empty = value.isNull() || value.isUndefined() || (value.isString() && value.toString().isEmpty())
            || (value.isArray() && value.toArray().isEmpty());
        if (!empty) {
            properties.insert(key(property.key), value);
        }
    }
    const QString picture = describePicture(model->contactCustomProperty(index, Amity::AbstractContact::PictureProperty));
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
                  toJsonArray(stringList(model->contactCustomProperty(contact, Amity::AbstractContact::AllEmailsProperty))));
    object.insert(QStringLiteral("phoneNumbers"),
                  toJsonArray(stringList(
                      model->contactCustomProperty(contact, Amity::AbstractContact::AllPhoneNumbersProperty))));
    object.insert(QStringLiteral("groups"),
                  toJsonArray(stringList(model->contactCustomProperty(contact, Amity::AbstractContact::GroupsProperty))));
    object.insert(QStringLiteral("properties"), extraProperties(contact));
    return object;
}

QJsonObject PersonFormatter::personDetails(const QModelIndex &person) const
{
    const Amity::PersonsModel *model = m_session->model();
    QJsonObject object = personSummary(person);
    object.insert(QStringLiteral("groups"),
                  toJsonArray(stringList(model->contactCustomProperty(person, Amity::AbstractContact::GroupsProperty))));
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
    const int contacts = m_session->model()->rowCount(person);
    QString line = QStringLiteral("%1  %2").arg(displayName(person), -nameWidth).arg(
        person.data(Amity::PersonsModel::PersonUriRole).toString());
    if (contacts > 1) {
        line += QStringLiteral("  [%1 contacts]").arg(contacts);
    }
    return line;
}

QString PersonFormatter::resultLine(const QModelIndex &person) const
{
    const int contacts = m_session->model()->rowCount(person);
    QString line = TerminalText::printable(person.data(Amity::PersonsModel::PersonUriRole).toString()) + QLatin1String("  ")
        + displayName(person);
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
            lines.append(QStringLiteral("  %1%2").arg(label + QLatin1Char(':'), -14).arg(TerminalText::printable(value)));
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
            field(key(property.label), textOf(model->contactCustomProperty(person, key(property.key))));
        }
    }
    field(QStringLiteral("Picture"),
          details.value(QLatin1String("properties")).toObject().value(Amity::AbstractContact::PictureProperty).toString());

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
