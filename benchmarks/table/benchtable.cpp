// Turns the JSON output of the benchmark programs into the one table that
// scripts/bench prints and keeps in benchmarks/README.md: every measurement
// next to its floor or reference, the ratio, the target and whether it is met.
//
//   amitybenchtable [--readme FILE] [--machine TEXT] RESULT.json...
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>
#include <QVector>

#include <algorithm>
#include <cstdio>

namespace
{

// The two markers must appear in the README exactly as spelled here, since updateReadme() finds
// them by plain text search. Being HTML comments, they don't show when the Markdown is rendered.
// Changing either string means changing the README along with it, or the update ends with an
// error.
const QString beginMarker = QStringLiteral("<!-- bench-table:begin -->");
const QString endMarker = QStringLiteral("<!-- bench-table:end -->");

// Everything collected for one benchmark name, over all its repetitions and all the result files
// read. It is in one of three states: absent from the map (not run), present without times (each
// repetition that was read failed), or present with at least one time (usable). tableLine() tells
// these apart before it computes anything.
struct Measurement
{
    // One entry per successful repetition, in nanoseconds whatever unit the result file used, so
    // that times from different benchmarks can be added and divided directly.
    QVector<double> realTimesNs;
    // The JSON object of the first successful repetition. Counters such as peak_kib are read from
    // it later, so they come from a single run, while times are the median of all runs.
    QJsonObject firstRun;
    // The message of the latest failed repetition. It is shown only when realTimesNs is empty: one
    // successful repetition is enough for the row to be computed, and the message is then left
    // out.
    QString error;

