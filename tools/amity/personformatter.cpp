/*
 * Turns persons and contacts of the session's model into JSON objects, streamed JSON text and
 * lines for a terminal. Single persons are read straight from the model as they are formatted. For
 * long lists, the calling thread first takes indexes, contacts and property readers from the
 * model; worker threads then read values, sort and build text from those alone. A ListedPerson
 * carries what was read once from the listing to the writers, so that the model need not be asked
 * again. Model indexes are held throughout, so the model must not change between listing persons
 * and formatting them.
 */
#include "personformatter.h"

#include "command.h"

#include "addressbooks.h"
#include "cardlabels.h"
#include "jsonwriter.h"
#include "personuri_p.h"

#include "personssession.h"
#include "terminaltext.h"
#include "workerthreads.h"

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
#include <atomic>
#include <condition_variable>
#include <mutex>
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
    // An invalid date or an empty URL becomes an empty string here, which extraProperties() then
    // leaves out like any other empty value.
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
    // Numeric types not listed above end here too: a qlonglong holding 5 comes out as the string
    // "5", not as a JSON number.
    default:
        if (value.canConvert<QString>()) {
            return value.toString();
        }
        return QJsonValue();
    }
}

// How the picture is written for scripts and for people.
enum class PictureText {
    // Fixed English wording, so that a script reads the same text whatever the user's language;
    // ForReading goes through translate().
    ForJson,
    ForReading
};

// The picture described without drawing it: the tool runs without a display.
QString describePicture(const QVariant &picture, PictureText text = PictureText::ForJson)
{
    if (picture.userType() == QMetaType::QImage) {
        const QImage image = picture.value<QImage>();
        // An empty description is how callers learn that there is no picture: the JSON then has no
        // picture property and the text no picture line.
        if (image.isNull()) {
            return QString();
        }
        return text == PictureText::ForJson
            ? QStringLiteral("embedded image, %1x%2").arg(image.width()).arg(image.height())
            : translate("embedded image, %1x%2", image.width(), image.height());
    }
    if (picture.userType() == QMetaType::QUrl) {
        return picture.toUrl().toString();
    }
    if (picture.isValid() && picture.canConvert<QString>()) {
        return picture.toString();
    }
    return QString();
}

// Sorts @p order by @p before: each of @p threadCount ranges on a thread of
// its own, then merged. Comparing collation keys misses the cache at every
// step, so a sort of a hundred thousand persons takes long on one thread.
template<typename Before>
void sortOnThreads(std::vector<int> *order, int threadCount, const Before &before)
{
    // The cuts follow from count * range / threadCount: 10 entries on 4 threads are cut at 0, 2,
    // 5, 7 and 10. The merges below are right only if WorkerThreads::inRanges() cuts at the same
    // places, since std::inplace_merge needs both of its halves sorted.
    const auto count = qsizetype(order->size());
    const auto at = [&](qsizetype range) { return order->begin() + count * range / threadCount; };
    WorkerThreads::inRanges(count, threadCount, [&](int, qsizetype begin, qsizetype end) {
        std::sort(order->begin() + begin, order->begin() + end, before);
    });
    // Neighbouring ranges merged in pairs, the pairs of each round on threads of their own.
    for (int width = 1; width < threadCount; width *= 2) {
        // Rounded up, so that a range without a partner gets a turn as well. With 5 ranges, width
        // 1 gives 3 merges: 0 with 1, 2 with 3, and 4 alone; width 2 joins 0-1 with 2-3; width 4
        // adds range 4 to the rest.
        const int merges = (threadCount + 2 * width - 1) / (2 * width);
        WorkerThreads::inRanges(merges, merges, [&](int merge, qsizetype, qsizetype) {
            const int first = merge * 2 * width;
            // A range without a right neighbour is already sorted and waits for a later, wider
            // round.
            if (first + width < threadCount) {
                std::inplace_merge(at(first), at(first + width),
                                   at(std::min(first + 2 * width, threadCount)), before);
            }
        });
    }
}

