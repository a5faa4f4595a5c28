#ifndef AMITY_PERSONFORMATTER_H
#define AMITY_PERSONFORMATTER_H

#include <amity/abstractcontact.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace AmityTool
{

class CardLabels;
class JsonWriter;
class PersonsSession;

/**
 * Turns person rows of the session's model into the tool's two output forms:
 * lines for people and JSON for scripts.
 */
class PersonFormatter
{
public:
    /** A person row with the values that ordering and listing read of it. */
    struct ListedPerson
    {
        QModelIndex index;
        QString uri;
        /** The name as the model gives it; empty when the person has none. */
        QString name;
        /** The person's contact as the model gives it: the merged view of several contacts. */
        Amity::AbstractContact::Ptr contact;
        /**
         * The values of the keys listedPersons() was asked for, in their
         * order, read of contact; empty when it was asked for none.
         */
        QVariantList values;
    };

    explicit PersonFormatter(const PersonsSession *session);

    /** Every person row, ordered by name (ignoring case), then by URI. */
    QVector<QModelIndex> sortedPersons() const;
    /**
     * The rows of sortedPersons(), in the same order, with their URIs and
     * names: each read from the model once, for the sort and the output alike.
     * The names, the values of @p keys and the names' collation keys are read
     * on several threads, through the contacts' readers
     * (Amity::AbstractContact::propertyReader()).
     */
    QVector<ListedPerson> listedPersons(const QStringList &keys = QStringList()) const;
    /** The keys that writePersonSummaries() reads, for listedPersons() to read beforehand. */
    static QStringList summaryKeys();

    /** URI, name, addresses, numbers and the contacts' URIs and names. */
    QJsonObject personSummary(const QModelIndex &person) const;
    /** The summary of a row of listedPersons(), reusing what it has read. */
    QJsonObject personSummary(const ListedPerson &person) const;
    /** Writes the same summary as personSummary() straight as JSON text. */
    void writePersonSummary(JsonWriter &writer, const ListedPerson &person) const;
    /**
     * Writes the summaries of @p persons as the elements of the array open
     * in @p writer, the same text as writePersonSummary() for each, and hands
     * it to @p output in parts, in order, each ending after a person's "}"
     * and made printable (TerminalText::printableLinesUtf8()). The values are
     * read and the text is made on several threads while this thread hands
     * out the parts; the contacts are touched on this thread only. The
     * persons are used up: what they read is freed on those threads too.
     */
    void writePersonSummaries(JsonWriter &writer, QVector<ListedPerson> persons,
                              const std::function<void(const QByteArray &part)> &output) const;
    /** The summary plus groups, the further properties and every contact in detail. */
    QJsonObject personDetails(const QModelIndex &person) const;

    /** "NAME  URI  [n contacts]", the name padded to @p nameWidth. */
    QString personLine(const QModelIndex &person, int nameWidth) const;
    /** The same line for a row of listedPersons(), reusing what it has read. */
    QString personLine(const ListedPerson &person, int nameWidth) const;
    /**
     * personLine() of each of @p persons, in order, the names padded to the
     * widest of them but no wider than @p maxNameWidth: the lines are made on
     * several threads, the model is read on this one.
     */
    QStringList personLines(const QVector<ListedPerson> &persons, int maxNameWidth) const;
    /** "URI  NAME  [n contacts]": the URI first, for the results of merge and unmerge. */
    QString resultLine(const QModelIndex &person) const;
    /** The multi-line description printed by "amity show". */
    QString personDetailsText(const QModelIndex &person) const;

    /** The name shown for a row; a placeholder when the contact has none. */
    static QString displayName(const QModelIndex &index);
    /** The name shown for the model's name @p name; a placeholder when it is empty. */
    static QString displayName(const QString &name);
    /** The name shown for a row of listedPersons(): what else names it when it has no name. */
    static QString displayName(const ListedPerson &person);
    /** The row @p index with its URI and name, as listedPersons() gives it. */
    static ListedPerson listedPerson(const QModelIndex &index);
    /** The elements of a list-valued property as strings, without duplicates. */
    static QStringList stringList(const QVariant &value);

private:
    struct Summary
    {
        QString uri;
        QString name;
        QString email;
        QStringList emails;
        QStringList phoneNumbers;
        QStringList contactUris;
        QStringList contactNames;
    };
    Summary summaryOf(const ListedPerson &person) const;
    static void writeSummary(JsonWriter &writer, const Summary &summary);
    static QString lineOf(const QString &displayName, const QString &uri, int contacts,
                          int nameWidth);

    QJsonObject contactDetails(const QModelIndex &contact, const QString &uri) const;
    // The labels of @p property ("TEL", "EMAIL") of each contact of @p person.
    QVector<CardLabels> labelsOf(const QModelIndex &person, const QString &property) const;
    // [{"value": ..., "labels": [...]}] for @p values, with the labels any contact gives each.
    static QJsonArray labelledArray(const QStringList &values, const QVector<CardLabels> &labels);
    QJsonObject extraProperties(const QModelIndex &index) const;

    const PersonsSession *m_session;
};

} // namespace AmityTool

#endif