    // Must not be called without times: with n = 0 the even branch would ask for index -1.
    // tableLine() keeps to this by checking each name it needs first.
    double medianNs() const
    {
        // Sorts a copy, so the method can be const and the recorded order of the repetitions stays
        // as it was read.
        QVector<double> sorted = realTimesNs;
        std::sort(sorted.begin(), sorted.end());
        const int n = sorted.size();
        // With an odd count the middle value is taken, with an even count the mean of the two
        // middle ones: 3, 5, 9 gives 5, and 3, 5, 9, 11 gives (5 + 9) / 2 = 7. One slow repetition
        // therefore hardly moves the result.
        return n % 2 ? sorted.at(n / 2) : (sorted.at(n / 2 - 1) + sorted.at(n / 2)) / 2;
    }
};

// Decides how tableLine() reads the floor and target of a row, which cells it fills and whether
// the row can be missed. A new value needs a case in formatTarget() and a branch in tableLine(),
// and a place in the test there that says which checks have no target.
enum class Check {
    None,          // shown for context, no target
    AtMost,        // time / floor must not exceed the target
    Faster,        // floor / time shown as a speed-up, no target
    AtLeastFaster, // floor / time must reach the target
    CounterAtMost, // the named counter must not exceed the target
    TimeAtMost,    // the median time must not exceed the target, in milliseconds
    PeakAtMost,    // the peak memory ("peak_kib") over the floor's must not exceed the target
};

// One line of the table as a constant aggregate. The fields are filled by position in rows below,
// so their order here must match the initializers there. The texts are UTF-8 string literals
// holding characters such as "→" and "×", which is why they are converted with QString::fromUtf8()
// wherever they are used.
struct Row
{
    // The first two fields are labels for the reader only. Nothing is looked up by them, so they
    // can be reworded freely, and two rows may share the same labels.
    const char *benchmark;
    const char *size;
    // The name as baseName() leaves it, with the benchmark's own arguments but without the timing
    // decorations. A name that matches no result does not stop the program: the row then says "not
    // run".
    const char *measured;
    // A benchmark name, several joined by '+' for a floor that is their sum
    // (each may be weighted: "1.5*Name"), or for CounterAtMost the counter's name.
    const char *floor;
    // Also settles what the floor means: other benchmarks' times, other benchmarks' peak memory, a
    // counter of the measured benchmark itself, or nothing.
    Check check;
    // Its unit follows from check: a factor for the ratio checks, milliseconds for TimeAtMost, and
    // the counter's own unit for CounterAtMost. It is 0 and ignored for None and Faster. Reaching
    // the target exactly counts as met in each of the checks that have one.
    double target;
    // Why the target is missed when it is, as far as the profiles showed:
    // printed under the table. Null when nothing is known.
    const char *whyMissed;
};

// Why one card per file costs more than its system calls, as the profiles showed.
constexpr char s_whyFiles[] =
    "beyond its four system calls on the reading threads, each file costs the vCard source a file record, a path and a buffer, made on the event loop and freed when the source goes (about 50 ms of the load at 100,000 files against 20 ms at 1,000)";

// The table is printed in this order. The floor need not be a lower bound: a growth row names the
// same benchmark at a smaller size, so its ratio is the growth itself. With ten times the contacts
// and a target of 12, a load of 1.1 s against 100 ms gives 11× and is met, which leaves a fifth
// over linear growth. The same benchmark may be used by many rows, as measured value in one and as
// floor in another.
const Row
    rows[] =
        {
            {"Persons model load", "1,000", "PersonsModelLoad/1000", "PersonsModelLoadFloor/1000",
             Check::None, 0, nullptr},
            {"Persons model load", "10,000", "PersonsModelLoad/10000",
             "PersonsModelLoadFloor/10000", Check::None, 0, nullptr},
            {"Persons model load", "100,000", "PersonsModelLoad/100000",
             "PersonsModelLoadFloor/100000", Check::AtMost, 2, nullptr},
            {"Persons model load growth", "10,000 → 100,000", "PersonsModelLoad/100000",
             "PersonsModelLoad/10000", Check::AtMost, 12,
             "at 100,000 the walk (11% chasing the map's nodes) and allPersons() (37%) wait for memory, and 7% is glibc merging the small blocks the last model freed; the floor grows 11 times"},
            {"Live update: contact added", "100,000 vs 1,000", "ContactAdded/100000",
             "ContactAdded/1000", Check::AtMost, 1.5,
             "one cache miss on the person slots' entry, overlapped with building the new person; stored contacts sit behind a filter: about 100 ns"},
            {"Live update: contact changed", "100,000 vs 1,000", "ContactChanged/100000",
             "ContactChanged/1000", Check::AtMost, 1.5, nullptr},
            {"Live update: contact removed", "100,000 vs 1,000", "ContactRemoved/100000",
             "ContactRemoved/1000", Check::AtMost, 1.5, nullptr},
            {"Live update: contact moved into a person", "100,000 vs 1,000",
             "ContactMovedIntoPerson/100000", "ContactMovedIntoPerson/1000", Check::AtMost, 1.5,
             nullptr},
            {"Merge round trip", "2 contacts", "MergeRoundTrip", "BusRoundTrip+DurableCommit",
             Check::AtMost, 1.5,
             "the merge's commit writes two rows into a table with three indexes, so more pages go through the rollback journal than for the floor's one row, and two broadcasts come back instead of one; the disk's flushes vary most while other builds write"},
            {"Merge round trip, store alone", "2 contacts", "MergeRoundTripStoreOnly",
             "BusRoundTrip+DurableCommit", Check::None, 0, nullptr},
            {"Merge round trip vs bare bus round trip", "2 contacts", "MergeRoundTrip",
             "BusRoundTrip", Check::None, 0, nullptr},
            {"Merge of many groups vs a single merge", "1,000 groups of 2", "MergeGroups/1000",
             "MergeSingle", Check::None, 0, nullptr},
            {"Merge of many groups vs its rows stored by SQLite alone", "1,000 groups of 2",
             "MergeGroups/1000", "BulkInsertFloor/1000", Check::AtMost, 1.5,
             "every row the merge stores is recorded in the change history too (one more row per "
             "row, written by a trigger in the same statement), which the floor does not do; the "
             "disk's flushes vary most while other builds write"},
            {"Duplicates search", "1,000", "DuplicatesSearch/1000", "DuplicatesPairwise/1000",
             Check::Faster, 0, nullptr},
            {"Duplicates search", "10,000", "DuplicatesSearch/10000", "DuplicatesPairwise/10000",
             Check::AtLeastFaster, 200, nullptr},
            {"Duplicates search", "100,000", "DuplicatesSearch/100000", "", Check::None, 0,
             nullptr},
            {"Duplicates search growth", "10,000 → 100,000", "DuplicatesSearch/100000",
             "DuplicatesSearch/10000", Check::AtMost, 15,
             "at 100,000 persons the search is bound by the cache misses of reading every person's contact and name from the model; about 12 times on a quiet machine, more while other programs share the caches"},
            {"Duplicates search, everyday rules", "100,000", "DuplicatesEverydayRules/100000",
             "DuplicatesExactRules/100000", Check::AtMost, 3,
             "the everyday search reads four properties of every person on the model's thread (about 33 ms at 100,000: contacts may fill caches of their own, so no other thread may ask them), where the exact search reads one; the folding of what was read ends about 15 ms later"},
            {"PersonData construction", "3 contacts", "PersonDataConstruction",
             "PersonDataConstructionFloor", Check::AtMost, 3, nullptr},
            {"Persons model memory per contact", "100,000", "PersonsModelMemory/100000",
             "bytes_per_contact", Check::CounterAtMost, 200, nullptr},
            {"amity list", "10,000, 100 per file", "AmityList/cards:10000/perFile:100",
             "ReadAndSplit/cards:10000/perFile:100", Check::None, 0, nullptr},
            {"amity list", "10,000, one per file", "AmityList/cards:10000/perFile:1",
             "ReadAndSplit/cards:10000/perFile:1", Check::None, 0, nullptr},
            {"amity list", "100,000, 100 per file", "AmityList/cards:100000/perFile:100",
             "ReadAndSplit/cards:100000/perFile:100", Check::None, 0, nullptr},
            {"amity list", "100,000, one per file", "AmityList/cards:100000/perFile:1",
             "ReadAndSplit/cards:100000/perFile:1", Check::None, 0, nullptr},
            {"amity list, one card per file vs 100 per file", "100,000",
             "AmityList/cards:100000/perFile:1", "AmityList/cards:100000/perFile:100", Check::None,
             0, nullptr},
            {"amity list growth, 100 per file", "10,000 → 100,000",
             "AmityList/cards:100000/perFile:100", "AmityList/cards:10000/perFile:100",
             Check::AtMost, 12,
             "reading the cards into contacts and the persons model grow faster than the cards once their working set leaves the caches"},
            {"amity list growth, one per file", "10,000 → 100,000",
             "AmityList/cards:100000/perFile:1", "AmityList/cards:10000/perFile:1", Check::AtMost,
             12,
             "each file costs the vCard source four system calls on its reading threads (open within its open folder, fstat, one read, close) and one file record on the event loop; 100 cards per file pay that a hundred times less often"},
            {"amity list --json", "10,000, 100 per file", "AmityListJson/cards:10000/perFile:100",
             "ReadAndSplit/cards:10000/perFile:100", Check::None, 0, nullptr},
            {"amity list --json", "10,000, one per file", "AmityListJson/cards:10000/perFile:1",
             "ReadAndSplit/cards:10000/perFile:1", Check::None, 0, nullptr},
            {"amity list --json", "100,000, 100 per file", "AmityListJson/cards:100000/perFile:100",
             "ReadAndSplit/cards:100000/perFile:100", Check::None, 0, nullptr},
            {"amity list --json", "100,000, one per file", "AmityListJson/cards:100000/perFile:1",
             "ReadAndSplit/cards:100000/perFile:1", Check::None, 0, nullptr},
            {"amity list --json, one card per file vs 100 per file", "100,000",
             "AmityListJson/cards:100000/perFile:1", "AmityListJson/cards:100000/perFile:100",
             Check::None, 0, nullptr},
            {"amity list --json growth, 100 per file", "10,000 → 100,000",
             "AmityListJson/cards:100000/perFile:100", "AmityListJson/cards:10000/perFile:100",
             Check::AtMost, 12,
             "reading the cards into contacts and the persons model grow faster than the cards once their working set leaves the caches"},
            {"amity list --json growth, one per file", "10,000 → 100,000",
             "AmityListJson/cards:100000/perFile:1", "AmityListJson/cards:10000/perFile:1",
             Check::AtMost, 12,
             "each file costs the vCard source four system calls on its reading threads (open within its open folder, fstat, one read, close) and one file record on the event loop; 100 cards per file pay that a hundred times less often"},
            {"amity duplicates", "10,000, 100 per file", "AmityDuplicates/cards:10000/perFile:100",
             "ReadAndSplit/cards:10000/perFile:100", Check::None, 0, nullptr},
            {"amity duplicates", "10,000, one per file", "AmityDuplicates/cards:10000/perFile:1",
             "ReadAndSplit/cards:10000/perFile:1", Check::None, 0, nullptr},
            {"amity duplicates", "100,000, 100 per file",
             "AmityDuplicates/cards:100000/perFile:100", "ReadAndSplit/cards:100000/perFile:100",
             Check::None, 0, nullptr},
            {"amity duplicates", "100,000, one per file", "AmityDuplicates/cards:100000/perFile:1",
             "ReadAndSplit/cards:100000/perFile:1", Check::None, 0, nullptr},
            {"amity duplicates, one card per file vs 100 per file", "100,000",
             "AmityDuplicates/cards:100000/perFile:1", "AmityDuplicates/cards:100000/perFile:100",
             Check::None, 0, nullptr},
            {"amity duplicates growth, 100 per file", "10,000 → 100,000",
             "AmityDuplicates/cards:100000/perFile:100", "AmityDuplicates/cards:10000/perFile:100",
             Check::AtMost, 12,
             "reading the cards into contacts and the persons model grow faster than the cards once their working set leaves the caches"},
            {"amity duplicates growth, one per file", "10,000 → 100,000",
             "AmityDuplicates/cards:100000/perFile:1", "AmityDuplicates/cards:10000/perFile:1",
             Check::AtMost, 12,
             "each file costs the vCard source four system calls on its reading threads (open within its open folder, fstat, one read, close) and one file record on the event loop; 100 cards per file pay that a hundred times less often"},
            {"amity duplicates --merge --all vs amity duplicates", "10,000, 100 per file",
             "AmityDuplicatesMergeAll/cards:10000/perFile:100",
             "AmityDuplicates/cards:10000/perFile:100", Check::None, 0, nullptr},
            {"amity duplicates --merge --all vs amity duplicates", "100,000, 100 per file",
             "AmityDuplicatesMergeAll/cards:100000/perFile:100",
             "AmityDuplicates/cards:100000/perFile:100", Check::AtMost, 3, nullptr},
            {"amity list --json vs reading and splitting the files", "100,000, 100 per file",
             "AmityListJson/cards:100000/perFile:100", "ReadAndSplit/cards:100000/perFile:100",
             Check::None, 0, nullptr},
            {"amity list --json vs a process reading and splitting the files",
             "100,000, 100 per file",
             "AmityListJson/cards:100000/perFile:100", "ReadAndSplitProcess/cards:100000/perFile:100", Check::AtMost, 3, "the floor reads the bytes and finds the card ends; the command also loads the plug-ins, the store, the bus and the vCard source, which parses every card on its threads, and builds the persons model (about 0.25 s), parses every card again for the name, addresses and numbers and makes collation keys (0.15 s on eight threads), reads the rows and sorts (0.13 s on the main thread) and writes 50 MB of JSON (0.1 s): the load alone is over 3×"},
            {"amity list --json vs reading and parsing every card in-process",
             "100,000, 100 per file", "AmityListJson/cards:100000/perFile:100",
             "ReadAndParse/cards:100000/perFile:100", Check::AtMost, 3, nullptr},
            {"amity list --json vs reading and parsing every card in-process",
             "100,000, one per file", "AmityListJson/cards:100000/perFile:1",
             "ReadAndParse/cards:100000/perFile:1", Check::AtMost, 3, nullptr},
            {"amity list, one per file vs 100 per file plus 1.5× the system calls per file",
             "100,000", "AmityList/cards:100000/perFile:1",
             "AmityList/cards:100000/perFile:100+1.5*FileSystemCalls/cards:100000/perFile:1"
             "+-1.5*FileSystemCalls/cards:100000/perFile:100",
             Check::AtMost, 1, s_whyFiles},
            {"amity list --json, one per file vs 100 per file plus 1.5× the system calls per file",
             "100,000", "AmityListJson/cards:100000/perFile:1",
             "AmityListJson/cards:100000/perFile:100+1.5*FileSystemCalls/cards:100000/perFile:1"
             "+-1.5*FileSystemCalls/cards:100000/perFile:100",
             Check::AtMost, 1, s_whyFiles},
            {"amity duplicates, one per file vs 100 per file plus 1.5× the system calls per file",
             "100,000", "AmityDuplicates/cards:100000/perFile:1",
             "AmityDuplicates/cards:100000/perFile:100+1.5*FileSystemCalls/cards:100000/perFile:1"
             "+-1.5*FileSystemCalls/cards:100000/perFile:100",
             Check::AtMost, 1, s_whyFiles},
            {"amity export peak memory vs a streaming exporter", "100,000, one per file",
             "AmityExport/cards:100000/perFile:1", "StreamingExport/cards:100000/perFile:1",
             Check::PeakAtMost, 2, nullptr},
            {"vCard folder load growth", "10,000 → 100,000 files", "VCardFolderLoad/100000/1",
             "VCardFolderLoad/10000/1", Check::AtMost, 12, nullptr},
            {"vCard folder load, 1 vs 100 cards per file", "100,000 cards",
             "VCardFolderLoad/100000/1", "VCardFolderLoad/100000/100", Check::None, 0, nullptr},
            {"vCard folder load, 1 per file vs 100 per file plus 1.5× the system calls per file",
             "100,000 cards", "VCardFolderLoad/100000/1",
             "VCardFolderLoad/100000/100+1.5*VCardFileSystemCalls/100000/1"
             "+-1.5*VCardFileSystemCalls/100000/100",
             Check::AtMost, 1, s_whyFiles},
            {"vCard load: longest event-loop block", "100,000 files", "VCardLoopBlockLoad",
             "max_block_ms", Check::CounterAtMost, 50, nullptr},
            {"vCard rewrite: longest event-loop block", "100,000 cards, 10/s",
             "VCardLoopBlockRewrite", "max_block_ms", Check::CounterAtMost, 50, nullptr},
            {"vCard load peak memory / folder size", "100,000 cards, 100 per file",
             "VCardPeakMemory/100000/100", "peak_per_folder_byte", Check::CounterAtMost, 3,
             nullptr},
            {"vCard load peak memory / folder size", "100,000 cards, 1 file",
             "VCardPeakMemory/100000/100000", "peak_per_folder_byte", Check::CounterAtMost, 3,
             nullptr},
            {"Amity People first screen", "100,000 cards", "PeopleFirstScreen/100000",
             "CommandList/100000", Check::AtMost, 2, nullptr},
            {"Amity People full load", "100,000 cards", "PeopleFullLoad/100000",
             "CommandList/100000", Check::AtMost, 2, nullptr},
            {"amity email --parsable, warm, vs khard", "20,000, one per file",
             "AmityWarm/email/cards:20000/perFile:1", "Khard/email/cards:20000/perFile:1",
             Check::AtLeastFaster, 10, nullptr},
            {"amity email --parsable, warm", "20,000, one per file",
             "AmityWarm/email/cards:20000/perFile:1", "", Check::TimeAtMost, 100, nullptr},
            {"amity email --parsable, peak memory vs khard", "20,000, one per file",
             "AmityWarm/email/cards:20000/perFile:1", "Khard/email/cards:20000/perFile:1",
             Check::PeakAtMost, 1, nullptr},
            {"amity email --parsable, first run after a file changed vs warm",
             "20,000, one per file", "AmityAfterChange/email/cards:20000/perFile:1",
             "AmityWarm/email/cards:20000/perFile:1", Check::AtMost, 1.2, nullptr},
            {"amity email --parsable, cold (no index) vs the persons model's way",
             "20,000, one per file", "AmityCold/email/cards:20000/perFile:1",
             "AmityListTerm/cards:20000/perFile:1", Check::AtMost, 1, nullptr},
            {"amity email --parsable, warm, vs khard", "20,000, 100 per file",
             "AmityWarm/email/cards:20000/perFile:100", "Khard/email/cards:20000/perFile:100",
             Check::AtLeastFaster, 10,
             "khard keeps one card per file and reads only the first card of each, so at 100 cards per file it reads a hundredth of the cards Amity answers from"},
            {"amity email --parsable, warm", "20,000, 100 per file",
             "AmityWarm/email/cards:20000/perFile:100", "", Check::TimeAtMost, 100, nullptr},
            {"amity email --parsable, peak memory vs khard", "20,000, 100 per file",
             "AmityWarm/email/cards:20000/perFile:100", "Khard/email/cards:20000/perFile:100",
             Check::PeakAtMost, 1,
             "khard keeps one card per file and reads only the first card of each, so at 100 cards per file it reads a hundredth of the cards Amity answers from"},
            {"amity email --parsable, first run after a file changed vs warm",
             "20,000, 100 per file", "AmityAfterChange/email/cards:20000/perFile:100",
             "AmityWarm/email/cards:20000/perFile:100", Check::AtMost, 1.2, nullptr},
            {"amity email --parsable, cold (no index) vs the persons model's way",
             "20,000, 100 per file", "AmityCold/email/cards:20000/perFile:100",
             "AmityListTerm/cards:20000/perFile:100", Check::AtMost, 1, nullptr},
            {"amity email --parsable, warm, vs khard", "100,000, one per file",
             "AmityWarm/email/cards:100000/perFile:1", "Khard/email/cards:100000/perFile:1",
             Check::AtLeastFaster, 10, nullptr},
            {"amity email --parsable, warm", "100,000, one per file",
             "AmityWarm/email/cards:100000/perFile:1", "", Check::TimeAtMost, 100, nullptr},
            {"amity email --parsable, peak memory vs khard", "100,000, one per file",
             "AmityWarm/email/cards:100000/perFile:1", "Khard/email/cards:100000/perFile:1",
             Check::PeakAtMost, 1, nullptr},
            {"amity email --parsable, first run after a file changed vs warm",
             "100,000, one per file", "AmityAfterChange/email/cards:100000/perFile:1",
             "AmityWarm/email/cards:100000/perFile:1", Check::AtMost, 1.2, nullptr},
            {"amity email --parsable, cold (no index) vs the persons model's way",
             "100,000, one per file", "AmityCold/email/cards:100000/perFile:1",
             "AmityListTerm/cards:100000/perFile:1", Check::AtMost, 1, nullptr},
            {"amity email --parsable, warm, vs khard", "100,000, 100 per file",
             "AmityWarm/email/cards:100000/perFile:100", "Khard/email/cards:100000/perFile:100",
             Check::AtLeastFaster, 10,
             "khard keeps one card per file and reads only the first card of each, so at 100 cards per file it reads a hundredth of the cards Amity answers from"},
            {"amity email --parsable, warm", "100,000, 100 per file",
             "AmityWarm/email/cards:100000/perFile:100", "", Check::TimeAtMost, 100, nullptr},
            {"amity email --parsable, peak memory vs khard", "100,000, 100 per file",
             "AmityWarm/email/cards:100000/perFile:100", "Khard/email/cards:100000/perFile:100",
             Check::PeakAtMost, 1,
             "khard keeps one card per file and reads only the first card of each, so at 100 cards per file it reads a hundredth of the cards Amity answers from"},
            {"amity email --parsable, first run after a file changed vs warm",
             "100,000, 100 per file", "AmityAfterChange/email/cards:100000/perFile:100",
             "AmityWarm/email/cards:100000/perFile:100", Check::AtMost, 1.2, nullptr},
            {"amity email --parsable, cold (no index) vs the persons model's way",
             "100,000, 100 per file", "AmityCold/email/cards:100000/perFile:100",
             "AmityListTerm/cards:100000/perFile:100", Check::AtMost, 1, nullptr},
            {"amity phone --parsable, warm, vs khard", "20,000, one per file",
             "AmityWarm/phone/cards:20000/perFile:1", "Khard/phone/cards:20000/perFile:1",
             Check::AtLeastFaster, 10, nullptr},
            {"amity phone --parsable, warm", "20,000, one per file",
             "AmityWarm/phone/cards:20000/perFile:1", "", Check::TimeAtMost, 100, nullptr},
            {"amity phone --parsable, peak memory vs khard", "20,000, one per file",
             "AmityWarm/phone/cards:20000/perFile:1", "Khard/phone/cards:20000/perFile:1",
             Check::PeakAtMost, 1, nullptr},
            {"amity phone --parsable, first run after a file changed vs warm",
             "20,000, one per file", "AmityAfterChange/phone/cards:20000/perFile:1",
             "AmityWarm/phone/cards:20000/perFile:1", Check::AtMost, 1.2, nullptr},
            {"amity phone --parsable, cold (no index) vs the persons model's way",
             "20,000, one per file", "AmityCold/phone/cards:20000/perFile:1",
             "AmityListTerm/cards:20000/perFile:1", Check::AtMost, 1, nullptr},
            {"amity phone --parsable, warm, vs khard", "20,000, 100 per file",
             "AmityWarm/phone/cards:20000/perFile:100", "Khard/phone/cards:20000/perFile:100",
             Check::AtLeastFaster, 10,
             "khard keeps one card per file and reads only the first card of each, so at 100 cards per file it reads a hundredth of the cards Amity answers from"},
            {"amity phone --parsable, warm", "20,000, 100 per file",
             "AmityWarm/phone/cards:20000/perFile:100", "", Check::TimeAtMost, 100, nullptr},
            {"amity phone --parsable, peak memory vs khard", "20,000, 100 per file",
             "AmityWarm/phone/cards:20000/perFile:100", "Khard/phone/cards:20000/perFile:100",
             Check::PeakAtMost, 1,
             "khard keeps one card per file and reads only the first card of each, so at 100 cards per file it reads a hundredth of the cards Amity answers from"},
            {"amity phone --parsable, first run after a file changed vs warm",
             "20,000, 100 per file", "AmityAfterChange/phone/cards:20000/perFile:100",
             "AmityWarm/phone/cards:20000/perFile:100", Check::AtMost, 1.2, nullptr},
            {"amity phone --parsable, cold (no index) vs the persons model's way",
             "20,000, 100 per file", "AmityCold/phone/cards:20000/perFile:100",
             "AmityListTerm/cards:20000/perFile:100", Check::AtMost, 1, nullptr},
            {"amity phone --parsable, warm, vs khard", "100,000, one per file",
             "AmityWarm/phone/cards:100000/perFile:1", "Khard/phone/cards:100000/perFile:1",
             Check::AtLeastFaster, 10, nullptr},
            {"amity phone --parsable, warm", "100,000, one per file",
             "AmityWarm/phone/cards:100000/perFile:1", "", Check::TimeAtMost, 100, nullptr},
            {"amity phone --parsable, peak memory vs khard", "100,000, one per file",
             "AmityWarm/phone/cards:100000/perFile:1", "Khard/phone/cards:100000/perFile:1",
             Check::PeakAtMost, 1, nullptr},
            {"amity phone --parsable, first run after a file changed vs warm",
             "100,000, one per file", "AmityAfterChange/phone/cards:100000/perFile:1",
             "AmityWarm/phone/cards:100000/perFile:1", Check::AtMost, 1.2, nullptr},
            {"amity phone --parsable, cold (no index) vs the persons model's way",
             "100,000, one per file", "AmityCold/phone/cards:100000/perFile:1",
             "AmityListTerm/cards:100000/perFile:1", Check::AtMost, 1, nullptr},
            {"amity phone --parsable, warm, vs khard", "100,000, 100 per file",
             "AmityWarm/phone/cards:100000/perFile:100", "Khard/phone/cards:100000/perFile:100",
             Check::AtLeastFaster, 10,
             "khard keeps one card per file and reads only the first card of each, so at 100 cards per file it reads a hundredth of the cards Amity answers from"},
            {"amity phone --parsable, warm", "100,000, 100 per file",
             "AmityWarm/phone/cards:100000/perFile:100", "", Check::TimeAtMost, 100, nullptr},
            {"amity phone --parsable, peak memory vs khard", "100,000, 100 per file",
             "AmityWarm/phone/cards:100000/perFile:100", "Khard/phone/cards:100000/perFile:100",
             Check::PeakAtMost, 1,
             "khard keeps one card per file and reads only the first card of each, so at 100 cards per file it reads a hundredth of the cards Amity answers from"},
            {"amity phone --parsable, first run after a file changed vs warm",
             "100,000, 100 per file", "AmityAfterChange/phone/cards:100000/perFile:100",
             "AmityWarm/phone/cards:100000/perFile:100", Check::AtMost, 1.2, nullptr},
            {"amity phone --parsable, cold (no index) vs the persons model's way",
             "100,000, 100 per file", "AmityCold/phone/cards:100000/perFile:100",
             "AmityListTerm/cards:100000/perFile:100", Check::AtMost, 1, nullptr},
            {"amity show, warm, vs khard", "20,000, one per file",
             "AmityWarm/show/cards:20000/perFile:1", "Khard/show/cards:20000/perFile:1",
             Check::AtLeastFaster, 10, nullptr},
            {"amity show, warm", "20,000, one per file", "AmityWarm/show/cards:20000/perFile:1", "",
             Check::TimeAtMost, 100, nullptr},
            {"amity show, peak memory vs khard", "20,000, one per file",
             "AmityWarm/show/cards:20000/perFile:1", "Khard/show/cards:20000/perFile:1",
             Check::PeakAtMost, 1, nullptr},
            {"amity show, first run after a file changed vs warm", "20,000, one per file",
             "AmityAfterChange/show/cards:20000/perFile:1", "AmityWarm/show/cards:20000/perFile:1",
             Check::AtMost, 1.2, nullptr},
            {"amity show, cold (no index) vs the persons model's way", "20,000, one per file",
             "AmityCold/show/cards:20000/perFile:1", "AmityListTerm/cards:20000/perFile:1",
             Check::AtMost, 1, nullptr},
            {"amity show, warm, vs khard", "20,000, 100 per file",
             "AmityWarm/show/cards:20000/perFile:100", "Khard/show/cards:20000/perFile:100",
             Check::AtLeastFaster, 10,
             "khard keeps one card per file and reads only the first card of each, so at 100 cards per file it reads a hundredth of the cards Amity answers from"},
            {"amity show, warm", "20,000, 100 per file", "AmityWarm/show/cards:20000/perFile:100",
             "", Check::TimeAtMost, 100, nullptr},
            {"amity show, peak memory vs khard", "20,000, 100 per file",
             "AmityWarm/show/cards:20000/perFile:100", "Khard/show/cards:20000/perFile:100",
             Check::PeakAtMost, 1,
             "khard keeps one card per file and reads only the first card of each, so at 100 cards per file it reads a hundredth of the cards Amity answers from"},
            {"amity show, first run after a file changed vs warm", "20,000, 100 per file",
             "AmityAfterChange/show/cards:20000/perFile:100",
             "AmityWarm/show/cards:20000/perFile:100", Check::AtMost, 1.2, nullptr},
            {"amity show, cold (no index) vs the persons model's way", "20,000, 100 per file",
             "AmityCold/show/cards:20000/perFile:100", "AmityListTerm/cards:20000/perFile:100",
             Check::AtMost, 1, nullptr},
            {"amity show, warm, vs khard", "100,000, one per file",
             "AmityWarm/show/cards:100000/perFile:1", "Khard/show/cards:100000/perFile:1",
             Check::AtLeastFaster, 10, nullptr},
            {"amity show, warm", "100,000, one per file", "AmityWarm/show/cards:100000/perFile:1",
             "", Check::TimeAtMost, 100, nullptr},
            {"amity show, peak memory vs khard", "100,000, one per file",
             "AmityWarm/show/cards:100000/perFile:1", "Khard/show/cards:100000/perFile:1",
             Check::PeakAtMost, 1, nullptr},
            {"amity show, first run after a file changed vs warm", "100,000, one per file",
             "AmityAfterChange/show/cards:100000/perFile:1",
             "AmityWarm/show/cards:100000/perFile:1", Check::AtMost, 1.2, nullptr},
            {"amity show, cold (no index) vs the persons model's way", "100,000, one per file",
             "AmityCold/show/cards:100000/perFile:1", "AmityListTerm/cards:100000/perFile:1",
             Check::AtMost, 1, nullptr},
            {"amity show, warm, vs khard", "100,000, 100 per file",
             "AmityWarm/show/cards:100000/perFile:100", "Khard/show/cards:100000/perFile:100",
             Check::AtLeastFaster, 10,
             "khard keeps one card per file and reads only the first card of each, so at 100 cards per file it reads a hundredth of the cards Amity answers from"},
            {"amity show, warm", "100,000, 100 per file", "AmityWarm/show/cards:100000/perFile:100",
             "", Check::TimeAtMost, 100, nullptr},
            {"amity show, peak memory vs khard", "100,000, 100 per file",
             "AmityWarm/show/cards:100000/perFile:100", "Khard/show/cards:100000/perFile:100",
             Check::PeakAtMost, 1,
             "khard keeps one card per file and reads only the first card of each, so at 100 cards per file it reads a hundredth of the cards Amity answers from"},
            {"amity show, first run after a file changed vs warm", "100,000, 100 per file",
             "AmityAfterChange/show/cards:100000/perFile:100",
             "AmityWarm/show/cards:100000/perFile:100", Check::AtMost, 1.2, nullptr},
            {"amity show, cold (no index) vs the persons model's way", "100,000, 100 per file",
             "AmityCold/show/cards:100000/perFile:100", "AmityListTerm/cards:100000/perFile:100",
             Check::AtMost, 1, nullptr},
            {"amity birthdays, warm, vs khard", "20,000, one per file",
             "AmityWarm/birthdays/cards:20000/perFile:1", "Khard/birthdays/cards:20000/perFile:1",
             Check::AtLeastFaster, 10, nullptr},
            {"amity birthdays, warm", "20,000, one per file",
             "AmityWarm/birthdays/cards:20000/perFile:1", "", Check::TimeAtMost, 100, nullptr},
            {"amity birthdays, peak memory vs khard", "20,000, one per file",
             "AmityWarm/birthdays/cards:20000/perFile:1", "Khard/birthdays/cards:20000/perFile:1",
             Check::PeakAtMost, 1, nullptr},
            {"amity birthdays, first run after a file changed vs warm", "20,000, one per file",
             "AmityAfterChange/birthdays/cards:20000/perFile:1",
             "AmityWarm/birthdays/cards:20000/perFile:1", Check::AtMost, 1.2, nullptr},
            {"amity birthdays, cold (no index) vs the persons model's way", "20,000, one per file",
             "AmityCold/birthdays/cards:20000/perFile:1", "AmityListTerm/cards:20000/perFile:1",
             Check::AtMost, 1, nullptr},
            {"amity birthdays, warm, vs khard", "20,000, 100 per file",
             "AmityWarm/birthdays/cards:20000/perFile:100",
             "Khard/birthdays/cards:20000/perFile:100", Check::AtLeastFaster, 10,
             "khard keeps one card per file and reads only the first card of each, so at 100 cards per file it reads a hundredth of the cards Amity answers from"},
            {"amity birthdays, warm", "20,000, 100 per file",
             "AmityWarm/birthdays/cards:20000/perFile:100", "", Check::TimeAtMost, 100, nullptr},
            {"amity birthdays, peak memory vs khard", "20,000, 100 per file",
             "AmityWarm/birthdays/cards:20000/perFile:100",
             "Khard/birthdays/cards:20000/perFile:100", Check::PeakAtMost, 1,
             "khard keeps one card per file and reads only the first card of each, so at 100 cards per file it reads a hundredth of the cards Amity answers from"},
            {"amity birthdays, first run after a file changed vs warm", "20,000, 100 per file",
             "AmityAfterChange/birthdays/cards:20000/perFile:100",
             "AmityWarm/birthdays/cards:20000/perFile:100", Check::AtMost, 1.2, nullptr},
            {"amity birthdays, cold (no index) vs the persons model's way", "20,000, 100 per file",
             "AmityCold/birthdays/cards:20000/perFile:100", "AmityListTerm/cards:20000/perFile:100",
             Check::AtMost, 1, nullptr},
            {"amity birthdays, warm, vs khard", "100,000, one per file",
             "AmityWarm/birthdays/cards:100000/perFile:1", "Khard/birthdays/cards:100000/perFile:1",
             Check::AtLeastFaster, 10, nullptr},
            {"amity birthdays, warm", "100,000, one per file",
             "AmityWarm/birthdays/cards:100000/perFile:1", "", Check::TimeAtMost, 100, nullptr},
            {"amity birthdays, peak memory vs khard", "100,000, one per file",
             "AmityWarm/birthdays/cards:100000/perFile:1", "Khard/birthdays/cards:100000/perFile:1",
             Check::PeakAtMost, 1, nullptr},
            {"amity birthdays, first run after a file changed vs warm", "100,000, one per file",
             "AmityAfterChange/birthdays/cards:100000/perFile:1",
             "AmityWarm/birthdays/cards:100000/perFile:1", Check::AtMost, 1.2, nullptr},
            {"amity birthdays, cold (no index) vs the persons model's way", "100,000, one per file",
             "AmityCold/birthdays/cards:100000/perFile:1", "AmityListTerm/cards:100000/perFile:1",
             Check::AtMost, 1, nullptr},
            {"amity birthdays, warm, vs khard", "100,000, 100 per file",
             "AmityWarm/birthdays/cards:100000/perFile:100",
             "Khard/birthdays/cards:100000/perFile:100", Check::AtLeastFaster, 10,
             "khard keeps one card per file and reads only the first card of each, so at 100 cards per file it reads a hundredth of the cards Amity answers from"},
            {"amity birthdays, warm", "100,000, 100 per file",
             "AmityWarm/birthdays/cards:100000/perFile:100", "", Check::TimeAtMost, 100, nullptr},
            {"amity birthdays, peak memory vs khard", "100,000, 100 per file",
             "AmityWarm/birthdays/cards:100000/perFile:100",
             "Khard/birthdays/cards:100000/perFile:100", Check::PeakAtMost, 1,
             "khard keeps one card per file and reads only the first card of each, so at 100 cards per file it reads a hundredth of the cards Amity answers from"},
            {"amity birthdays, first run after a file changed vs warm", "100,000, 100 per file",
             "AmityAfterChange/birthdays/cards:100000/perFile:100",
             "AmityWarm/birthdays/cards:100000/perFile:100", Check::AtMost, 1.2, nullptr},
            {"amity birthdays, cold (no index) vs the persons model's way", "100,000, 100 per file",
             "AmityCold/birthdays/cards:100000/perFile:100",
             "AmityListTerm/cards:100000/perFile:100", Check::AtMost, 1, nullptr},
};

// "ContactAdded/1000/iterations:500/manual_time" -> "ContactAdded/1000"
QString baseName(const QString &runName)
{
    // Compiled once and kept for later calls. It is anchored at both ends and applied to a single
    // part, so only a part that is a decoration as a whole matches: "iterations:500" goes, while
    // "cards:10000", "perFile:1" and a bare "1000" stay, as they tell one measurement from
    // another.
    static const QRegularExpression decoration(QStringLiteral(
        "^(real_time|manual_time|process_time|iterations:\\d+|repeats:\\d+|min_time:[0-9.]+s?)$"));
    QStringList parts = runName.split(QLatin1Char('/'));
    // std::remove_if only moves the parts to keep to the front and returns where they end; the
    // erase then cuts off the rest. Without it, leftover parts would be joined into the name.
    parts.erase(
        std::remove_if(parts.begin(), parts.end(),
                       [](const QString &part) { return decoration.match(part).hasMatch(); }),
        parts.end());
    return parts.join(QLatin1Char('/'));
}

// Brings the time units of the benchmark output to nanoseconds: 2.5 with "ms" becomes 2,500,000.
// Repetitions and floors may come from benchmarks that report in different units, so this has to
// happen before any are compared.
double toNanoseconds(double value, const QString &unit)
{
    if (unit == QLatin1String("us")) {
        return value * 1e3;
    }
    if (unit == QLatin1String("ms")) {
        return value * 1e6;
    }
    if (unit == QLatin1String("s")) {
        return value * 1e9;
    }
    // "ns" needs no conversion and ends here. So does a missing or unknown unit, whose value is
    // taken as nanoseconds.
    return value;
}

// Adds the runs of one result file to results, which may already hold those of earlier files:
// repetitions of the same benchmark from several files are pooled into one median. Returns false
// and sets error when the file cannot be opened or is not a JSON object; in both cases results has
// not been touched.
bool readResults(const QString &fileName, QHash<QString, Measurement> &results, QString &error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // This catches both text that is not JSON and valid JSON whose top level is an array, since
    // either leaves a document that is not an object. The parse error is added to the message for
    // the first case.
    if (!document.isObject()) {
        error = QStringLiteral("%1 is not benchmark output: %2")
                    .arg(fileName, parseError.errorString());
        return false;
    }
    // A missing or differently typed "benchmarks" value yields an empty array, so such a file adds
    // nothing and is still accepted. Its benchmarks then show up as "not run" in the table.
    const QJsonArray runs = document.object().value(QLatin1String("benchmarks")).toArray();
    for (const QJsonValue &value : runs) {
        const QJsonObject run = value.toObject();
        // With repetitions, the benchmark library also writes summary entries such as mean and
        // standard deviation. Taken as runs, they would be counted among the times and shift the
        // median.
        if (run.value(QLatin1String("run_type")).toString() == QLatin1String("aggregate")) {
            continue; // the median is taken over the repetitions here
        }
        // "run_name" is the same for all repetitions of a benchmark, which is what gathers them
        // under one key.
        const QString name = baseName(run.value(QLatin1String("run_name")).toString());
        // Creates an empty entry the first time a name is seen. This happens before the error
        // check on purpose: a benchmark that only ever failed must still be in the map, so that
        // its row can report the error instead of "not run".
        Measurement &measurement = results[name];
        // A failed repetition has no usable time, so it contributes its message and nothing else.
        // Going on would add a false value to the median and might keep the failed run as the
        // source of counters.
        if (run.value(QLatin1String("error_occurred")).toBool()) {
            measurement.error = run.value(QLatin1String("error_message")).toString();
            continue;
        }
        // The list of times is still empty only until the first success, so this must come before
        // the append below. Swapped, firstRun would never be filled and the counters would all
        // read as 0.
        if (measurement.realTimesNs.isEmpty()) {
            measurement.firstRun = run;
        }
        measurement.realTimesNs.append(
            toNanoseconds(run.value(QLatin1String("real_time")).toDouble(),
                          run.value(QLatin1String("time_unit")).toString()));
    }
    return true;
}

// Picks the largest unit that keeps the number at 1 or more, with two decimals below 10 µs or 10
// ms and one above: 850 gives "850 ns", 1,234 gives "1.23 µs", 12,340,000 gives "12.3 ms" and
// 2,500,000,000 gives "2.50 s". The unit is chosen before rounding, so 999.7 is shown as "1000
// ns".
QString formatTime(double ns)
{
    if (ns < 1e3) {
        return QString::number(ns, 'f', 0) + QLatin1String(" ns");
    }
    if (ns < 1e6) {
        return QString::number(ns / 1e3, 'f', ns < 1e4 ? 2 : 1) + QStringLiteral(" µs");
    }
    if (ns < 1e9) {
        return QString::number(ns / 1e6, 'f', ns < 1e7 ? 2 : 1) + QLatin1String(" ms");
    }
    return QString::number(ns / 1e9, 'f', 2) + QLatin1String(" s");
}

QString formatRatio(double ratio)
{
    return QString::number(ratio, 'f', ratio < 10 ? 2 : ratio < 100 ? 1 : 0) + QStringLiteral("×");
}

// Counters are bytes unless their name gives another unit.
QString counterUnit(const Row &row)
{
    // Meaningful only for CounterAtMost rows, where floor holds a counter's name. "max_block_ms"
    // gives " ms", "peak_per_folder_byte" gives "×" because it is bytes per byte, and
    // "bytes_per_contact" falls through to " B". A counter in another unit needs a rule of its own
    // here.
    const QString counter = QString::fromUtf8(row.floor);
    if (counter.endsWith(QLatin1String("_ms"))) {
        return QStringLiteral(" ms");
    }
    return counter.contains(QLatin1String("_per_folder_")) ? QStringLiteral("×")
                                                           : QStringLiteral(" B");
}

// The text of the target cell. The numbers use QString's default format, which drops trailing
// zeros, so 2 is shown as "2" and 1.5 as "1.5".
QString formatTarget(const Row &row)
{
    // All values of Check are listed and there is no default, so that a compiler can warn here
    // when a new one is added. The two without a target leave the switch and get the dash below.
    switch (row.check) {
    case Check::AtMost:
        return QStringLiteral("≤ ") + QString::number(row.target) + QStringLiteral("×");
    case Check::AtLeastFaster:
        return QStringLiteral("≥ ") + QString::number(row.target) + QStringLiteral("× faster");
    case Check::CounterAtMost:
        return QStringLiteral("≤ ") + QString::number(row.target) + counterUnit(row);
    case Check::TimeAtMost:
        return QStringLiteral("≤ ") + QString::number(row.target) + QStringLiteral(" ms");
    case Check::PeakAtMost:
        return QStringLiteral("peak ≤ ") + QString::number(row.target) + QStringLiteral("×");
    case Check::None:
    case Check::Faster:
        break;
    }
    return QStringLiteral("—");
}

// One line of the table; also tells whether its target was missed.
QString tableLine(const Row &row, const QHash<QString, Measurement> &results, bool &missed)
{
    const QString measuredName = QString::fromUtf8(row.measured);
    const QString floorName = QString::fromUtf8(row.floor);
    // True when floor names other benchmarks. For CounterAtMost it names a counter, which would
    // otherwise be searched for among the results and reported as "not run". An empty floor, as in
    // the "Duplicates search" row at 100,000, means there is nothing to compare with.
    const bool hasFloor =
        row.check != Check::CounterAtMost && row.check != Check::TimeAtMost && !floorName.isEmpty();
    QStringList cells{QString::fromUtf8(row.benchmark), QString::fromUtf8(row.size)};

    // Says why a name cannot be used, or returns an empty string when it has at least one time.
    // That empty result is what permits the later calls of medianNs(). The return type is spelled
    // out because the bare braces at the end give the compiler nothing to deduce it from.
    auto unavailable = [&](const QString &name) -> QString {
        const auto it = results.constFind(name);
        if (it == results.constEnd()) {
            return QStringLiteral("not run: ") + name;
        }
        if (it->realTimesNs.isEmpty()) {
            return QStringLiteral("error in ") + name + QLatin1String(": ") + it->error;
        }
        return {};
    };
    // "1.5*Name" weighs a part of the floor.
    QStringList floorParts;
    // Runs parallel to floorParts: both lists are extended together for each part, and the sum
    // further down relies on equal indexes belonging together.
    QVector<double> floorWeights;
    // "A+1.5*B+-1.5*C" gives the parts A, B, C with the weights 1, 1.5 and -1.5, so a part can
    // also be subtracted. The rows on one card per file use this to add 1.5 times only the extra
    // system calls. Benchmark names here must therefore contain neither '+' nor '*'. Skipping
    // empty parts makes an empty floor give an empty list rather than one empty name.
    for (const QString &part : floorName.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
        const int star = part.indexOf(QLatin1Char('*'));
        // The text before the star must be a plain number, sign included. Anything else converts
        // to 0, and that part would drop out of the floor without a message.
        floorWeights.append(star < 0 ? 1.0 : part.left(star).toDouble());
        floorParts.append(star < 0 ? part : part.mid(star + 1));
    }
    // The first problem found is the one reported: the measured benchmark comes first, then the
    // parts of the floor from left to right. Later ones are not looked up once one is set.
    QString problem = unavailable(measuredName);
    for (const QString &part : floorParts) {
        if (problem.isEmpty() && hasFloor) {
            problem = unavailable(part);
        }
    }
    if (!problem.isEmpty()) {
        // A target that could not be checked counts as missed, so a benchmark that failed or was
        // left out cannot make the table claim that all targets are met. Rows without a target
        // show the problem too but are not counted.
        missed = row.check != Check::None && row.check != Check::Faster;
        // Dashes for time, floor and ratio. The target stays visible, and the problem takes the
        // place of the verdict in the last column.
        cells << QStringLiteral("—") << QStringLiteral("—") << QStringLiteral("—")
              << formatTarget(row) << problem;
        return QLatin1String("| ") + cells.join(QLatin1String(" | ")) + QLatin1String(" |");
    }

    // value() returns a copy. Binding it to a const reference keeps that copy alive until the end
    // of the function, so nothing here depends on the map afterwards.
    const Measurement &measured = results.value(measuredName);
    // The dash stays for rows that only give context. Paths with a target replace it or write
    // their own verdict.
    QString verdict = QStringLiteral("—");
    // Here floor is the name of a counter in the measured run itself. The time is not shown for
    // such a row: the counter's value takes its column, and floor and ratio have nothing to show.
    if (row.check == Check::CounterAtMost) {
        const double value = measured.firstRun.value(floorName).toDouble();
        const bool met = value <= row.target;
        missed = !met;
        verdict = met ? QStringLiteral("met") : QStringLiteral("**missed**");
        const QString unit = counterUnit(row);
        // One decimal for a factor, where the fraction matters against a target of 3, and none for
        // bytes and milliseconds: "2.4×", but "183 B". The verdict was taken from the unrounded
        // value.
        cells << QString::number(value, 'f', unit == QLatin1String("×") ? 1 : 0) + unit
              << QStringLiteral("—") << QStringLiteral("—") << formatTarget(row) << verdict;
        return QLatin1String("| ") + cells.join(QLatin1String(" | ")) + QLatin1String(" |");
    }

    // At least one time is certain at this point, because the measured name passed the check
    // above.
    const double time = measured.medianNs();
    if (row.check == Check::TimeAtMost) {
        // The target is in milliseconds and the median in nanoseconds, so a target of 100 allows
        // up to 100,000,000 ns. The time is judged on its own, without any floor.
        missed = time > row.target * 1e6;
        cells << formatTime(time) << QStringLiteral("—") << QStringLiteral("—") << formatTarget(row)
              << (missed ? QStringLiteral("**missed**") : QStringLiteral("met"));
        return QLatin1String("| ") + cells.join(QLatin1String(" | ")) + QLatin1String(" |");
    }
    // Compares memory instead of time, so the time and floor columns hold MiB in such a row. Both
    // peaks come from the first successful run, not from a median.
    if (row.check == Check::PeakAtMost) {
        const double peak = measured.firstRun.value(QStringLiteral("peak_kib")).toDouble();
        // Only the first part of the floor is used, and its weight is ignored, so a PeakAtMost row
        // should name a single benchmark without a factor.
        const double floorPeak = results.value(floorParts.value(0))
                                     .firstRun.value(QStringLiteral("peak_kib"))
                                     .toDouble();
        // The counter is in KiB, hence one division by 1024: 30,720 becomes "30.0 MiB".
        const auto mib = [](double kib) -> QString {
            return QString::number(kib / 1024, 'f', 1) + QStringLiteral(" MiB");
        };
        // A floor peak of 0 means the reference recorded no memory figure, so the target cannot be
        // confirmed and counts as missed. The ratio then shows a dash, which also avoids dividing
        // by zero. Otherwise, with a target of 2, a peak of 30,720 KiB against 20,480 KiB gives
        // 1.50× and is met.
        missed = floorPeak <= 0 || peak > row.target * floorPeak;
        cells << mib(peak) << mib(floorPeak)
              << (floorPeak > 0 ? formatRatio(peak / floorPeak) : QStringLiteral("—"))
              << formatTarget(row)
              << (missed ? QStringLiteral("**missed**") : QStringLiteral("met"));
        return QLatin1String("| ") + cells.join(QLatin1String(" | ")) + QLatin1String(" |");
    }
    // From here on the row is about time. The cells are added in column order: time, floor, ratio,
    // target, verdict.
    cells << formatTime(time);
    // A row with an empty floor shows just its time. It must leave here, because the sum below
    // would be 0 and the ratio would divide by it.
    if (!hasFloor) {
        cells << QStringLiteral("—") << QStringLiteral("—") << formatTarget(row) << verdict;
        return QLatin1String("| ") + cells.join(QLatin1String(" | ")) + QLatin1String(" |");
    }
    // The weighted sum of the parts' medians. With medians of 300 ms, 100 ms and 10 ms and the
    // weights 1, 1.5 and -1.5, the floor is 300 + 150 - 15 = 435 ms. Each part is its own median,
    // so the parts need not have the same number of repetitions.
    double floor = 0;
    for (int i = 0; i < floorParts.size(); ++i) {
        floor += floorWeights.at(i) * results.value(floorParts.at(i)).medianNs();
    }
    cells << formatTime(floor);
    // These two checks turn the ratio round, so that a larger number is better: a reference of 4 s
    // against a measured 10 ms gives "400× faster", which meets a target of 200. The comparison is
    // turned round with it, and falling below the target is the miss.
    if (row.check == Check::Faster || row.check == Check::AtLeastFaster) {
        const double speedup = floor / time;
        cells << formatRatio(speedup) + QLatin1String(" faster");
        if (row.check == Check::AtLeastFaster) {
            missed = speedup < row.target;
            verdict = missed ? QStringLiteral("**missed**") : QStringLiteral("met");
        }
    } else {
        // Here a smaller number is better. It is shown for context rows as well, but only AtMost
        // judges it; for None the verdict stays a dash and missed stays false.
        const double ratio = time / floor;
        cells << formatRatio(ratio);
        if (row.check == Check::AtMost) {
            missed = ratio > row.target;
            verdict = missed ? QStringLiteral("**missed**") : QStringLiteral("met");
        }
    }
    cells << formatTarget(row) << verdict;
    return QLatin1String("| ") + cells.join(QLatin1String(" | ")) + QLatin1String(" |");
}

// Builds the whole Markdown text: header, one line per row, and then either one closing sentence
// or the list of reasons. It sets missedCount itself, whatever the caller passed in. The text ends
// with a newline, which updateReadme() relies on to keep the end marker on a line of its own.
QString table(const QHash<QString, Measurement> &results, int &missedCount)
{
    // Seven columns, in the order in which tableLine() adds its cells; a column added or moved
    // here has to be changed on each of its return paths. The colons in the second line align the
    // three number columns to the right.
    QStringList lines{
        QStringLiteral("| benchmark | size | time | floor | ratio | target | result |"),
        QStringLiteral("|---|---|---:|---:|---:|---|---|")};
    QStringList reasons;
    missedCount = 0;
    for (const Row &row : rows) {
        // Declared inside the loop so that each row starts with false. A row without a target may
        // leave it alone, and would otherwise inherit the previous row's miss.
        bool missed = false;
        lines << tableLine(row, results, missed);
        if (missed) {
            ++missedCount;
            // All three texts go into one arg() call, which replaces the placeholders in a single
            // pass. With chained calls, a '%' followed by a digit in an inserted text could be
            // taken for a placeholder. A row that could not be computed gets its usual explanation
            // here as well, while the result column names the real obstacle.
            reasons << QStringLiteral("- %1 (%2): %3")
                           .arg(QString::fromUtf8(row.benchmark), QString::fromUtf8(row.size),
                                row.whyMissed
                                    ? QString::fromUtf8(row.whyMissed)
                                    : QStringLiteral("no cause known; see the result column"));
        }
    }
    QString text = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    // The conditional takes in everything up to the semicolon, because + binds more tightly than
    // ?:. The joined reasons therefore belong to the second branch alone, and nothing follows the
    // sentence for met targets. The leading newline leaves the empty line that ends a Markdown
    // table.
    text += missedCount == 0
        ? QStringLiteral("\nEvery target is met.\n")
        : QStringLiteral("\n%1 of the targets missed, and why:\n\n").arg(missedCount)
            + reasons.join(QLatin1Char('\n')) + QLatin1Char('\n');
    return text;
}

// Replaces what stands between the two markers and leaves the rest of the text as it was, so it
// can be run again and again on the same file. On failure it returns false with a message in
// error, and the existing file keeps its content.
bool updateReadme(const QString &fileName, const QString &section, QString &error)
{
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(fileName, in.errorString());
        return false;
    }
    // The text is handled as UTF-8 in both directions. Reading it in another encoding would damage
    // characters such as "×" throughout the file, not just in the table.
    const QString text = QString::fromUtf8(in.readAll());
    // The content is in memory by now. The file is closed before the same path is replaced below,
    // which some platforms refuse while it is still open.
    in.close();
    // The first occurrence of each marker counts, so neither may be quoted earlier in the README.
    const int begin = text.indexOf(beginMarker);
    const int end = text.indexOf(endMarker);
    // The second comparison covers two cases: a missing end marker, where end is -1 and thus below
    // any valid begin, and an end marker that stands before the begin marker. Cutting the text at
    // such positions would lose or repeat parts of it.
    if (begin < 0 || end < begin) {
        error = QStringLiteral("%1 has no %2 ... %3 section").arg(fileName, beginMarker, endMarker);
        return false;
    }
    // The cut comes after the begin marker and before the end marker, so both survive for the next
    // run. The section brings its own final newline, while the one after the begin marker is added
    // here.
    const QString updated =
        text.left(begin + beginMarker.size()) + QLatin1Char('\n') + section + text.mid(end);
    // QSaveFile writes to a temporary file and puts it in place of the README only on commit(), so
    // an error halfway, such as a full disk, does not leave a truncated README behind.
    QSaveFile out(fileName);
    // The order matters: each step runs only if the one before it succeeded, and without the
    // commit() nothing would be replaced. write() reports an error as -1, which is why it is
    // compared with 0.
    if (!out.open(QIODevice::WriteOnly) || out.write(updated.toUtf8()) < 0 || !out.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(fileName, out.errorString());
        return false;
    }
    return true;
}

} // namespace