// Makes the parts 0 to count - 1 with make(part) on up to @p threadCount
// threads and hands each to output() on the calling thread, in order, as
// soon as it and those before it are made; returns when all are handed out.
// The calling thread makes parts itself while the next one is not ready and
// any is left, so every part is made also when no thread can be started.
template<typename Make>
void inOrder(qsizetype count, int threadCount, const Make &make,
             const std::function<void(const QByteArray &)> &output)
{
    // The mutex guards parts and ready; next is atomic, so that claiming a part needs no lock. The
    // vectors get their full size here and never grow, so a part's slot is simply its number.
    std::mutex mutex;
    std::condition_variable made;
    std::vector<QByteArray> parts(static_cast<size_t>(count));
    std::vector<char> ready(static_cast<size_t>(count), 0);
    std::atomic<qsizetype> next{0};
    // Makes the part claimed; false when none was left.
    const auto makeOne = [&] {
        // Each number is handed out once, so no part is made twice. The counter may run past
        // count, as every thread that finds nothing left still adds 1; it is only ever compared
        // with count.
        const qsizetype part = next.fetch_add(1);
        if (part >= count) {
            return false;
        }
        // Made before the lock is taken, so that threads hold each other up only for the move into
        // the slot.
        QByteArray text = make(part);
        {
            const std::lock_guard<std::mutex> lock(mutex);
            parts[size_t(part)] = std::move(text);
            ready[size_t(part)] = 1;
        }
        made.notify_all();
        return true;
    };
    // The calling thread hands the parts out in order; the others only make them.
    WorkerThreads::onThreads(threadCount, [&](int thread) {
        if (thread > 0) {
            while (makeOne()) {}
            return;
        }
        // Thread 0 is the one that writes. It waits for part number written even when later ones
        // are ready, which is what keeps the output in order.
        for (qsizetype written = 0; written < count; ++written) {
            std::unique_lock<std::mutex> lock(mutex);
            while (!ready[size_t(written)]) {
                // Another thread may claim the last part between this test and makeOne(), which
                // then returns false. The result can be ignored: the loop looks at ready again
                // and, with nothing left to claim, waits.
                if (next.load() < count) {
                    lock.unlock();
                    makeOne();
                    lock.lock();
                } else {
                    // Reached only when every part is claimed, so the missing one is being made by
                    // another thread, which will notify. Its flag is set under this mutex, so the
                    // wake-up cannot fall between the test of ready and the wait.
                    made.wait(lock);
                }
            }
            // Taken out of its slot so that the text is freed once written instead of staying
            // until the end. output() runs without the lock, so slow writing does not keep the
            // other threads from storing their parts.
            const QByteArray part = std::move(parts[size_t(written)]);
            parts[size_t(written)] = QByteArray();
            lock.unlock();
            output(part);
        }
    });
}

// Goes through toJsonValue() so that text and JSON show a date or URL alike. Lists become "a; b";
// a map has no text form and gives an empty string, for which no line is printed.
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

// The methods that read the model dereference the session without a check, so it must not be null
// and must outlive their use.
PersonFormatter::PersonFormatter(const PersonsSession *session)
    : m_session(session)
{
}

// Trims first, so that a name of blanks only counts as missing. The steps are the display role,
// then whatever Amity::displayName() finds, then "(no name)" from the overload for strings.
QString PersonFormatter::displayName(const QModelIndex &index)
{
    QString name = index.data(Qt::DisplayRole).toString().trimmed();
    // A card without a name is still somebody: show what else names it, never a blank row.
    if (name.isEmpty()) {
        name = Amity::displayName(index);
    }
    return displayName(name);
}

// Only a strictly empty name becomes "(no name)". Blanks would pass as they are, so the other
// overloads test the trimmed name before they call this one.
QString PersonFormatter::displayName(const QString &name)
{
    return name.isEmpty()
        ? translateWithContext("@item:inlistbox person without any name", "(no name)")
        : TerminalText::printable(name);
}

// Uses the name already read and goes back to the model only when that is blank. Because of that
// second case, personLines() sorts out the nameless persons before it starts its threads.
QString PersonFormatter::displayName(const ListedPerson &person)
{
    return person.name.trimmed().isEmpty() ? displayName(person.index) : displayName(person.name);
}

