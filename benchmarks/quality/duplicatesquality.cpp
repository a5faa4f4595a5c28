// How well the duplicate search finds the same human being: labelled data
// sets made with a fixed seed, searched with the exact-name rule and with the
// everyday rules, scored by precision and recall over pairs of contacts, and
// the persons that merging the suggestions would make, at several sizes.
//
// The data set: humans spread over three address books (personal, work, a
// phone's export), each card written with one kind of variation of the name,
// the address or the number; and hard negatives: namesakes elsewhere, family
// members sharing a home phone (couples now and then an address), fathers and
// sons of one name, colleagues behind one switchboard, organisations sharing
// a word. Names are drawn with the skew of real ones, so a larger book has
// more namesakes. Every card is a person of its own, as before any merge.
//
//     amity-duplicatesquality [--sizes N,N,...] [--seed S] [--list-wrong] [--list-missed]
//
// prints Markdown tables for benchmarks/README.md.

#include <amity/abstractcontact.h>
#include <amity/duplicatesfinder.h>
#include <amity/match.h>
#include <amity/matchessolver.h>
#include <amity/matchrules.h>
#include <amity/personsmodel.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QSet>
#include <QStandardItemModel>
#include <QTextStream>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

namespace
{

// Builds an address book whose truth is known, runs the duplicate search on it and counts how far
// the two agree. For each size, measure() lets a Generator add humans with their cards until the
// book is full, then puts each card in a model row through this small contact type. A card's index
// is its row number and the number in its URI, so a match leads straight back to the human behind
// it. The scores and merge counts go into a SizeResult, and main() prints them as table columns
// after the last size is done.
class CardContact : public Amity::AbstractContact
{
public:
    // The map is taken as it stands; a key the card lacks gives an invalid QVariant from
    // customProperty(), which is how a card without a name, an address or a number shows that.
    explicit CardContact(const QVariantMap &properties)
        : m_properties(properties)
    {
    }
    QVariant customProperty(const QString &key) const override
    {
        return m_properties.value(key);
    }

private:
    QVariantMap m_properties;
};

// The kinds of variation; "same" is a card written like the human's first one.
const char *const kinds[] = {"same",
                             "case",
                             "diacritics",
                             "name order",
                             "e-mail only",
                             "phone format",
                             "initial",
                             "middle name",
                             "nickname",
                             "typo",
                             "structured name only",
                             "honorific",
                             "academic suffix",
                             "e-mail plus tag",
                             "Gmail dots or googlemail",
                             "phone with 00",
                             "national number, region from the card",
                             "extension",
                             "umlauts as ae/oe/ue",
                             "hyphen or blank inside the name",
                             "other script",
                             "legal form",
                             "generational suffix spelling"};
// Each value is also the index of its label in kinds and of its counters in the score vectors, so
// a new kind goes at the same place in both lists. KindCount stays last: it sizes those vectors
// and bounds the random draw of a kind.
enum Kind {
    Same,
    Case,
    Diacritics,
    NameOrder,
    EmailOnly,
    PhoneFormat,
    Initial,
    MiddleName,
    Nickname,
    Typo,
    StructuredOnly,
    Honorific,
    AcademicSuffix,
    PlusTag,
    GmailVariant,
    Prefix00,
    NationalInRegion,
    Extension,
    Umlaut,
    HyphenBlank,
    OtherScript,
    LegalForm,
    SuffixSpelling,
    KindCount
};

// These become the common names of the given-name pool. Several are here to make a kind of
// variation possible: accents for Diacritics, "Jürgen" for Umlaut, "Jean-Luc" for HyphenBlank, and
// the names that are keys of nicknames for Nickname.
const QStringList realGivenNames = {
    QStringLiteral("Amélie"),    QStringLiteral("Björn"),       QStringLiteral("Chloé"),
    QStringLiteral("Dörte"),     QStringLiteral("Émile"),       QStringLiteral("François"),
    QStringLiteral("Gökhan"),    QStringLiteral("Håkon"),       QStringLiteral("Inés"),
    QStringLiteral("Jürgen"),    QStringLiteral("Łukasz"),      QStringLiteral("Maëlle"),
    QStringLiteral("Nuño"),      QStringLiteral("Siobhán"),     QStringLiteral("Zoë"),
    QStringLiteral("Robert"),    QStringLiteral("William"),     QStringLiteral("Elizabeth"),
    QStringLiteral("James"),     QStringLiteral("Michael"),     QStringLiteral("Thomas"),
    QStringLiteral("Richard"),   QStringLiteral("David"),       QStringLiteral("Daniel"),
    QStringLiteral("Joseph"),    QStringLiteral("Katherine"),   QStringLiteral("Margaret"),
    QStringLiteral("Susan"),     QStringLiteral("Anthony"),     QStringLiteral("Andrew"),
    QStringLiteral("Alexander"), QStringLiteral("Christopher"), QStringLiteral("Matthew"),
    QStringLiteral("Nicholas"),  QStringLiteral("Samuel"),      QStringLiteral("Anna"),
    QStringLiteral("Carla"),     QStringLiteral("Elena"),       QStringLiteral("Felix"),
    QStringLiteral("Greta"),     QStringLiteral("Hannah"),      QStringLiteral("Ivan"),
    QStringLiteral("Julia"),     QStringLiteral("Karim"),       QStringLiteral("Lena"),
    QStringLiteral("Marco"),     QStringLiteral("Nora"),        QStringLiteral("Oscar"),
    QStringLiteral("Paula"),     QStringLiteral("Quentin"),     QStringLiteral("Rosa"),
    QStringLiteral("Tara"),      QStringLiteral("Ulrich"),      QStringLiteral("Vera"),
    QStringLiteral("Xenia"),     QStringLiteral("Yusuf"),       QStringLiteral("Priya"),
    QStringLiteral("Rafael"),    QStringLiteral("Thảo"),        QStringLiteral("Anne-Marie"),
    QStringLiteral("Aisha"),     QStringLiteral("Bruno"),       QStringLiteral("Camille"),
    QStringLiteral("Dmitri"),    QStringLiteral("Esther"),      QStringLiteral("Farah"),
    QStringLiteral("Gustavo"),   QStringLiteral("Helga"),       QStringLiteral("Isabel"),
    QStringLiteral("Jonas"),     QStringLiteral("Kofi"),        QStringLiteral("Lucía"),
    QStringLiteral("Mateo"),     QStringLiteral("Nadia"),       QStringLiteral("Omar"),
    QStringLiteral("Ravi"),      QStringLiteral("Sofia"),       QStringLiteral("Tomás"),
    QStringLiteral("Ingrid"),    QStringLiteral("Kaito"),       QStringLiteral("Sören"),
    QStringLiteral("Jean-Luc"),  QStringLiteral("Günter"),      QStringLiteral("Jörg")};

// The common names of the family-name pool, used for American and German humans alike and also as
// the first word of an organisation's name.
const QStringList realFamilyNames = {QStringLiteral("Sørensen"),
                                     QStringLiteral("Müller"),
                                     QStringLiteral("García"),
                                     QStringLiteral("Rossi"),
                                     QStringLiteral("Nowak"),
                                     QStringLiteral("Dubois"),
                                     QStringLiteral("Johansson"),
                                     QStringLiteral("Kowalski"),
                                     QStringLiteral("Silva"),
                                     QStringLiteral("Novák"),
                                     QStringLiteral("Okafor"),
                                     QStringLiteral("Tanaka"),
                                     QStringLiteral("Nguyễn"),
                                     QStringLiteral("Haddad"),
                                     QStringLiteral("Fischer"),
                                     QStringLiteral("Weber"),
                                     QStringLiteral("Moreau"),
                                     QStringLiteral("Romero"),
                                     QStringLiteral("Larsen"),
                                     QStringLiteral("Ivanova"),
                                     QStringLiteral("Papadopoulos"),
                                     QStringLiteral("Yılmaz"),
                                     QStringLiteral("Kumar"),
                                     QStringLiteral("Krüger"),
                                     QStringLiteral("Schröder"),
                                     QStringLiteral("O'Brien"),
                                     QStringLiteral("Murphy"),
                                     QStringLiteral("Andersson"),
                                     QStringLiteral("Costa"),
                                     QStringLiteral("Bauer"),
                                     QStringLiteral("Lefèvre"),
                                     QStringLiteral("Jiménez"),
                                     QStringLiteral("Horváth"),
                                     QStringLiteral("Popescu"),
                                     QStringLiteral("Brennan"),
                                     QStringLiteral("Achterberg"),
                                     QStringLiteral("Hoffmann"),
                                     QStringLiteral("Ferreira"),
                                     QStringLiteral("Mendes"),
                                     QStringLiteral("Rahman"),
                                     QStringLiteral("Kaya"),
                                     QStringLiteral("Santos"),
                                     QStringLiteral("Lindqvist"),
                                     QStringLiteral("Bianchi"),
                                     QStringLiteral("Kovačević"),
                                     QStringLiteral("Schäfer"),
                                     QStringLiteral("Zimmermann"),
                                     QStringLiteral("Almeida"),
                                     QStringLiteral("Cohen"),
                                     QStringLiteral("Łukaszewicz"),
                                     QStringLiteral("Svensson"),
                                     QStringLiteral("Kristiansen"),
                                     QStringLiteral("Fontaine"),
                                     QStringLiteral("Marchetti"),
                                     QStringLiteral("Vasquez"),
                                     QStringLiteral("Bergström"),
                                     QStringLiteral("Nakamura"),
                                     QStringLiteral("Oyelaran"),
                                     QStringLiteral("Petrović"),
                                     QStringLiteral("Dąbrowski"),
                                     QStringLiteral("MacLeod"),
                                     QStringLiteral("García-López"),
                                     QStringLiteral("Müller-Lüdenscheidt"),
                                     QStringLiteral("Castellanos"),
                                     QStringLiteral("Wójcik"),
                                     QStringLiteral("Gößling")};

// Names of other scripts with the Latin spelling people use for them, which
// is also what a transliteration gives.
struct ScriptName
{
    // Both spellings are UTF-8 and are read with QString::fromUtf8(); as Latin-1 the native one
    // would come out garbled.
    const char *latin;
    const char *native;
};
const ScriptName russianGiven[] = {
    {"Aleksandr", "Александр"}, {"Ivan", "Иван"},     {"Anna", "Анна"},     {"Boris", "Борис"},
    {"Elena", "Елена"},         {"Nikita", "Никита"}, {"Roman", "Роман"},   {"Anton", "Антон"},
    {"Vera", "Вера"},           {"Nina", "Нина"},     {"Oleg", "Олег"},     {"Kirill", "Кирилл"},
    {"Stepan", "Степан"},       {"Maria", "Мария"},   {"Denis", "Денис"},   {"Maksim", "Максим"},
    {"Pavel", "Павел"},         {"Lev", "Лев"},       {"Gleb", "Глеб"},     {"Timur", "Тимур"},
    {"Svetlana", "Светлана"},   {"Irina", "Ирина"},   {"Tamara", "Тамара"}, {"Larisa", "Лариса"},
    {"Vadim", "Вадим"},         {"Ruslan", "Руслан"}, {"Viktor", "Виктор"}, {"Artem", "Артем"}};
const ScriptName russianFamily[] = {
    {"Petrov", "Петров"},     {"Ivanov", "Иванов"},   {"Smirnov", "Смирнов"},
    {"Sokolov", "Соколов"},   {"Popov", "Попов"},     {"Lebedev", "Лебедев"},
    {"Novikov", "Новиков"},   {"Morozov", "Морозов"}, {"Volkov", "Волков"},
    {"Pavlov", "Павлов"},     {"Fedorov", "Федоров"}, {"Orlov", "Орлов"},
    {"Belov", "Белов"},       {"Titov", "Титов"},     {"Semenov", "Семенов"},
    {"Egorov", "Егоров"},     {"Abramov", "Абрамов"}, {"Makarov", "Макаров"},
    {"Nikitin", "Никитин"},   {"Borisov", "Борисов"}, {"Romanov", "Романов"},
    {"Voronov", "Воронов"},   {"Tarasov", "Тарасов"}, {"Belousov", "Белоусов"},
    {"Medvedev", "Медведев"}, {"Antonov", "Антонов"}, {"Sorokin", "Сорокин"},
    {"Denisov", "Денисов"},   {"Gusev", "Гусев"},     {"Komarov", "Комаров"}};
const ScriptName greekGiven[] = {{"Nikos", "Νίκος"},     {"Kostas", "Κώστας"}, {"Petros", "Πέτρος"},
                                 {"Andreas", "Ανδρέας"}, {"Sofia", "Σοφία"},   {"Maria", "Μαρία"}};
const ScriptName greekFamily[] = {{"Papadopoulos", "Παπαδόπουλος"}, {"Georgiou", "Γεωργίου"},
                                  {"Oikonomou", "Οικονόμου"},       {"Antoniou", "Αντωνίου"},
                                  {"Nikolaou", "Νικολάου"},         {"Karras", "Καρράς"}};
// Chinese names: family name first when written in characters.
const ScriptName chineseGiven[] = {
    {"Wei", "伟"},      {"Na", "娜"},   {"Yang", "洋"}, {"Jing", "静"}, {"Fan", "帆"},
    {"Min", "敏"},      {"Lei", "磊"},  {"Jun", "军"},  {"Li", "丽"},   {"Qiang", "强"},
    {"Fang", "芳"},     {"Yong", "勇"}, {"Jie", "杰"},  {"Tao", "涛"},  {"Ming", "明"},
    {"Chao", "超"},     {"Hua", "华"},  {"Ping", "平"}, {"Gang", "刚"}, {"Xiuying", "秀英"},
    {"Jianhua", "建华"}};
// Drawn independently of the given name, as in the Russian and Greek lists, so a family can meet
// each of the given names.
const ScriptName chineseFamily[] = {
    {"Wang", "王"}, {"Li", "李"},    {"Zhang", "张"}, {"Liu", "刘"}, {"Chen", "陈"}, {"Yang", "杨"},
    {"Zhao", "赵"}, {"Huang", "黄"}, {"Zhou", "周"},  {"Wu", "吴"},  {"Xu", "徐"},   {"Sun", "孙"}};

// Looked up by the exact given name, so a key has an effect only when it is spelled as in
// realGivenNames. A human whose name is not a key cannot take the Nickname kind.
const QHash<QString, QString> nicknames = {{QStringLiteral("Robert"), QStringLiteral("Bob")},
                                           {QStringLiteral("William"), QStringLiteral("Bill")},
                                           {QStringLiteral("Elizabeth"), QStringLiteral("Liz")},
                                           {QStringLiteral("James"), QStringLiteral("Jim")},
                                           {QStringLiteral("Michael"), QStringLiteral("Mike")},
                                           {QStringLiteral("Thomas"), QStringLiteral("Tom")},
                                           {QStringLiteral("Richard"), QStringLiteral("Rick")},
                                           {QStringLiteral("David"), QStringLiteral("Dave")},
                                           {QStringLiteral("Daniel"), QStringLiteral("Dan")},
                                           {QStringLiteral("Joseph"), QStringLiteral("Joe")},
                                           {QStringLiteral("Katherine"), QStringLiteral("Kate")},
                                           {QStringLiteral("Margaret"), QStringLiteral("Maggie")},
                                           {QStringLiteral("Susan"), QStringLiteral("Sue")},
                                           {QStringLiteral("Anthony"), QStringLiteral("Tony")},
                                           {QStringLiteral("Andrew"), QStringLiteral("Andy")},
                                           {QStringLiteral("Alexander"), QStringLiteral("Alex")},
                                           {QStringLiteral("Christopher"), QStringLiteral("Chris")},
                                           {QStringLiteral("Matthew"), QStringLiteral("Matt")},
                                           {QStringLiteral("Nicholas"), QStringLiteral("Nick")},
                                           {QStringLiteral("Samuel"), QStringLiteral("Sam")}};

const QStringList honorificsUS = {QStringLiteral("Mr."), QStringLiteral("Ms."),
                                  QStringLiteral("Dr."), QStringLiteral("Mrs.")};
const QStringList honorificsDE = {QStringLiteral("Herr"), QStringLiteral("Frau"),
                                  QStringLiteral("Dr.")};
const QStringList honorificsOther = {QStringLiteral("Sra."), QStringLiteral("Sig."),
                                     QStringLiteral("Me"),   QStringLiteral("Pan"),
                                     QStringLiteral("dhr."), QStringLiteral("Mme")};
// Each entry brings its own comma and blank, since it is appended directly to the name: "Anna
// Weber" gives "Anna Weber, PhD".
const QStringList academic = {QStringLiteral(", PhD"), QStringLiteral(", M.D."),
                              QStringLiteral(", Ph.D."), QStringLiteral(", MBA")};
// Each form here has an entry in the table of the LegalForm case in writeCard(). One added here
// alone would be written there unchanged.
const QStringList legalForms = {QStringLiteral("Inc"),  QStringLiteral("Inc."),
                                QStringLiteral("Corp"), QStringLiteral("Corporation"),
                                QStringLiteral("Ltd"),  QStringLiteral("GmbH"),
                                QStringLiteral("AG"),   QStringLiteral("S.A."),
                                QStringLiteral("BV"),   QStringLiteral("LLC")};
const QStringList orgWords = {
    QStringLiteral("Robotics"),  QStringLiteral("Labs"),     QStringLiteral("Systems"),
    QStringLiteral("Logistics"), QStringLiteral("Bakery"),   QStringLiteral("Consulting"),
    QStringLiteral("Media"),     QStringLiteral("Software"), QStringLiteral("Design"),
    QStringLiteral("Energy"),    QStringLiteral("Dental"),   QStringLiteral("Legal"),
    QStringLiteral("Garden"),    QStringLiteral("Motors"),   QStringLiteral("Textiles")};

// Takes the accents off by splitting each letter into base and marks and dropping the marks, so
// "Zoë" becomes "Zoe" and "Nguyễn" becomes "Nguyen". The result equals the input when there was
// nothing to take off, which writeCard() uses as its test.
QString plain(const QString &text)
{
    QString out;
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing) {
            continue;
        }
        // These letters have no canonical decomposition, so the split above leaves them whole and
        // they need a replacement by hand: "Łukasz" becomes "Lukasz", "Yılmaz" "Yilmaz" and
        // "Gößling" "Gossling".
        switch (c.unicode()) {
        case 0x00F8:
            out += QLatin1Char('o');
            break;
        case 0x00D8:
            out += QLatin1Char('O');
            break;
        case 0x0142:
            out += QLatin1Char('l');
            break;
        case 0x0141:
            out += QLatin1Char('L');
            break;
        case 0x0131:
            out += QLatin1Char('i');
            break;
        case 0x00DF:
            out += QLatin1String("ss");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// German spelling without the dots: "Krüger" as "Krueger".
QString umlautsWithE(const QString &text)
{
    // Compares single precomposed characters, so a letter followed by a combining mark would pass
    // unchanged. The sharp s stays too: "Gößling" becomes "Goeßling".
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case 0x00E4:
            out += QLatin1String("ae");
            break;
        case 0x00F6:
            out += QLatin1String("oe");
            break;
        case 0x00FC:
            out += QLatin1String("ue");
            break;
        case 0x00C4:
            out += QLatin1String("Ae");
            break;
        case 0x00D6:
            out += QLatin1String("Oe");
            break;
        case 0x00DC:
            out += QLatin1String("Ue");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// True for "Jürgen" but not for "Zoë", whose letter has no spelling with an added e in
// umlautsWithE().
bool hasUmlaut(const QString &text)
{
    return umlautsWithE(text) != text;
}

// The form of a name used in addresses: without accents, in lower case, with ASCII letters and
// digits kept and the rest dropped. "O'Brien" gives "obrien" and "García-López" gives
// "garcialopez".
QString slug(const QString &text)
{
    QString out;
    for (const QChar c : plain(text).toLower()) {
        if (c.isLetterOrNumber() && c.unicode() < 128) {
            out += c;
        }
    }
    return out;
}

// Decides where a human's name comes from, the shape of the phone numbers and which variations
// fit. American and German share the name pools and differ in numbers, domains and titles.
enum Culture {
    American,
    German,
    Russian,
    Greek,
    Chinese,
    Organisation,
};

// A human is known by its index in the vector that addHuman() fills; Card::human and the three
// relation fields below hold such indexes, with -1 for no relation.
struct Human
{
    Culture culture = American;
    // For an organisation this is a founder's family name and family holds the trade, as in
    // "Fischer" and "Robotics".
    QString given;
    QString family;
    // Empty for organisations and for about seven humans in ten. It is not part of fullName(); the
    // Same and MiddleName kinds put it in.
    QString middle;
    QString nativeName; // in its own script, for Russian, Greek and Chinese humans
    QString suffix;     // "Jr." for a son of his father's name
    QString legalForm;  // for organisations
    // Never empty once addContacts() has run, and the human's own address comes first. An address
    // shared with a relative comes after it.
    QStringList personalEmails;
    // Empty for organisations, whose card in a work book then shows the first personal address
    // instead.
    QString workEmail;
    QString mobile;
    // Empty when the human has no landline; a value set before addContacts() runs is kept by it.
    QString homePhone;
    QString workPhone; // a switchboard and an extension: "+1 617 555 0100 x23"
    int twinOf = -1;   // a hard negative: the name of another human
    int familyOf = -1; // a hard negative: shares the family name and home phone
    int sonOf = -1;    // a hard negative: his father's name with "Jr.", the landline

    QString fullName() const
    {
        // An organisation's legal form is part of its name and a person's generational suffix
        // comes last: "Fischer Robotics GmbH", "Anna Weber Jr.".
        if (culture == Organisation) {
            return given + QLatin1Char(' ') + family + QLatin1Char(' ') + legalForm;
        }
        QString name = given + QLatin1Char(' ') + family;
        if (!suffix.isEmpty()) {
            name += QLatin1Char(' ') + suffix;
        }
        return name;
    }
};

struct Card
{
    // Index into the humans. It is the truth the scores are checked against: two cards are
    // duplicates exactly when these are equal.
    int human;
    Kind kind;
    // What the search gets to see, keyed by the property names of AbstractContact. Neither human
    // nor kind is in it.
    QVariantMap properties;
    // The human's addresses and numbers the card holds, as the generator
    // made them before writing them in the card's way: two cards share
    // evidence of their kind when these meet.
    QStringList values;
};

// Names from a small list of real ones and many made of syllables, drawn
// with a Zipf-like skew: a few names are common, most are rare, and a book
// of 100,000 has many more namesakes than one of 2,000.
class NamePool
{
public:
    // Puts the real names first, fills up with madeUp distinct invented ones, shuffles each part
    // on its own and lays out running sums of the weights for pick(). The real names must be
    // distinct among themselves, as they are added without a check.
    NamePool(const QStringList &real, int madeUp, int syllables, quint32 seed)
    {
        static const char *const parts[] = {"ka", "lo", "mi", "ra", "ne", "to", "sa", "vi",
                                            "du", "be", "no", "ri", "el", "an", "so", "ta",
                                            "mu", "ge", "ha", "li", "or", "ve", "qu", "zi"};
        // An engine of its own: building a pool takes no numbers from the Generator's, so a change
        // to a pool's size does not shift the order of the other draws.
        std::mt19937 random(seed);
        QSet<QString> seen;
        for (const QString &name : real) {
            m_names.append(name);
            seen.insert(name);
        }
        // Repeats are thrown away, so the loop ends only if enough different names exist. Two
        // syllables give at most 24 * 24 * 3 = 1728, counting the endings below, which leaves room
        // for the 600 asked for; three syllables give up to 41472 for 6000.
        while (m_names.size() < real.size() + madeUp) {
            QString name;
            for (int i = 0; i < syllables; ++i) {
                // The 24 is the number of entries in parts and has to change with it.
                name += QLatin1String(parts[random() % 24]);
            }
            // One name in three gets an ending, half of them "n" and half "s", which triples the
            // number of names that can be made.
            if (random() % 3 == 0) {
                name += QLatin1String(random() % 2 ? "n" : "s");
            }
            name[0] = name.at(0).toUpper();
            if (!seen.contains(name)) {
                seen.insert(name);
                m_names.append(name);
            }
        }
        // The real names are the common ones, in a shuffled order; the made-up
        // ones the long tail.
        std::shuffle(m_names.begin(), m_names.begin() + real.size(), random);
        // Starts after the real names, so no invented name can move to a more common rank.
        std::shuffle(m_names.begin() + real.size(), m_names.end(), random);
        double total = 0;
        for (int i = 0; i < m_names.size(); ++i) {
            // The weight of rank r is 1 / r^0.75: 1 for the first name, about 0.59 for the second
            // and 0.125 for the sixteenth, which is thus drawn an eighth as often as the first.
            // The sums only grow, as the binary search in pick() needs.
            total += 1.0 / std::pow(double(i + 1), 0.75);
            m_cumulative.push_back(total);
        }
    }

    template<typename Random>
    const QString &pick(Random &random) const
    {
        // A point on the line from 0 to the total weight; each name owns a stretch as long as its
        // weight. The pool must hold at least one name, or back() has nothing to return.
        const double at = std::uniform_real_distribution<double>(0, m_cumulative.back())(random);
        // Finds the first running sum not below the point. With sums 1, 1.59, ... a draw of 1.2
        // skips the first name and takes the second.
        const auto index = std::lower_bound(m_cumulative.cbegin(), m_cumulative.cend(), at)
            - m_cumulative.cbegin();
        // Keeps the index on the last name even if the search were to run to the end.
        return m_names.at(int(std::min<qsizetype>(index, m_names.size() - 1)));
    }

private:
    QStringList m_names;
    std::vector<double> m_cumulative;
};

// Holds the random engine and the names already handed out, so the data set depends on the seed
// and on the order of the calls. One more draw anywhere changes all that is made after it.
class Generator
{
public:
    // The pools get seeds of their own, 11 and 12 above the given one, so given and family names
    // are not shuffled in step. Given names are fewer and shorter than family names: 600 invented
    // ones against 6000.
    explicit Generator(quint32 seed)
        : m_random(seed)
        , m_given(realGivenNames, 600, 2, seed + 11)
        , m_family(realFamilyNames, 6000, 3, seed + 12)
    {
    }

    // A whole number from 0 to n - 1. n must be at least 1, since the distribution needs a range
    // that is not empty; the pick() functions below therefore need a list with an entry.
    int below(int n)
    {
        return std::uniform_int_distribution<int>(0, n - 1)(m_random);
    }
    // True with probability p. It draws a number even for p of 0 or 1, so each call moves the
    // engine on.
    bool chance(double p)
    {
        return std::uniform_real_distribution<double>(0, 1)(m_random) < p;
    }
    template<typename T>
    const T &pick(const QList<T> &list)
    {
        return list.at(below(int(list.size())));
    }
    template<typename T, size_t N>
    const T &pick(const T (&array)[N])
    {
        return array[size_t(below(int(N)))];
    }

    // Four parts separated by blanks, such as "+1 617 555 0042", with the last padded to four
    // digits. The PhoneFormat case splits on those blanks and relies on this shape.
    QString usPhone()
    {
        return QStringLiteral("+1 %1 555 %2")
            .arg(201 + below(780))
            .arg(below(10000), 4, 10, QLatin1Char('0'));
    }
    // "+49 157 23456789" for a mobile, "+49 30 1234567" for a landline. The blank after the
    // country code matters: nationalInRegion() looks for "+49 " and cuts four characters.
    QString germanPhone(bool mobile)
    {
        if (mobile) {
            return QStringLiteral("+49 15%1 %2").arg(1 + below(9)).arg(10000000 + below(90000000));
        }
        static const char *const cities[] = {"30", "40", "89", "221", "69"};
        return QStringLiteral("+49 %1 %2")
            .arg(QLatin1String(cities[below(5)]))
            .arg(1000000 + below(9000000));
    }
    // Such as "+7 495 123-45-67"; the "+7 " with its blank is what nationalInRegion() replaces
    // with "8 ".
    QString russianPhone()
    {
        return QStringLiteral("+7 495 %1-%2-%3")
            .arg(100 + below(900))
            .arg(below(100), 2, 10, QLatin1Char('0'))
            .arg(below(100), 2, 10, QLatin1Char('0'));
    }

    // The next human, and the cards of it, appended to @p all and @p cards.
    void addHuman(std::vector<Human> *all, std::vector<Card> *cards)
    {
        Human h;
        // The place the human will have once it is pushed at the end. Addresses carry this number,
        // which keeps them distinct between humans.
        const int index = int(all->size());
        // The bounds below are cumulative: 55% American, 23% German, 5% Russian, 3% Greek, 4%
        // Chinese and the last 10% organisations. A draw of 0.80 is past 0.78 and below 0.83, so
        // Russian. The relations below replace the culture drawn here.
        const double culture = std::uniform_real_distribution<double>(0, 1)(m_random);
        h.culture = culture < 0.55 ? American
            : culture < 0.78       ? German
            : culture < 0.83       ? Russian
            : culture < 0.86       ? Greek
            : culture < 0.90       ? Chinese
                                   : Organisation;
        // The branches are tried in turn and at most one applies, so a human has one relation or
        // none. Past index 10 there are earlier humans to choose from, which below(index) and
        // index - 1 both need.
        if (index > 10 && chance(0.03)) {
            // Another human of the same name, reached elsewhere ("in another city").
            h.twinOf = below(index);
            // A reference into the vector, as in the next two branches. It stays valid because
            // nothing is appended to *all before the push_back() at the end.
            const Human &twin = (*all)[size_t(h.twinOf)];
            h.culture = twin.culture;
            h.given = twin.given;
            h.family = twin.family;
            h.nativeName = twin.nativeName;
            h.legalForm = twin.legalForm;
        } else if (index > 10 && chance(0.015) && (*all)[size_t(index - 1)].culture != Organisation
                   && (*all)[size_t(index - 1)].suffix.isEmpty()) {
            // A son of his father's name, at the family's landline.
            h.sonOf = index - 1;
            Human &father = (*all)[size_t(h.sonOf)];
            if (father.homePhone.isEmpty()) {
                father.homePhone = father.culture == German ? germanPhone(false) : usPhone();
            }
            // The name is the father's in each part, so the suffix set below is all that tells the
            // two apart by name. As a father must have no suffix himself, no third generation with
            // the same one arises.
            h.culture = father.culture;
            h.given = father.given;
            h.family = father.family;
            h.nativeName = father.nativeName;
            h.suffix = QStringLiteral("Jr.");
            h.homePhone = father.homePhone;
        } else if (index > 10 && chance(0.06)
                   && (*all)[size_t(index - 1)].culture != Organisation) {
            // A family member: the family name and the home phone; a couple
            // now and then one address.
            h.familyOf = index - 1;
            Human &relative = (*all)[size_t(h.familyOf)];
            if (relative.homePhone.isEmpty()) {
                relative.homePhone = relative.culture == German ? germanPhone(false) : usPhone();
            }
            // The given name is drawn from the common pool below, which has no native spelling.
            // With one of these three cultures the human would count as having a name in another
            // script while nativeName is empty.
            h.culture = relative.culture == Chinese || relative.culture == Russian
                    || relative.culture == Greek
                ? American
                : relative.culture;
            h.family = relative.family;
            h.homePhone = relative.homePhone;
            // Drawn again until it differs, or the relative would be a namesake with the same
            // family name and landline.
            do {
                h.given = m_given.pick(m_random);
            } while (h.given == relative.given);
            // The relative's own address. addContacts() later puts this human's own one in front,
            // so the shared one ends up second and appears only on a card from a personal book,
            // half of the time.
            if (chance(0.2)) {
                h.personalEmails.append(relative.personalEmails.first());
            }
        } else {
            makeName(&h);
        }
        // Stored for about 30% of the people. Whether a card shows it is decided for each card in
        // writeCard().
        if (h.culture != Organisation && chance(0.3)) {
            h.middle = m_given.pick(m_random);
        }
        // Before the push, because it changes h and the vector takes a copy. addCards() comes
        // after it, as it reads the human back from *all by index.
        addContacts(&h, index);
        all->push_back(h);
        addCards(*all, index, cards);
    }

private:
    // Draws a fresh name for a human without relations. The culture must be set already; for
    // Russian, Greek and Chinese it also sets the native spelling of the same two names.
    void makeName(Human *h)
    {
        switch (h->culture) {
        case Russian: {
            const ScriptName &given = pick(russianGiven);
            const ScriptName &family = pick(russianFamily);
            h->given = QString::fromUtf8(given.latin);
            h->family = QString::fromUtf8(family.latin);
            h->nativeName = QString::fromUtf8(given.native) + QLatin1Char(' ')
                + QString::fromUtf8(family.native);
            break;
        }
        case Greek: {
            const ScriptName &given = pick(greekGiven);
            const ScriptName &family = pick(greekFamily);
            h->given = QString::fromUtf8(given.latin);
            h->family = QString::fromUtf8(family.latin);
            h->nativeName = QString::fromUtf8(given.native) + QLatin1Char(' ')
                + QString::fromUtf8(family.native);
            break;
        }
        case Chinese: {
            const ScriptName &given = pick(chineseGiven);
            const ScriptName &family = pick(chineseFamily);
            h->given = QString::fromUtf8(given.latin);
            h->family = QString::fromUtf8(family.latin);
            // Characters without a blank and with the family first: given "Wei" and family "Wang"
            // give "王伟", against "Wei Wang" in Latin letters.
            h->nativeName = QString::fromUtf8(family.native) + QString::fromUtf8(given.native);
            break;
        }
        case Organisation:
            // "Yilmaz Robotics Inc": organisations share founders' names and
            // trades, but a register gives each name once.
            do {
                h->given = m_family.pick(m_random);
                h->family = pick(orgWords);
            } while (m_organisations.contains(h->given + h->family));
            // The legal form is not part of the key, so "Fischer Robotics Inc" and "Fischer
            // Robotics GmbH" cannot both come from here. A twin copies its name without passing
            // through here, so it can still repeat one.
            m_organisations.insert(h->given + h->family);
            h->legalForm = pick(legalForms);
            break;
        default:
            h->given = m_given.pick(m_random);
            h->family = m_family.pick(m_random);
            break;
        }
    }

    // Gives the human its addresses and numbers. The name, the culture, the relations and an
    // inherited landline must be set before, since they decide the form of the addresses and what
    // is still to be drawn.
    void addContacts(Human *h, int index)
    {
        // A namesake or a son would otherwise get the same local part as the other one. With index
        // 57, "anna.weber" becomes "anna.weber57".
        const QString tag = h->twinOf >= 0 || h->sonOf >= 0 ? QString::number(index) : QString();
        const bool german = h->culture == German;
        if (h->culture == Organisation) {
            // The index in the domain makes it unique, so organisations skip the check against
            // m_addresses. They get no work address, landline or extension, as the function
            // returns here.
            h->personalEmails.prepend(QStringLiteral("info@%1%2%3.example")
                                          .arg(slug(h->given), slug(h->family))
                                          .arg(index));
            h->mobile = usPhone();
            return;
        }
        QString domain;
        // A quarter of the people of each culture use Gmail, which is what the GmailVariant kind
        // needs. For Germans the other domains end in ".de", and that ending later tells a card's
        // country.
        if (chance(0.25)) {
            domain = QStringLiteral("gmail.com");
        } else if (german) {
            domain = chance(0.5) ? QStringLiteral("example.de") : QStringLiteral("beispiel.de");
        } else {
            static const char *const domains[] = {"example.org", "example.net", "example.com"};
            domain = QLatin1String(domains[below(3)]);
        }
        // An address belongs to one human: a namesake's has a number.
        QString address =
            QStringLiteral("%1.%2%3@%4").arg(slug(h->given), slug(h->family), tag, domain);
        // Two unrelated humans can draw the same name and domain. The second then gets
        // "anna.weber2@...", the third "anna.weber3@...", so an address in m_addresses belongs to
        // one human.
        for (int n = 2; m_addresses.contains(address); ++n) {
            address = QStringLiteral("%1.%2%3%4@%5")
                          .arg(slug(h->given), slug(h->family), tag)
                          .arg(n)
                          .arg(domain);
        }
        m_addresses.insert(address);
        // In front, because a couple's shared address may already be in the list and first() has
        // to be the human's own.
        h->personalEmails.prepend(address);
        if (chance(0.2)) {
            h->personalEmails.append(
                QStringLiteral("%1%2@mail.example")
                    .arg(slug(h->given).left(1), slug(h->family) + QString::number(index)));
        }
        // A company hands out each address once, and its numbers behind one switchboard.
        const int company = below(400);
        const QString companyDomain = german ? QStringLiteral("firma%1.de").arg(company)
                                             : QStringLiteral("corp%1.example").arg(company);
        h->workEmail = QStringLiteral("%1.%2%3@%4")
                           .arg(slug(h->given).left(1), slug(h->family))
                           .arg(index)
                           .arg(companyDomain);
        if (chance(0.6)) {
            // Derived from the company, so all colleagues with a work phone share it: company 42
            // has "+49 30 5551042" or "+1 617 555 0042". The extension added below is what can
            // tell them apart.
            const QString board = german
                ? QStringLiteral("+49 30 555%1").arg(1000 + company)
                : QStringLiteral("+1 617 555 %1").arg(company, 4, 10, QLatin1Char('0'));
            h->workPhone = QStringLiteral("%1 x%2").arg(board).arg(10 + below(9990));
        }
        h->mobile = german ? germanPhone(true) : h->culture == Russian ? russianPhone() : usPhone();
        // A landline taken over from a relative is left alone, as it is what ties the family
        // together.
        if (h->homePhone.isEmpty() && chance(0.3)) {
            h->homePhone = german ? germanPhone(false) : usPhone();
        }
    }

    // A name with the human's generational suffix where it has one.
    static QString withSuffix(const Human &h, const QString &name)
    {
        return h.suffix.isEmpty() ? name : name + QLatin1Char(' ') + h.suffix;
    }

    // The cards of one human, one per book it is in.
    void addCards(const std::vector<Human> &all, int index, std::vector<Card> *out)
    {
        const Human &h = all[size_t(index)];
        // Hard negatives are in one or two books.
        const bool negative = h.twinOf >= 0 || h.familyOf >= 0 || h.sonOf >= 0;
        // One to three books for an ordinary human, one or two for a hard negative. A human in one
        // book has no duplicate and serves to test for wrong suggestions.
        const int books = negative ? 1 + below(2) : 1 + below(3);
        for (int book = 0; book < books; ++book) {
            Card card;
            card.human = index;
            // The first card is the plain one that the others are compared with. The rest draw
            // from 1 to KindCount - 1, so a human has at most one card of kind Same.
            card.kind = book == 0 ? Same : Kind(1 + below(KindCount - 1));
            // What each book knows: personal (private addresses, mobile, home
            // phone), work (work address and phone, sometimes the mobile), a
            // phone export (numbers, sometimes an address).
            const int kindOfBook = (book + index) % 3;
            // Filled with the data as the human has it. The kind of variation is applied later, in
            // writeCard(), to copies of these lists.
            QStringList emails;
            QStringList phones;
            if (kindOfBook == 0) {
                emails.append(h.personalEmails.first());
                // The second address is the one shared with a relative where there is one, else
                // the human's own extra address.
                if (h.personalEmails.size() > 1 && chance(0.5)) {
                    emails.append(h.personalEmails.at(1));
                }
                phones.append(h.mobile);
                if (!h.homePhone.isEmpty()) {
                    phones.append(h.homePhone);
                }
            } else if (kindOfBook == 1) {
                // An organisation has no work address, so its general one stands in and the card
                // is not left without any.
                emails.append(h.workEmail.isEmpty() ? h.personalEmails.first() : h.workEmail);
                if (!h.workPhone.isEmpty()) {
                    phones.append(h.workPhone);
                }
                if (chance(0.3)) {
                    phones.append(h.mobile);
                }
                // Written in capitals to show an address in another case. writeCard() records it
                // in lower case, so it still counts as the same address as on the personal card.
                if (chance(0.2)) {
                    emails.append(h.personalEmails.first().toUpper());
                }
            } else {
                phones.append(h.mobile);
                if (chance(0.4)) {
                    emails.append(h.personalEmails.first());
                }
            }
            // A kind that does not fit the human is drawn again, a few times.
            for (int attempt = 0; attempt < 6; ++attempt) {
                const Kind wanted = card.kind;
                // An attempt that is dropped must leave nothing behind: a structured card sets no
                // name property and an e-mail-only card sets no numbers, so the earlier ones would
                // otherwise show through.
                card.properties.clear();
                writeCard(h, &card, emails, phones);
                if (card.kind == wanted || book == 0) {
                    break;
                }
                card.kind = Kind(1 + below(KindCount - 1));
            }
            out->push_back(card);
        }
    }

    // Writes one card in the way card->kind asks for. It takes the lists by value because the
    // cases rewrite them, so a repeated attempt starts from the book's own data. Where the kind
    // does not fit, it changes card->kind, and the caller sees from that that another one is
    // needed.
    void writeCard(const Human &h, Card *card, QStringList emails, QStringList phones)
    {
        const bool org = h.culture == Organisation;
        const bool german = h.culture == German;
        QString name = h.fullName();
        QStringList rawEmails;
        for (const QString &email : qAsConst(emails)) {
            rawEmails.append(email.toLower());
        }
        // Kept before the cases change the numbers: "+1 617 555 0042" and "(617) 555-0042" are the
        // same evidence only in this unchanged form.
        const QStringList rawPhones = phones;
        // Falls back to a change of case where a kind does not fit the human.
        const auto fallBack = [&] {
            // Sets the kind as well as the name, so a card written this way is not counted under a
            // variation it does not show.
            card->kind = Case;
            name = name.toLower();
        };
        switch (card->kind) {
        case Same:
            // Even the plain card now and then shows the middle name, so the first card is not
            // always the shortest form of the name.
            if (!org && !h.middle.isEmpty() && chance(0.3)) {
                name = withSuffix(
                    h, h.given + QLatin1Char(' ') + h.middle + QLatin1Char(' ') + h.family);
            }
            break;
        case Case:
            // Either "anna weber" or "Anna WEBER".
            name = chance(0.5) ? name.toLower()
                               : withSuffix(h, h.given + QLatin1Char(' ') + h.family.toUpper());
            // Replaces both forms above, since capitals on the second part alone would mark the
            // trade of an organisation and lose its legal form.
            if (org) {
                name = name.toUpper();
            }
            break;
        case Diacritics:
            // A name without accents would come out unchanged, and the card would then show no
            // variation at all.
            if (plain(name) == name) {
                fallBack();
            } else {
                name = plain(name);
            }
            break;
        case NameOrder:
            if (org) {
                fallBack();
            } else {
                // "Weber, Anna", and with a suffix "Weber, Anna, Jr.".
                name = h.family + QStringLiteral(", ") + h.given
                    + (h.suffix.isEmpty() ? QString() : QStringLiteral(", ") + h.suffix);
            }
            break;
        case EmailOnly:
            // The address stands where the name should be, as in programs that save a sender
            // without a name. The numbers go, so that the address is the only link to the other
            // cards.
            name = emails.isEmpty() ? QString() : emails.first();
            phones.clear();
            if (emails.isEmpty()) {
                emails.append(h.personalEmails.first());
                name = emails.first();
            }
            break;
        case PhoneFormat:
            if (german || h.culture == Russian) {
                const bool countryDomain =
                    std::any_of(emails.cbegin(), emails.cend(), [](const QString &e) {
                        return e.endsWith(QLatin1String(".de"), Qt::CaseInsensitive);
                    });
                // A lone number in national form needs something on the card that names its
                // country. A ".de" address does that for a German; otherwise a second number has
                // to be there to stay international.
                if (phones.size() < 2 && !(german && countryDomain)) {
                    fallBack();
                } else {
                    card->kind = NationalInRegion;
                    phones = nationalInRegion(phones, emails);
                }
            } else {
                QStringList national;
                for (const QString &number : qAsConst(phones)) {
                    // The split below reads four parts, so a number of another country is passed
                    // on as it is rather than read past its end.
                    if (!number.startsWith(QLatin1String("+1 "))) {
                        national.append(number);
                        continue;
                    }
                    const QStringList parts = number.split(QLatin1Char(' '));
                    QString text =
                        QStringLiteral("(%1) %2-%3").arg(parts.at(1), parts.at(2), parts.at(3));
                    // A work number has its extension as a fifth part: "+1 617 555 0042 x23"
                    // becomes "(617) 555-0042 x23".
                    if (parts.size() > 4) {
                        text += QLatin1Char(' ') + parts.at(4);
                    }
                    national.append(text);
                }
                phones = national;
            }
            break;
        case Initial:
            if (org) {
                fallBack();
            } else {
                // "Anna Weber" becomes "A. Weber", which can equally stand for a relative with the
                // same initial.
                name = withSuffix(h, h.given.left(1) + QStringLiteral(". ") + h.family);
            }
            break;
        case MiddleName:
            if (org) {
                fallBack();
            } else {
                // A human without a middle name gets "Maria" here, so the card differs from the
                // full name in either case.
                name = withSuffix(h,
                                  h.given + QLatin1Char(' ')
                                      + (h.middle.isEmpty() ? QStringLiteral("Maria") : h.middle)
                                      + QLatin1Char(' ') + h.family);
            }
            break;
        case Nickname:
            if (org || !nicknames.contains(h.given)) {
                fallBack();
            } else {
                name = withSuffix(h, nicknames.value(h.given) + QLatin1Char(' ') + h.family);
            }
            break;
        case Typo: {
            QString family = h.family;
            // In a very short name one letter less can leave hardly anything to recognise, so such
            // names take another kind.
            if (org || family.size() < 5) {
                fallBack();
                break;
            }
            // From 1 to size - 2, so the first and last letters stay. For "Weber" that is 1 to 3,
            // and 2 gives "Weer".
            const int at = 1 + below(int(family.size()) - 2);
            family.remove(at, 1);
            name = withSuffix(h, h.given + QLatin1Char(' ') + family);
            break;
        }
        case StructuredOnly:
            // The name stays as it is for people; the difference is made below, where it goes into
            // a vCard instead of the name property.
            if (org) {
                fallBack();
            }
            break;
        case Honorific:
            if (org) {
                fallBack();
            } else {
                // Germans get German titles; for the others it is an even draw between the English
                // list and the mixed one. The reference binds to one of the global lists, which
                // outlive the call.
                const QStringList &titles = german ? honorificsDE
                    : chance(0.5)                  ? honorificsUS
                                                   : honorificsOther;
                name = pick(titles) + QLatin1Char(' ') + name;
            }
            break;
        case AcademicSuffix:
            // A name that ends in "Jr." would carry two suffixes, so those humans are left out.
            if (org || !h.suffix.isEmpty()) {
                fallBack();
            } else {
                // Half of the cards also turn the name round, which gives "Weber, Anna, PhD" with
                // two commas of different meaning.
                name = (chance(0.5) ? name : h.family + QStringLiteral(", ") + h.given)
                    + pick(academic);
            }
            break;
        case PlusTag: {
            const int at = int(emails.isEmpty() ? -1 : emails.first().indexOf(QLatin1Char('@')));
            // Zero or less means that there is no address, or one with nothing before the sign;
            // neither has a local part to change.
            if (at <= 0) {
                fallBack();
            } else {
                emails[0] =
                    emails.first().left(at) + QStringLiteral("+shop") + emails.first().mid(at);
            }
            break;
        }
        case GmailVariant: {
            const int at = int(emails.isEmpty() ? -1 : emails.first().indexOf(QLatin1Char('@')));
            // Looks at the first address alone, so a work card, which starts with the company's
            // address, does not fit.
            if (at <= 0 || !emails.first().endsWith(QLatin1String("@gmail.com"))) {
                fallBack();
            } else if (chance(0.5)) {
                emails[0] =
                    emails.first().left(at).remove(QLatin1Char('.')) + QStringLiteral("@gmail.com");
            } else {
                emails[0] = emails.first().left(at) + QStringLiteral("@googlemail.com");
            }
            break;
        }
        case Prefix00:
            if (phones.isEmpty()) {
                fallBack();
            } else {
                // By reference, as the numbers are changed in place: "+49 30 1234567" becomes
                // "0049 30 1234567".
                for (QString &number : phones) {
                    if (number.startsWith(QLatin1Char('+'))) {
                        number = QStringLiteral("00") + number.mid(1);
                    }
                }
            }
            break;
        case NationalInRegion:
            // With two numbers there is always one that can stay international and name the
            // country, whatever the card's addresses are.
            if (!german || phones.size() < 2) {
                fallBack();
            } else {
                phones = nationalInRegion(phones, emails);
            }
            break;
        case Extension: {
            bool changed = false;
            // Only a work phone has an extension: "+1 617 555 0042 x23" becomes "+1 617 555 0042
            // ext. 23". A card without one reports no change and falls back.
            for (QString &number : phones) {
                if (number.contains(QLatin1String(" x"))) {
                    number.replace(QLatin1String(" x"), QLatin1String(" ext. "));
                    changed = true;
                }
            }
            if (!changed) {
                fallBack();
            }
            break;
        }
        case Umlaut:
            if (!hasUmlaut(name)) {
                fallBack();
            } else {
                // "Jürgen Krüger" becomes "Juergen Krueger", where the Diacritics kind would write
                // "Jurgen Kruger".
                name = umlautsWithE(name);
            }
            break;
        case HyphenBlank:
            if (!name.contains(QLatin1Char('-'))) {
                fallBack();
            } else {
                // "Jean-Luc" becomes "Jean Luc" or "JeanLuc". Each hyphen of the name is replaced
                // in the same way.
                name.replace(QLatin1Char('-'), chance(0.5) ? QStringLiteral(" ") : QString());
            }
            break;
        case OtherScript:
            // Empty for organisations and for people whose name comes from the common pools, so
            // this kind fits Russian, Greek and Chinese humans and their namesakes.
            if (h.nativeName.isEmpty()) {
                fallBack();
            } else {
                name = h.nativeName;
            }
            break;
        case LegalForm: {
            if (!org) {
                fallBack();
                break;
            }
            static const QHash<QString, QString> other = {
                {QStringLiteral("Inc"), QStringLiteral("Incorporated")},
                {QStringLiteral("Inc."), QStringLiteral("Inc")},
                {QStringLiteral("Corp"), QStringLiteral("Corporation")},
                {QStringLiteral("Corporation"), QStringLiteral("Corp.")},
                {QStringLiteral("Ltd"), QStringLiteral("Limited")},
                {QStringLiteral("GmbH"), QStringLiteral("GMBH")},
                {QStringLiteral("AG"), QStringLiteral("AG")},
                {QStringLiteral("S.A."), QStringLiteral("SA")},
                {QStringLiteral("BV"), QStringLiteral("B.V.")},
                {QStringLiteral("LLC"), QStringLiteral("L.L.C.")}};
            // Only the legal form changes: "Fischer Robotics Ltd" becomes "Fischer Robotics
            // Limited". "AG" maps to itself, so such a card keeps its name.
            name = h.given + QLatin1Char(' ') + h.family + QLatin1Char(' ')
                + other.value(h.legalForm, h.legalForm);
            break;
        }
        case SuffixSpelling:
            if (h.suffix.isEmpty()) {
                fallBack();
            } else {
                static const char *const spellings[] = {", Jr.", " Junior", " Jr"};
                // The name is built anew rather than extended, as fullName() already ends in
                // "Jr.".
                name = h.given + QLatin1Char(' ') + h.family + QLatin1String(spellings[below(3)]);
            }
            break;
        // Never drawn; it is here so that the switch names each value of the enumeration.
        case KindCount:
            break;
        }
        // Filled from the unchanged copies, but only where the card still shows such data. An
        // e-mail-only card has lost its numbers, and recording them would count as shared evidence
        // what the search cannot see.
        card->values = emails.isEmpty() ? QStringList() : rawEmails;
        if (!phones.isEmpty()) {
            card->values += rawPhones;
        }
        // The N field holds family, given, additional names, prefix and suffix in this order,
        // hence the empty places before the last. No name property is set, so the search has to
        // read the name from the vCard.
        if (card->kind == StructuredOnly) {
            card->properties.insert(
                Amity::AbstractContact::VCardProperty,
                QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:%1;%2;;;%3\r\nEND:VCARD\r\n")
                    .arg(h.family, h.given, h.suffix));
        } else if (!name.isEmpty()) {
            card->properties.insert(Amity::AbstractContact::NameProperty, name);
        }
        // The first address also goes in as the single one, so both properties agree. A card
        // without addresses has neither key; the numbers below are handled alike.
        if (!emails.isEmpty()) {
            card->properties.insert(Amity::AbstractContact::AllEmailsProperty,
                                    QVariant(emails).toList());
            card->properties.insert(Amity::AbstractContact::EmailProperty, emails.first());
        }
        if (!phones.isEmpty()) {
            card->properties.insert(Amity::AbstractContact::AllPhoneNumbersProperty,
                                    QVariant(phones).toList());
            card->properties.insert(Amity::AbstractContact::PhoneNumberProperty, phones.first());
        }
    }

    // The numbers in the national form of their country ("030 1234567"),
    // but one left international when no e-mail names the country: the card
    // then says where its national numbers are, as a user's card does.
    static QStringList nationalInRegion(const QStringList &phones, const QStringList &emails)
    {
        // Only ".de" is looked for, so a Russian card never names its country this way and keeps
        // its first number international.
        const bool countryDomain =
            std::any_of(emails.cbegin(), emails.cend(), [](const QString &e) {
                return e.endsWith(QLatin1String(".de"), Qt::CaseInsensitive);
            });
        QStringList national;
        for (int i = 0; i < phones.size(); ++i) {
            const QString &number = phones.at(i);
            // Applies when there are at least two numbers. A lone one would be made national even
            // without a hint at its country, so the callers check for that first.
            const bool keep = !countryDomain && i == 0 && phones.size() > 1;
            if (keep
                || !(number.startsWith(QLatin1String("+49 "))
                     || number.startsWith(QLatin1String("+7 ")))) {
                national.append(number);
            } else if (number.startsWith(QLatin1String("+49 "))) {
                // Cuts "+49 " and puts the trunk zero in front: "+49 30 1234567" becomes "030
                // 1234567".
                national.append(QStringLiteral("0") + number.mid(4));
            } else {
                // Cuts "+7 " and puts the Russian trunk prefix in front: "+7 495 123-45-67"
                // becomes "8 495 123-45-67".
                national.append(QStringLiteral("8 ") + number.mid(3));
            }
        }
        return national;
    }

    // Shared by all the draws of names, numbers, books and kinds. It is declared before the pools,
    // but they do not use it while they are built.
    std::mt19937 m_random;
    QSet<QString> m_addresses;
    QSet<QString> m_organisations;
    NamePool m_given;
    NamePool m_family;
};

// Runs the search job to its end and returns its matches, so that measure() can call it like a
// plain function. It needs a running application object, as it waits in an event loop of its own.
QList<Amity::Match> search(QStandardItemModel *model, const Amity::MatchRules &rules)
{
    auto *finder = new Amity::DuplicatesFinder(model);
    finder->setMatchRules(rules);
    QList<Amity::Match> matches;
    QEventLoop loop;
    // Connected before start(), and the matches are copied inside the handler, while the finder is
    // sure to exist.
    QObject::connect(finder, &Amity::Job::result, &loop, [&] {
        matches = finder->results();
        loop.quit();
    });
    finder->start();
    loop.exec();
    return matches;
}

struct Score
{
    int suggestions = 0;
    int strong = 0;
    // Counts each suggested pair of one human, with or without evidence, and is the top of the
    // precision. found below counts only pairs with evidence and is the top of the recall, so it
    // is never larger.
    int correct = 0;
    int strongCorrect = 0;
    // Indexed by Kind and set against SizeResult::pairsByKind, which is counted by the same rule.
    std::vector<int> foundByKind = std::vector<int>(KindCount, 0);
    int found = 0;
};

// What merging would make of the suggestions: persons of two or more cards,
// those holding all of one human's cards and nothing else, those of one
// human, and those holding two humans or more.
struct Merged
{
    // The sum of clean and mixed; whole is a part of clean.
    int persons = 0;
    int whole = 0;
    int clean = 0;
    int mixed = 0;
};

struct SizeResult
{
    int contacts = 0;
    int humans = 0;
    // The bottom of both recall figures. It can exceed the sum of pairsByKind, because a pair with
    // evidence need not share the evidence its kind is about.
    int evidencePairs = 0;
    std::vector<int> pairsByKind = std::vector<int>(KindCount, 0);
    Score exact;
    Score everyday;
    // From the strong matches alone; mergeAll comes from the matches that
    // MatchesSolver::unattendedMatches() lets through.
    Merged merge;
    Merged mergeAll;
    qint64 searchMs = 0;
};

// A share with three decimals, 3 of 4 as "0.750". A dash stands for a share of nothing, which a
// small data set can give for a rare kind.
QString ratio(int a, int b)
{
    return b == 0 ? QStringLiteral("–") : QString::number(double(a) / b, 'f', 3);
}

// Sorts each group by the number of different humans behind its cards. cardsOfHuman must count the
// cards of this same book, after it was cut to size, or no group could be told to be complete.
// Each group needs at least one URI.
Merged mergedPersons(const QVector<QStringList> &groups, const std::vector<Card> &cards,
                     const QHash<int, int> &cardsOfHuman)
{
    Merged merged;
    for (const QStringList &group : groups) {
        QSet<int> humans;
        for (const QString &uri : group) {
            // Undoes the URI made in measure(): "quality:" has 8 characters, so "quality:57" gives
            // card 57.
            humans.insert(cards[size_t(uri.mid(8).toInt())].human);
        }
        ++merged.persons;
        if (humans.size() > 1) {
            ++merged.mixed;
            continue;
        }
        ++merged.clean;
        // All the cards here belong to one human, so an equal count means that none of that
        // human's cards was left out.
        if (cardsOfHuman.value(*humans.cbegin()) == group.size()) {
            ++merged.whole;
        }
    }
    return merged;
}

// One card for a listing: its name (or structured name), addresses and numbers.
QString cardText(const Card &card)
{
    const QVariantMap &p = card.properties;
    QString name = p.value(Amity::AbstractContact::NameProperty).toString();
    if (name.isEmpty() && p.contains(Amity::AbstractContact::VCardProperty)) {
        name = QStringLiteral("N:")
            + p.value(Amity::AbstractContact::VCardProperty)
                  .toString()
                  .section(QLatin1String("N:"), 1)
                  .section(QLatin1Char('\n'), 0, 0)
                  .trimmed();
    }
    return name + QLatin1String(" <")
        + p.value(Amity::AbstractContact::AllEmailsProperty).toStringList().join(QLatin1Char(','))
        + QLatin1String("> <")
        + p.value(Amity::AbstractContact::AllPhoneNumbersProperty)
              .toStringList()
              .join(QLatin1Char(','))
        + QLatin1Char('>');
}

// Makes a book of exactly size cards, notes which pairs ought to be found, runs both sets of rules
// and scores them. The steps depend on their order: cutting and shuffling come first, because the
// model rows, the evidence and the URIs all use the final card indexes.
SizeResult measure(int size, quint32 seed, bool listWrong, bool listMissed)
{
    Generator generator(seed);
    std::vector<Human> humans;
    std::vector<Card> cards;
    // A human adds up to three cards at once, so the book can end up to two cards too long.
    while (int(cards.size()) < size) {
        generator.addHuman(&humans, &cards);
    }
    // May take cards from the last human but never all of them, since the book was still short
    // before that human came. The number of humans thus stays right.
    cards.resize(size_t(size));
    // The books are read in no particular order of humans.
    std::shuffle(cards.begin(), cards.end(), std::mt19937(seed + 1));

    QStandardItemModel model;
    // One row for each card in the same order, so a row number in a match can be used as a card
    // index.
    for (size_t i = 0; i < cards.size(); ++i) {
        auto *item = new QStandardItem;
        item->setData(QStringLiteral("quality:%1").arg(i), Amity::PersonsModel::PersonUriRole);
        item->setData(
            QVariant::fromValue(Amity::AbstractContact::Ptr(new CardContact(cards[i].properties))),
            Amity::PersonsModel::PersonVCardRole);
        // The model takes over the item and deletes it at the end of the function.
        model.appendRow(item);
    }

    SizeResult result;
    result.contacts = int(cards.size());
    result.humans = int(humans.size());
    const Amity::MatchRules everyday = [] {
        Amity::MatchRules rules = Amity::MatchRules::everyday();
        // Cards in the PhoneFormat kind show numbers such as "(617) 555-0042" without a country
        // code; the region tells the rules how to read them.
        rules.setDefaultRegion(QStringLiteral("US"));
        return rules;
    }();
    // The pairs of contacts of one human that share any evidence: both have a
    // name (of one human, so related), or they share an address or a number
    // in any of the forms the cards write them.
    QHash<int, std::vector<int>> cardsOfHuman;
    QHash<int, int> cardCountOfHuman;
    for (size_t i = 0; i < cards.size(); ++i) {
        cardsOfHuman[cards[i].human].push_back(int(i));
        ++cardCountOfHuman[cards[i].human];
    }
    // The variation a pair is counted under: that of the first card unless it is the plain one,
    // then that of the second. With two varied cards the order decides, so callers pass the
    // smaller index first.
    auto kindOf = [&](int a, int b) {
        return cards[size_t(a)].kind != Same ? cards[size_t(a)].kind : cards[size_t(b)].kind;
    };
    // An e-mail-only card has its address as the name property, and the sign in it marks that this
    // is no name. A vCard counts, as it holds the structured name.
    auto hasName = [&](int i) {
        const QVariantMap &p = cards[size_t(i)].properties;
        return (p.contains(Amity::AbstractContact::NameProperty)
                && !p.value(Amity::AbstractContact::NameProperty)
                        .toString()
                        .contains(QLatin1Char('@')))
            || p.contains(Amity::AbstractContact::VCardProperty);
    };
    // Compares the unchanged values, not what is written on the cards, so a number in national
    // form still meets its international one.
    auto sharesData = [&](int a, int b) {
        for (const QString &value : cards[size_t(a)].values) {
            if (cards[size_t(b)].values.contains(value)) {
                return true;
            }
        }
        return false;
    };
    // Variations of an address or a number are evidence only where the two
    // cards hold the same one; variations of the name wherever both are named.
    auto isDataKind = [](Kind kind) {
        return kind == EmailOnly || kind == PhoneFormat || kind == PlusTag || kind == GmailVariant
            || kind == Prefix00 || kind == NationalInRegion || kind == Extension;
    };
    QSet<quint64> evidence;
    QSet<quint64> kindEvidence;
    for (auto it = cardsOfHuman.cbegin(); it != cardsOfHuman.cend(); ++it) {
        const std::vector<int> &own = it.value();
        for (size_t x = 0; x < own.size(); ++x) {
            for (size_t y = x + 1; y < own.size(); ++y) {
                // Fixes the order within a pair, so it has one key: rows 7 and 3 become 3 in the
                // upper 32 bits and 7 in the lower.
                const int a = std::min(own[x], own[y]);
                const int b = std::max(own[x], own[y]);
                const bool named = hasName(a) && hasName(b);
                const bool shared = sharesData(a, b);
                if (named || shared) {
                    evidence.insert((quint64(a) << 32) | quint64(b));
                    ++result.evidencePairs;
                    const Kind kind = kindOf(a, b);
                    // Two named cards, one with a "+shop" address, but with no address or number
                    // in common, count as evidence through their names, yet say nothing about plus
                    // tags. They are left out of that kind's figure.
                    if (isDataKind(kind) ? shared : named) {
                        kindEvidence.insert((quint64(a) << 32) | quint64(b));
                        ++result.pairsByKind[size_t(kind)];
                    }
                }
            }
        }
    }

    // Counts one search's matches against the truth. With list set, each wrong suggestion goes to
    // standard error, which keeps the table on standard output intact.
    const auto score = [&](const QList<Amity::Match> &matches, bool list) {
        Score score;
        for (const Amity::Match &match : matches) {
            const int a = match.indexA.row();
            const int b = match.indexB.row();
            const bool strong = match.confidence == Amity::Match::Strong;
            const bool same = cards[size_t(a)].human == cards[size_t(b)].human;
            ++score.suggestions;
            score.strong += strong;
            if (!same && list) {
                QTextStream(stderr) << (strong ? "strong" : "weak") << " "
                                    << match.matchReasons().join(QLatin1Char(',')) << " | "
                                    << cards[size_t(a)]
                                           .properties.value(Amity::AbstractContact::NameProperty)
                                           .toString()
                                    << " | "
                                    << cards[size_t(b)]
                                           .properties.value(Amity::AbstractContact::NameProperty)
                                           .toString()
                                    << " | " << match.matchedEmails.join(QLatin1Char(','))
                                    << match.matchedPhoneNumbers.join(QLatin1Char(',')) << "\n";
            }
            if (same) {
                ++score.correct;
                score.strongCorrect += strong;
                // The same key as in the evidence loop, so a match is found there only if the row
                // of its first index is the smaller one.
                const quint64 pair = (quint64(a) << 32) | quint64(b);
                if (evidence.contains(pair)) {
                    ++score.found;
                }
                if (kindEvidence.contains(pair)) {
                    ++score.foundByKind[size_t(kindOf(a, b))];
                }
            }
        }
        return score;
    };
    result.exact = score(search(&model, Amity::MatchRules::exactName()), false);
    // Started after the exact-name search, so searchMs covers the everyday search alone, including
    // its wait in the event loop but not the scoring.
    QElapsedTimer timer;
    timer.start();
    const QList<Amity::Match> matches = search(&model, everyday);
    result.searchMs = timer.elapsed();
    result.everyday = score(matches, listWrong);
    if (listMissed) {
        QSet<quint64> suggested;
        for (const Amity::Match &match : matches) {
            suggested.insert((quint64(match.indexA.row()) << 32) | quint64(match.indexB.row()));
        }
        QTextStream err(stderr);
        // Goes through the pairs counted by kind, so the list explains the recall figures of the
        // kinds. The order is that of the hash set and means nothing.
        for (const quint64 pair : qAsConst(kindEvidence)) {
            if (!suggested.contains(pair)) {
                const int a = int(pair >> 32);
                // The lower half of the key; the shift above gives the upper one.
                const int b = int(pair & 0xffffffffu);
                // What the rules make of the pair alone, before the search
                // weighs it against the book.
                const Amity::Match alone = everyday.compare(
                    Amity::AbstractContact::Ptr(new CardContact(cards[size_t(a)].properties)),
                    Amity::AbstractContact::Ptr(new CardContact(cards[size_t(b)].properties)));
                err << "missed " << kinds[kindOf(a, b)] << " | "
                    << (alone.reasons.isEmpty() ? QStringLiteral("no match")
                                                : alone.matchReasons().join(QLatin1Char(','))
                                + (alone.confidence == Amity::Match::Strong
                                       ? QLatin1String(" strong")
                                       : QLatin1String(" weak")))
                    << " | " << cardText(cards[size_t(a)]) << " | " << cardText(cards[size_t(b)])
                    << "\n";
            }
        }
    }
    // Merging without further options is measured with strong matches only. The weak ones still go
    // along as the second argument of personUriGroups().
    QList<Amity::Match> strong;
    for (const Amity::Match &match : matches) {
        if (match.confidence == Amity::Match::Strong) {
            strong.append(match);
        }
    }
    result.merge = mergedPersons(Amity::MatchesSolver::personUriGroups(strong, matches), cards,
                                 cardCountOfHuman);
    result.mergeAll = mergedPersons(Amity::MatchesSolver::personUriGroups(
                                        Amity::MatchesSolver::unattendedMatches(matches), matches),
                                    cards, cardCountOfHuman);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Precision and recall of the duplicate search on labelled data sets."));
    parser.addHelpOption();
    parser.addOption(QCommandLineOption(
        QStringLiteral("sizes"), QStringLiteral("Contacts in each data set, comma-separated."),
        QStringLiteral("N,N"), QStringLiteral("2000,10000,50000,100000")));
    parser.addOption(QCommandLineOption(QStringLiteral("seed"),
                                        QStringLiteral("Seed of the generator."),
                                        QStringLiteral("S"), QStringLiteral("20270104")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("list-wrong"),
        QStringLiteral("List the wrong suggestions of the everyday rules on standard error.")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("list-missed"),
        QStringLiteral("List the pairs of one human that the everyday rules do not suggest, by "
                       "kind, on standard error.")));
    parser.process(app);
    bool ok = false;
    // Sets ok first; the loop below can only turn it to false, so one bad value among the seed and
    // the sizes is enough to stop.
    const quint32 seed = parser.value(QStringLiteral("seed")).toUInt(&ok);
    QVector<int> sizes;
    for (const QString &text : parser.value(QStringLiteral("sizes")).split(QLatin1Char(','))) {
        bool sizeOk = false;
        const int size = text.toInt(&sizeOk);
        // An empty entry, as in "2000,,5000", fails the conversion and is refused like a word
        // would be.
        ok = ok && sizeOk && size >= 20;
        sizes.append(size);
    }
    if (!ok) {
        std::fprintf(stderr,
                     "amity-duplicatesquality: --sizes takes numbers of 20 or more, "
                     "--seed a number\n");
        return 2;
    }

    std::vector<SizeResult> results;
    // Each size starts again from the same seed, so a larger book begins with the same humans as a
    // smaller one and adds more. The columns then differ by size and not by chance draws.
    for (const int size : qAsConst(sizes)) {
        results.push_back(measure(size, seed, parser.isSet(QStringLiteral("list-wrong")),
                                  parser.isSet(QStringLiteral("list-missed"))));
    }

    QTextStream out(stdout);
    out << "Seed " << seed << ".\n\n| contacts |";
    for (const SizeResult &r : results) {
        out << ' ' << r.contacts << " |";
    }
    out << "\n|---|";
    for (size_t i = 0; i < results.size(); ++i) {
        out << "---:|";
    }
    // Writes one table row at once: the label, then the value of f for each size. It starts with a
    // line break and ends without one, so the rows can follow each other directly.
    const auto row = [&](const char *label, const std::function<QString(const SizeResult &)> &f) {
        out << "\n| " << label << " |";
        for (const SizeResult &r : results) {
            out << ' ' << f(r) << " |";
        }
    };
    row("humans", [](const SizeResult &r) { return QString::number(r.humans); });
    row("pairs of one human sharing evidence",
        [](const SizeResult &r) { return QString::number(r.evidencePairs); });
    row("exact name: suggestions",
        [](const SizeResult &r) { return QString::number(r.exact.suggestions); });
    row("exact name: precision",
        [](const SizeResult &r) { return ratio(r.exact.correct, r.exact.suggestions); });
    row("exact name: recall",
        [](const SizeResult &r) { return ratio(r.exact.found, r.evidencePairs); });
    row("everyday: suggestions (strong)", [](const SizeResult &r) {
        return QStringLiteral("%1 (%2)").arg(r.everyday.suggestions).arg(r.everyday.strong);
    });
    row("everyday: weak suggestions per 1,000 contacts", [](const SizeResult &r) {
        // With 30 suggestions, 10 of them strong, for 2000 contacts this gives 1000 * 20 / 2000 =
        // 10.0. Setting it against the book's size makes the columns comparable.
        return QString::number(1000.0 * (r.everyday.suggestions - r.everyday.strong) / r.contacts,
                               'f', 1);
    });
    row("everyday: precision, all",
        [](const SizeResult &r) { return ratio(r.everyday.correct, r.everyday.suggestions); });
    row("everyday: precision, strong",
        [](const SizeResult &r) { return ratio(r.everyday.strongCorrect, r.everyday.strong); });
    row("everyday: recall",
        [](const SizeResult &r) { return ratio(r.everyday.found, r.evidencePairs); });
    row("everyday: search time (ms)",
        [](const SizeResult &r) { return QString::number(r.searchMs); });
    // Starts after Same: a human has at most one plain card, so no pair is ever counted under it.
    for (int kind = 1; kind < KindCount; ++kind) {
        const QString label = QStringLiteral("recall: %1").arg(QLatin1String(kinds[kind]));
        row(label.toUtf8().constData(), [kind](const SizeResult &r) {
            // The count of pairs in brackets shows how much the share rests on: a rare kind may
            // have just a few.
            return QStringLiteral("%1 (%2)")
                .arg(ratio(r.everyday.foundByKind[size_t(kind)], r.pairsByKind[size_t(kind)]))
                .arg(r.pairsByKind[size_t(kind)]);
        });
    }
    // Writes the same four rows for either way of merging; the member pointer says which Merged of
    // the result to read.
    const auto mergedRows = [&](const char *what, Merged SizeResult::*merged) {
        const QByteArray prefix(what);
        row(QByteArray(prefix + ": persons made").constData(),
            [merged](const SizeResult &r) { return QString::number((r.*merged).persons); });
        row(QByteArray(prefix + ": whole (all of one human's cards)").constData(),
            [merged](const SizeResult &r) { return QString::number((r.*merged).whole); });
        row(QByteArray(prefix + ": clean (one human)").constData(),
            [merged](const SizeResult &r) { return QString::number((r.*merged).clean); });
        row(QByteArray(prefix + ": holding two humans or more").constData(),
            [merged](const SizeResult &r) {
                // The larger of 1 and the count keeps a book without any merged person from
                // dividing by zero: it shows "0 (0.00%)". With 3 mixed of 400 it shows "3
                // (0.75%)".
                return QStringLiteral("%1 (%2%)")
                    .arg((r.*merged).mixed)
                    .arg(100.0 * (r.*merged).mixed / std::max(1, (r.*merged).persons), 0, 'f', 2);
            });
    };
    mergedRows("--merge", &SizeResult::merge);
    mergedRows("--merge --all", &SizeResult::mergeAll);
    // Ends the last row, as a row itself does not.
    out << "\n";
    return 0;
}
