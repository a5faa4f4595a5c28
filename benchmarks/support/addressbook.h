#ifndef AMITY_ADDRESSBOOK_H
#define AMITY_ADDRESSBOOK_H

#include "memorydatasource.h"

#include <QStringList>
#include <QVector>

namespace AmityBench
{

// A generated address book: the contacts of one in-memory source and the
// persons the association table holds for them. The same arguments always
// give the same book, so every run measures the same data.
class AddressBook
{
public:
    // contactCount contacts with distinct names; storedPercent of them are
    // grouped into stored persons of two to four contacts.
    static AddressBook withStoredPersons(int contactCount, int storedPercent = 30);
    // contactCount contacts and no stored person; about duplicatePercent of
    // them carry the name of another contact.
    static AddressBook withDuplicateNames(int contactCount, int duplicatePercent = 5);

    static QString contactUri(int index);
    static QString uniqueName(int index);

    const ContactMap &contacts() const;
    // The contact URIs of each stored person; entry i is the person with the
    // identifier i + 1.
    const QVector<QStringList> &storedPersons() const;
    int duplicateCount() const;

private:
    static Amity::AbstractContact::Ptr makeContact(int index, const QString &name);

    ContactMap m_contacts;
    QVector<QStringList> m_storedPersons;
    int m_duplicateCount = 0;
};

} // namespace AmityBench

#endif