// Leaves values empty, which writePersonSummaries() takes as "not read yet" and reads itself. The
// name is kept raw here; what to show for a blank one is left to displayName().
PersonFormatter::ListedPerson PersonFormatter::listedPerson(const QModelIndex &index)
{
    return ListedPerson{index, index.data(Amity::PersonsModel::PersonUriRole).toString(),
                        index.data(Qt::DisplayRole).toString(), PersonsSession::contactAt(index),
                        QVariantList()};
}

// Accepts a property that holds one string as well as one that holds a list; a value that is
// neither gives an empty list.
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
    // A null QString equals an empty one, so this drops every empty entry. The first of several
    // equal values keeps its place: "a", "", "b", "a" becomes "a", "b".
    list.removeAll(QString());
    list.removeDuplicates();
    return list;
}

// One entry per contact row, in row order, so that labelledArray() can collect the labels of a
// value from all cards of the person.
QVector<CardLabels> PersonFormatter::labelsOf(const QModelIndex &person,
                                              const QString &property) const
{
    QVector<CardLabels> labels;
    const int contacts = m_session->model()->rowCount(person);
    for (int row = 0; row < contacts; ++row) {
        labels.append(CardLabels(
            PersonsSession::contactAt(m_session->model()->index(row, 0, person)), property));
    }
    return labels;
}

// Joins the labels that the cards give the same value, each once and in the order first met:
// "cell" on one card and "cell", "work" on another give "cell", "work". A value without labels
// keeps its entry, with an empty array, so the result has as many entries as values.
QJsonArray PersonFormatter::labelledArray(const QStringList &values,
                                          const QVector<CardLabels> &labels)
{
    QJsonArray array;
    for (const QString &value : values) {
        QStringList all;
        for (const CardLabels &contact : labels) {
            for (const QString &label : contact.labelsOf(value)) {
                if (!all.contains(label)) {
                    all.append(label);
                }
            }
        }
        QJsonObject object;
        object.insert(QStringLiteral("value"), value);
        object.insert(QStringLiteral("labels"), QJsonArray::fromStringList(all));
        array.append(object);
    }
    return array;
}

// Takes the order from listedPersons() and keeps only the indexes. These are plain, not
// persistent, and hold only until the model next changes.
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

// The order matters: writePersonSummaries() reads the values by position, 0 for the e-mail, 1 for
// all e-mails and 2 for the phone numbers. Values that listedPersons() read with these keys can be
// handed to it as they are.
QStringList PersonFormatter::summaryKeys()
{
    return {Amity::AbstractContact::EmailProperty, Amity::AbstractContact::AllEmailsProperty,
            Amity::AbstractContact::AllPhoneNumbersProperty};
}

