/*
 * Generates synthetic address books from nothing but index numbers and a seeded random generator.
 * Each contact's URI, email and phone derive from its index, while the name comes either from the
 * index or, in a book with duplicates, from an earlier contact. The two factories fill a book
 * completely before returning it; callers then only read it through the const accessors.
 */
#include "addressbook.h"

#include "memorycontact.h"

#include <QLatin1String>

#include <algorithm>
#include <numeric>
#include <random>

namespace AmityBench
{

namespace
{

const char *const firstNames[] = {"Anna",   "Ben",   "Clara",  "David", "Emma", "Felix",  "Greta",
                                  "Hugo",   "Ida",   "Jonas",  "Karin", "Lars", "Mia",    "Nils",
                                  "Olga",   "Paul",  "Rosa",   "Sven",  "Tina", "Ulf",    "Vera",
                                  "Walter", "Xenia", "Yusuf",  "Zoe",   "Amir", "Bianca", "Carlos",
                                  "Dana",   "Erik",  "Fatima", "Gustav"};
const char *const lastNames[] = {
    "Andersson", "Berg",       "Castro",  "Dahl",      "Eriksen", "Fischer", "Garcia", "Hansen",
    "Ivanova",   "Jensen",     "Keller",  "Lindqvist", "Moreau",  "Novak",   "Olsen",  "Petrov",
    "Quist",     "Rossi",      "Schmidt", "Tanaka",    "Ueda",    "Vogel",   "Weber",  "Xu",
    "Yilmaz",    "Zimmermann", "Aalto",   "Bauer",     "Costa",   "Dubois",  "Engel",  "Ferreira"};
constexpr int firstNameCount = int(sizeof(firstNames) / sizeof(firstNames[0]));
constexpr int lastNameCount = int(sizeof(lastNames) / sizeof(lastNames[0]));

// A fixed seed: the books are the same on every run and every machine.
constexpr std::mt19937::result_type seed = 20261222;

} // namespace

QString AddressBook::contactUri(int index)
{
    return QLatin1String("mem://c") + QString::number(index).rightJustified(7, QLatin1Char('0'));
}

QString AddressBook::uniqueName(int index)
{
    // The 32 first and 32 last names give 1024 pairs. The first name changes with every index and
    // the last name every 32, so index 33 is "Ben Berg". From 1024 on, the round number is
    // appended to keep names distinct: index 1057 is "Ben Berg 1".
    const int combinations = firstNameCount * lastNameCount;
    QString name = QLatin1String(firstNames[index % firstNameCount]) + QLatin1Char(' ')
        + QLatin1String(lastNames[(index / firstNameCount) % lastNameCount]);
    if (index >= combinations) {
        name += QLatin1Char(' ') + QString::number(index / combinations);
    }
    return name;
}

Amity::AbstractContact::Ptr AddressBook::makeContact(int index, const QString &name)
{
    const QString email =
        QLatin1String("user") + QString::number(index) + QLatin1String("@example.org");
    const QString phone = QLatin1String("+46 8 ") + QString::number(1000000 + index);
    return Amity::AbstractContact::Ptr(new MemoryContact(name, email, phone));
}

AddressBook AddressBook::withStoredPersons(int contactCount, int storedPercent)
{
    AddressBook book;
    for (int i = 0; i < contactCount; ++i) {
        book.m_contacts.insert(contactUri(i), makeContact(i, uniqueName(i)));
    }

    // Shuffling the indices spreads the stored persons over the whole book instead of grouping
    // neighbouring contacts.
    std::mt19937 random(seed);
    std::vector<int> order(static_cast<size_t>(contactCount));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);
    std::uniform_int_distribution<int> personSize(2, 4);

    // The product is taken in 64 bits so that large books do not overflow; 1000 contacts at 30
    // percent give 300.
    const int stored = int(qint64(contactCount) * storedPercent / 100);
    int next = 0;
    // Every person needs at least two contacts. With 5 to store and a first size of 4, the one
    // left over stays ungrouped. As next only advances, no contact lands in two persons, which the
    // table's UNIQUE contactID relies on.
    while (stored - next >= 2) {
        const int size = std::min(personSize(random), stored - next);
        QStringList person;
        for (int k = 0; k < size; ++k) {
            person.append(contactUri(order[size_t(next++)]));
        }
        book.m_storedPersons.append(person);
    }
    return book;
}

AddressBook AddressBook::withDuplicateNames(int contactCount, int duplicatePercent)
{
    AddressBook book;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> percent(0, 99);
    QStringList names;
    names.reserve(contactCount);
    for (int i = 0; i < contactCount; ++i) {
        QString name;
        // The first contact has no earlier name to copy. The name picked later may itself be a
        // copy, so one name can occur more than twice.
        if (i > 0 && percent(random) < duplicatePercent) {
            name = names.at(std::uniform_int_distribution<int>(0, i - 1)(random));
            ++book.m_duplicateCount;
        } else {
            name = uniqueName(i);
        }
        names.append(name);
        book.m_contacts.insert(contactUri(i), makeContact(i, name));
    }
    return book;
}

const ContactMap &AddressBook::contacts() const
{
    return m_contacts;
}

const QVector<QStringList> &AddressBook::storedPersons() const
{
    return m_storedPersons;
}

int AddressBook::duplicateCount() const
{
    return m_duplicateCount;
}

} // namespace AmityBench