// Reads all results, prints the table, then updates the README if asked to. The exit status is 1
// when a result file or the README could not be read or written. Missed targets do not change it:
// they are reported in the text alone, so a caller cannot learn of them from the status.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Prints the table of the Amity benchmark results."));
    parser.addHelpOption();
    const QCommandLineOption readmeOption(
        QStringLiteral("readme"),
        QStringLiteral("Also write the table into the marked section of <file>."),
        QStringLiteral("file"));
    const QCommandLineOption machineOption(
        QStringLiteral("machine"),
        QStringLiteral("Description of the machine the figures come from."),
        QStringLiteral("text"));
    parser.addOption(readmeOption);
    parser.addOption(machineOption);
    parser.addPositionalArgument(QStringLiteral("results"),
                                 QStringLiteral("JSON files written by --benchmark_out."));
    // Ends the program by itself for --help and for unknown options, so the code below sees only
    // arguments that were understood.
    parser.process(app);

    // Shared by all the files. The table is built only once every file is read, because a
    // benchmark and its floor may come from different programs and so from different files.
    // Without any file the map stays empty and each row reads "not run".
    QHash<QString, Measurement> results;
    for (const QString &fileName : parser.positionalArguments()) {
        QString error;
        // One unreadable file ends the run before anything is printed, rather than giving a table
        // in which its benchmarks look as if they had not been run.
        if (!readResults(fileName, results, error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }

    int missedCount = 0;
    // Built once and used twice, so that the README receives the same table as the terminal.
    const QString body = table(results, missedCount);
    // The table goes to stdout and errors go to stderr, so the output can be redirected without
    // mixing them. The stream buffers its text and writes out what is left when it is destroyed at
    // the end of main(), which also happens on the error return below.
    QTextStream out(stdout);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 streams write UTF-8 already.
    out.setCodec("UTF-8");
#endif
    out << body;

    // Comes after the table was handed to stdout, so a README that cannot be updated does not cost
    // the user the figures.
    if (parser.isSet(readmeOption)) {
        // Only the README gets this line, as the figures there are read later and elsewhere. Time
        // and machine are filled in by one arg() call, so a '%' in the machine's description is
        // left as it is. The time is in UTC, and the inner quotes make the format print "UTC"
        // literally instead of reading its letters as codes.
        QString section = QStringLiteral("Measured %1 on %2.\n\n")
                              .arg(QDateTime::currentDateTimeUtc().toString(
                                       QStringLiteral("yyyy-MM-dd hh:mm 'UTC'")),
                                   parser.value(machineOption));
        section += body;
        QString error;
        if (!updateReadme(parser.value(readmeOption), section, error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    return 0;
}