// Works in four steps: the calling thread collects indexes, URIs and readers; threads read the
// values and make the sort keys; a vector of row numbers is sorted; the persons are moved into
// that order.
QVector<PersonFormatter::ListedPerson> PersonFormatter::listedPersons(const QStringList &keys) const
{
    const Amity::PersonsModel *model = m_session->model();
    const int rows = model->rowCount();
    QVector<ListedPerson> persons(rows);
    // The contacts hand out readers here; the threads below touch only those
    // and their own rows of the vectors.
    std::vector<Amity::AbstractContact::PropertyReader> readers(static_cast<size_t>(rows));
    // The name goes first, so value 0 is always the name, whatever else is asked for, and the
    // values after it line up with keys.
    const QStringList readKeys = QStringList{Amity::AbstractContact::NameProperty} + keys;
    for (int row = 0; row < rows; ++row) {
        ListedPerson &person = persons[row];
        person.index = model->index(row, 0);
        person.uri = person.index.data(Amity::PersonsModel::PersonUriRole).toString();
        // The person's name is its contact's, as the model's display role gives it.
        person.contact = PersonsSession::contactAt(person.index);
        if (person.contact) {
            readers[size_t(row)] = person.contact->propertyReader(readKeys);
        }
    }
    // One collation key per person, made once: comparing two keys is a
    // comparison of bytes, where comparing two names through the collator
    // redoes the work of both keys on every one of the n log n comparisons.
    // Filled with copies of one empty key, which share it, then replaced.
    std::vector<QCollatorSortKey> sortKeys(size_t(rows), QCollator().sortKey(QString()));
    const int threads = WorkerThreads::threadsFor(rows);
    // The rows are claimed in blocks rather than split up front: on a shared
    // machine some threads get less time than others.
    constexpr int rowsPerBlock = 256;
    // Each thread takes the next block until the start lies past the last row. With 600 rows the
    // blocks start at 0, 256 and 512, the last one holding 88 rows; the next claim gives 768 and
    // ends the loop.
    std::atomic<int> nextBlock{0};
    ListedPerson *const rowData = persons.data(); // detached here, not on the threads
    WorkerThreads::inRanges(threads, threads, [&](int, qsizetype, qsizetype) {
        // One collator per thread, so that none is shared while it makes keys. All are set up
        // alike, as keys made on different threads are compared with each other in the sort.
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        for (int begin; (begin = rowsPerBlock * nextBlock.fetch_add(1)) < rows;) {
            for (int row = begin, end = std::min(rows, begin + rowsPerBlock); row < end; ++row) {
                ListedPerson &person = rowData[row];
                Amity::AbstractContact::PropertyReader &reader = readers[size_t(row)];
                // A person without a contact has neither a name nor values.
                QVariantList values = reader ? reader() : QVariantList();
                // Dropped as soon as it was used, so that whatever the reader holds is not kept
                // for all rows until the whole list is done.
                reader = nullptr;
                person.name = values.value(0).toString();
                if (!keys.isEmpty()) {
                    values.removeFirst();
                    while (values.size() < keys.size()) {
                        values.append(QVariant());
                    }
                    person.values = std::move(values);
                }
                sortKeys[size_t(row)] = collator.sortKey(person.name);
            }
        }
    });
    // URIs are unique, so the order is total and needs no stable sort.
    const auto before = [&](int a, int b) {
        // Two persons called "Anna Berg" have equal keys and go by URI, so that the same persons
        // come out in the same order every time.
        const int byName = sortKeys[size_t(a)].compare(sortKeys[size_t(b)]);
        if (byName != 0) {
            return byName < 0;
        }
        return persons.at(a).uri < persons.at(b).uri;
    };
    // Row numbers are sorted rather than persons: swapping an int is cheap, and each ListedPerson
    // is moved just once, at the end. The keys stay where they are and are found through the row
    // number.
    std::vector<int> order(static_cast<size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    sortOnThreads(&order, threads, before);
    // Moved into their places on the threads too: each move misses the cache.
    QVector<ListedPerson> sorted(rows);
    ListedPerson *const sortedData = sorted.data();
    WorkerThreads::inRanges(rows, threads, [&](int, qsizetype begin, qsizetype end) {
        // order holds every row number exactly once, so no two threads move from the same person
        // or write to the same place, and no lock is needed.
        for (qsizetype i = begin; i < end; ++i) {
            sortedData[i] = std::move(rowData[order[size_t(i)]]);
        }
    });
    return sorted;
}

QJsonObject PersonFormatter::personSummary(const QModelIndex &person) const
{
    return personSummary(listedPerson(person));
}

// Reads everything from the model on the calling thread, which suits single persons;
// writePersonSummaries() fills the same struct from readers on its threads instead.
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
        // Names are paired with URIs by position, which relies on contactUris() giving one URI per
        // contact row, in row order.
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
        contact.insert(QStringLiteral("book"), AddressBooks::bookOf(summary.contactUris.at(i)));
        contact.insert(QStringLiteral("uri"), summary.contactUris.at(i));
        contact.insert(QStringLiteral("name"), summary.contactNames.at(i));
        contacts.append(contact);
    }
    object.insert(QStringLiteral("contacts"), contacts);
    return object;
}

void PersonFormatter::writePersonSummary(JsonWriter &writer, const ListedPerson &listed) const
{
    writeSummary(writer, summaryOf(listed));
}

