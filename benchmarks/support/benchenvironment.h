#ifndef AMITY_BENCHENVIRONMENT_H
#define AMITY_BENCHENVIRONMENT_H

#include <QString>

#include <functional>

namespace AmityBench
{

class AddressBook;
class MemoryDataSource;

// The process-wide set-up every benchmark shares: one in-memory data source
// registered by hand (plug-in discovery off) and the person store on a
// database file of its own.
class BenchEnvironment
{
public:
    // Call once, after the application object exists and before any
    // benchmark runs.
    static void setUp();

    static MemoryDataSource *source();
    static QString databasePath();

    // Makes the source serve the book's contacts and rewrites the association
    // table with the book's stored persons, as another process would have
    // left it. Persons models built afterwards load exactly this book.
    static void load(const AddressBook &book);
    // Loads the book that make() generates unless the book last loaded
    // under the same key is still in place; saves regenerating large books
    // for every benchmark that shares them.
    static void loadOnce(const QString &key, const std::function<AddressBook()> &make);

private:
    static void writeAssociationTable(const AddressBook &book);
};

} // namespace AmityBench

#endif