// The order is fixed by hand here, so a new key must go in its alphabetical place for both ways of
// writing a summary to give the same text. contactNames must be at least as long as contactUris,
// as both are read with the same index.
void PersonFormatter::writeSummary(JsonWriter &writer, const Summary &summary)
{
    // The keys in ascending order, as QJsonObject sorts them in personSummary().
    writer.beginObject();
    writer.key("contacts");
    writer.beginArray();
    for (int i = 0; i < summary.contactUris.size(); ++i) {
        writer.beginObject();
        writer.key("book");
        writer.value(AddressBooks::bookOf(summary.contactUris.at(i)));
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

// The calling thread takes from the model what each person needs, then parts of the text are made
// on threads and given to output() in order, on the calling thread. The persons come by value
// because they are used up: their strings are moved out and their values cleared as they are
// written.
void PersonFormatter::writePersonSummaries(
    JsonWriter &writer, QVector<ListedPerson> persons,
    const std::function<void(const QByteArray &part)> &output) const
{
    const QStringList keys = summaryKeys();
    const QStringList nameKey{Amity::AbstractContact::NameProperty};
    // What a summary needs besides the listed person, taken from the model
    // and the contacts here; the threads read the values and write the text.
    struct Pending
    {
        // Unset when listedPersons() read the values already.
        Amity::AbstractContact::PropertyReader values;
        // Whether the person is just the contact of its URI; the rest is
        // then unset.
        bool ownContact = false;
        QStringList contactUris;
        // The readers of the contacts' names; unset for the person's own
        // contact, whose name is the person's.
        std::vector<Amity::AbstractContact::PropertyReader> contactNames;
    };
    // Stands for "no contact, so no values". An unset reader cannot say that, as it already has
    // other meanings: values were read before, or the name is the person's own.
    const auto noValues = [] { return QVariantList(); };
    std::vector<Pending> pending(static_cast<size_t>(persons.size()));
    Amity::AbstractContact::List contacts;
    const Amity::PersonsModel *model = m_session->model();
    for (qsizetype i = 0; i < persons.size(); ++i) {
        const ListedPerson &listed = persons.at(int(i));
        Pending &person = pending[size_t(i)];
        // The number of values tells whether they were read already. It only proves the count, so
        // a list made with three other keys would be taken for e-mails and phone numbers.
        if (listed.values.size() != keys.size()) {
            person.values = listed.contact ? listed.contact->propertyReader(keys)
                                           : Amity::AbstractContact::PropertyReader(noValues);
        }
        // A contact in no stored person is a person of its own, under the
        // contact's URI.
        person.ownContact =
            listed.contact && model->rowCount(listed.index) == 1 && !Amity::isPersonUri(listed.uri);
        if (person.ownContact) {
            continue;
        }
        // Fills contacts along with the URIs. The loop below adds exactly one reader for each
        // contact, a missing one included, so that names and URIs stay paired by position.
        person.contactUris = m_session->contactUris(listed.index, &contacts);
        person.contactNames.reserve(size_t(contacts.size()));
        for (const Amity::AbstractContact::Ptr &child : contacts) {
            if (!child) {
                // A contact row without a contact has no name, as in the model.
                person.contactNames.emplace_back(noValues);
            } else if (child == listed.contact) {
                person.contactNames.emplace_back();
            } else {
                person.contactNames.push_back(child->propertyReader(nameKey));
            }
        }
    }

    // Parts of 512 persons: the whole text of a hundred thousand persons is
    // some 50 MB, handed out as it is made.
    constexpr qsizetype personsPerPart = 512;
    // Rounded up: 1000 persons make 2 parts, of 512 and 488. No persons make no part, so output()
    // is not called at all.
    const qsizetype partCount = (persons.size() + personsPerPart - 1) / personsPerPart;
    const JsonWriter start = writer.continuation(false);
    ListedPerson *const listedPersons = persons.data(); // detached here, not on the threads
    const auto makePart = [&](qsizetype part) {
        // Each part has a writer of its own, so the threads share no writing state. The flag is
        // true from the second part on, where other summaries come before this one and JSON needs
        // a comma between elements.
        JsonWriter partWriter = start.continuation(part > 0);
        const qsizetype end = std::min(qsizetype(persons.size()), (part + 1) * personsPerPart);
        for (qsizetype i = part * personsPerPart; i < end; ++i) {
            // Every person belongs to exactly one part and every part is made by one thread, so
            // changing listed and pending here needs no lock.
            ListedPerson &listed = listedPersons[i];
            Pending &person = pending[size_t(i)];
            Summary summary;
            const QVariantList values = person.values ? person.values() : listed.values;
            summary.email = values.value(0).toString();
            summary.emails = stringList(values.value(1));
            summary.phoneNumbers = stringList(values.value(2));
            if (person.ownContact) {
                summary.contactUris.append(listed.uri);
                summary.contactNames.append(listed.name);
            } else {
                summary.contactUris = std::move(person.contactUris);
                for (const Amity::AbstractContact::PropertyReader &name : person.contactNames) {
                    // An unset reader marks the person's own contact, whose name is already in
                    // listed.name and need not be read twice.
                    summary.contactNames.append(name ? name().value(0).toString() : listed.name);
                }
            }
            // Moved only now, because the branches above still read the URI and the name of the
            // listed person.
            summary.uri = std::move(listed.uri);
            summary.name = std::move(listed.name);
            // Frees each person's values and readers as soon as they are used, so that the data
            // shrinks while the text is being made.
            listed.values.clear();
            person = Pending();
            writeSummary(partWriter, summary);
        }
        return TerminalText::printableLinesUtf8(partWriter.takeWritten());
    };
    // Returns only after the last part went to output(), so the lambdas may refer to the local
    // vectors.
    inOrder(partCount, WorkerThreads::threadsFor(persons.size()), makePart, output);
    // Lets the caller's writer go on as after a first element, since the parts were written by
    // other writers. Without any person nothing was written, and the writer stays as it was.
    if (!persons.isEmpty()) {
        writer.resumeAfter(start.continuation(true));
    }
}

QJsonObject PersonFormatter::extraProperties(const QModelIndex &index) const
{
    const Amity::PersonsModel *model = m_session->model();
    QJsonObject properties;
    for (const Amity::PersonField &property : Amity::furtherPersonFields()) {
        const QJsonValue value =
            toJsonValue(model->contactCustomProperty(index, key(property.key)));
        // Only values without content are left out; false and 0 say something and stay.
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

// The caller passes the URI it already has for this row; it must belong to the same contact, as
// the book is derived from it while everything else is read from the index.
QJsonObject PersonFormatter::contactDetails(const QModelIndex &contact, const QString &uri) const
{
    const Amity::PersonsModel *model = m_session->model();
    QJsonObject object;
    object.insert(QStringLiteral("uri"), uri);
    object.insert(QStringLiteral("book"), AddressBooks::bookOf(uri));
    object.insert(QStringLiteral("name"), contact.data(Qt::DisplayRole).toString());
    const QStringList emails = stringList(
        model->contactCustomProperty(contact, Amity::AbstractContact::AllEmailsProperty));
    const QStringList phoneNumbers = stringList(
        model->contactCustomProperty(contact, Amity::AbstractContact::AllPhoneNumbersProperty));
    object.insert(QStringLiteral("emails"), toJsonArray(emails));
    object.insert(QStringLiteral("phoneNumbers"), toJsonArray(phoneNumbers));
    const Amity::AbstractContact::Ptr card = PersonsSession::contactAt(contact);
    object.insert(QStringLiteral("labelledEmails"),
                  labelledArray(emails, {CardLabels(card, QStringLiteral("EMAIL"))}));
    object.insert(QStringLiteral("labelledPhoneNumbers"),
                  labelledArray(phoneNumbers, {CardLabels(card, QStringLiteral("TEL"))}));
    object.insert(QStringLiteral("groups"),
                  toJsonArray(stringList(model->contactCustomProperty(
                      contact, Amity::AbstractContact::GroupsProperty))));
    object.insert(QStringLiteral("properties"), extraProperties(contact));
    return object;
}

QJsonObject PersonFormatter::personDetails(const QModelIndex &person) const
{
    const Amity::PersonsModel *model = m_session->model();
    // Starts from the summary and adds to it; the labelled lists below are built from its "emails"
    // and "phoneNumbers", so the values and their order agree with those.
    QJsonObject object = personSummary(person);
    object.insert(QStringLiteral("groups"),
                  toJsonArray(stringList(model->contactCustomProperty(
                      person, Amity::AbstractContact::GroupsProperty))));
    object.insert(QStringLiteral("properties"), extraProperties(person));
    object.insert(QStringLiteral("labelledEmails"),
                  labelledArray(object.value(QLatin1String("emails")).toVariant().toStringList(),
                                labelsOf(person, QStringLiteral("EMAIL"))));
    object.insert(
        QStringLiteral("labelledPhoneNumbers"),
        labelledArray(object.value(QLatin1String("phoneNumbers")).toVariant().toStringList(),
                      labelsOf(person, QStringLiteral("TEL"))));
    QJsonArray contacts;
    const QStringList uris = m_session->contactUris(person);
    for (int row = 0; row < uris.size(); ++row) {
        contacts.append(contactDetails(model->index(row, 0, person), uris.at(row)));
    }
    // Replaces the short contact entries that personSummary() put under the same key with the
    // detailed ones.
    object.insert(QStringLiteral("contacts"), contacts);
    return object;
}

QString PersonFormatter::personLine(const QModelIndex &person, int nameWidth) const
{
    return personLine(listedPerson(person), nameWidth);
}

QString PersonFormatter::personLine(const ListedPerson &person, int nameWidth) const
{
    return lineOf(displayName(person), person.uri, m_session->model()->rowCount(person.index),
                  nameWidth);
}

QString PersonFormatter::lineOf(const QString &displayName, const QString &uri, int contacts,
                                int nameWidth)
{
    // Padded and joined rather than through chained arg() calls, which would
    // also fill a "%2" written in the name itself.
    QString line = displayName.leftJustified(nameWidth) + QLatin1String("  ") + uri;
    // The number is shown only when the person joins several contacts, so a line for an ordinary
    // single contact stays short.
    if (contacts > 1) {
        line += QLatin1String("  ") + translate("[%1 contacts]", contacts);
    }
    return line;
}

// Reads the model first, on the calling thread, then finds the widest name, then builds the lines.
// The lines need two rounds of threads, since none can be padded before all names are measured.
QStringList PersonFormatter::personLines(const QVector<ListedPerson> &persons,
                                         int maxNameWidth) const
{
    const Amity::PersonsModel *model = m_session->model();
    const auto count = qsizetype(persons.size());
    // What needs the model is read here: the numbers of contacts, and the
    // names shown for persons without one (what else names them).
    std::vector<int> contacts(static_cast<size_t>(count));
    std::vector<QString> shown(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i) {
        const ListedPerson &person = persons.at(int(i));
        contacts[size_t(i)] = model->rowCount(person.index);
        if (person.name.trimmed().isEmpty()) {
            shown[size_t(i)] = displayName(person.index);
        }
    }
    const int threads = WorkerThreads::threadsFor(count);
    // One slot per range, so each thread keeps its own maximum without a lock. The maximum taken
    // below needs at least one slot, so threadsFor() has to give at least 1 even for an empty
    // list.
    std::vector<int> widths(static_cast<size_t>(threads), 0);
    WorkerThreads::inRanges(count, threads, [&](int range, qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            QString &name = shown[size_t(i)];
            // Still null means that the loop above found a name that is not blank, which can be
            // made printable without the model.
            if (name.isNull()) {
                name = displayName(persons.at(int(i)).name);
            }
            widths[size_t(range)] = std::max(widths[size_t(range)], int(name.size()));
        }
    });
    // The limit applies to the padding, not to the names: with widths 5, 9 and 40 and a limit of
    // 30, all are padded to 30 and the longest pushes its URI 10 further right. Widths are QString
    // sizes, the unit leftJustified() counts in too.
    const int nameWidth = std::min(*std::max_element(widths.cbegin(), widths.cend()), maxNameWidth);
    std::vector<QString> made(static_cast<size_t>(count));
    WorkerThreads::inRanges(count, threads, [&](int, qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            made[size_t(i)] = QLatin1String("  ")
                + lineOf(shown[size_t(i)], persons.at(int(i)).uri, contacts[size_t(i)], nameWidth);
        }
    });
    QStringList lines;
    lines.reserve(int(count));
    for (QString &line : made) {
        lines.append(std::move(line));
    }
    return lines;
}

// Puts the URI first and pads nothing, unlike lineOf(), so the line does not depend on any others
// printed with it.
QString PersonFormatter::resultLine(const QModelIndex &person) const
{
    const int contacts = m_session->model()->rowCount(person);
    QString line =
        TerminalText::printable(person.data(Amity::PersonsModel::PersonUriRole).toString())
        + QLatin1String("  ") + displayName(person);
    if (contacts > 1) {
        line += QLatin1String("  ") + translate("[%1 contacts]", contacts);
    }
    return line;
}

QString PersonFormatter::personDetailsText(const QModelIndex &person) const
{
    const QJsonObject details = personDetails(person);
    QStringList lines;
    // A field without a value gives no line. The label with its colon is padded to 14, so after
    // the two leading blanks every value starts in the same column: "E-mail:" gets 7 blanks. The
    // value is filled in last, so a "%1" in it stays as typed.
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
    field(translateWithContext("@label person property", "Book"),
          AddressBooks::bookList(m_session->contactUris(person)));
    field(translateWithContext("@label person property", "URI"),
          details.value(QLatin1String("uri")).toString());
    // Each value with its labels: "+49 30 1234 (cell, work)".
    const auto labelled = [](const QJsonValue &array) {
        QStringList values;
        for (const QJsonValue &entry : array.toArray()) {
            const QJsonObject object = entry.toObject();
            const QStringList labels =
                object.value(QLatin1String("labels")).toVariant().toStringList();
            const QString value = object.value(QLatin1String("value")).toString();
            // Both texts go into one arg() call; with two chained calls, a "%2" inside the value
            // would be replaced by the labels.
            values.append(labels.isEmpty()
                              ? value
                              : QStringLiteral("%1 (%2)").arg(value, CardLabels::shown(labels)));
        }
        return values.join(QLatin1String(", "));
    };
    field(translateWithContext("@label person property", "E-mail"),
          labelled(details.value(QLatin1String("labelledEmails"))));
    field(translateWithContext("@label person property", "Phone"),
          labelled(details.value(QLatin1String("labelledPhoneNumbers"))));
    field(translateWithContext("@label person property", "Groups"),
          joined(details.value(QLatin1String("groups"))));
    const Amity::PersonsModel *model = m_session->model();
    for (const Amity::PersonField &property : Amity::furtherPersonFields()) {
        // The JSON details decide which fields have content, while the text comes from the model
        // again, to be joined for reading. The loop keeps the order of furtherPersonFields(),
        // where the JSON object would give its keys sorted.
        if (details.value(QLatin1String("properties")).toObject().contains(key(property.key))) {
            field(translateWithContext("@label person property", property.label),
                  textOf(model->contactCustomProperty(person, key(property.key))));
        }
    }
    // Described anew instead of taken from the details, as those hold the untranslated wording for
    // scripts.
    field(translateWithContext("@label person property", "Picture"),
          describePicture(
              model->contactCustomProperty(person, Amity::AbstractContact::PictureProperty),
              PictureText::ForReading));

    const QJsonArray contacts = details.value(QLatin1String("contacts")).toArray();
    // Added directly rather than through field(), so the heading with the number appears even when
    // there are no contacts.
    lines.append(
        QLatin1String("  ")
        + translateWithContext("@label person property", "Contacts (%1):", contacts.size()));
    for (const QJsonValue &contact : contacts) {
        const QJsonObject object = contact.toObject();
        const QString uri = object.value(QLatin1String("uri")).toString();
        // Looked up by URI rather than taken from the "name" in the details, which may be blank;
        // displayName() then finds something else to show and makes it printable.
        const QString name = displayName(m_session->contactIndex(uri));
        lines.append(QStringLiteral("    %1  %2").arg(TerminalText::printable(uri), name));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace AmityTool
