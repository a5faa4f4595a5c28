// How well the duplicate search finds the same human being: a labelled data
// set made with a fixed seed, searched with the exact-name rule and with the
// everyday rules, scored by precision and recall over pairs of contacts.
//
// The data set: humans spread over three address books (personal, work, a
// phone's export), each card written with one kind of variation of the name or
// of the number; and hard negatives, different humans with the same name and
// family members sharing the family name and a home phone. Every card is a
// person of its own, as before any merge.
//
//     amity-duplicatesquality [--humans N] [--seed S]
//
// prints a Markdown table for benchmarks/README.md.

#include <amity/abstractcontact.h>
#include <amity/duplicatesfinder.h>
#include <amity/match.h>
#include <amity/matchrules.h>
#include <amity/personsmodel.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QSet>
#include <QStandardItemModel>
#include <QTextStream>
#include <QVariantMap>

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>
#include <random>
#include <vector>

namespace
{

// A contact that lives in memory and answers every property request from the map it was built
// with. A generated card holds its properties in the form the duplicate search asks for, so
// wrapping that map is all it takes to put the card before the search.
class CardContact : public Amity::AbstractContact
{
public:
    explicit CardContact(const QVariantMap &properties)
        : m_properties(properties)
    {
    }
    QVariant customProperty(const QString &key) const override
    {
        // A key the card lacks yields an invalid QVariant, so a card without a phone number or a
        // name reports that property as absent.
        return m_properties.value(key);
    }

private:
    QVariantMap m_properties;
};

// The kinds of variation; "same" is a card written like the human's first one.
const char *const kinds[] = {
    "same",    "case",        "diacritics", "name order", "e-mail only",         "phone format",
    "initial", "middle name", "nickname",   "typo",       "structured name only"};
// The order must match the kinds array above, which the result table indexes with these values.
// Same has to stay 0, because cards() draws the other kinds as 1 + below(KindCount - 1), that is 1
// to 10. KindCount has to stay last: it sizes the per-kind counters.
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
    KindCount
};

// The 80 given names and 65 family names combine into 5,200 full names, the pool from which
// humans() looks for an unused one. Changing an entry, or the order, changes the data set that a
// seed produces.
const QStringList givenNames = {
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
    QStringLiteral("Rafael"),    QStringLiteral("Thảo"),        QStringLiteral("Wei"),
    QStringLiteral("Aisha"),     QStringLiteral("Bruno"),       QStringLiteral("Camille"),
    QStringLiteral("Dmitri"),    QStringLiteral("Esther"),      QStringLiteral("Farah"),
    QStringLiteral("Gustavo"),   QStringLiteral("Helga"),       QStringLiteral("Isabel"),
    QStringLiteral("Jonas"),     QStringLiteral("Kofi"),        QStringLiteral("Lucía"),
    QStringLiteral("Mateo"),     QStringLiteral("Nadia"),       QStringLiteral("Omar"),
    QStringLiteral("Ravi"),      QStringLiteral("Sofia"),       QStringLiteral("Tomás"),
    QStringLiteral("Ingrid"),    QStringLiteral("Kaito")};

// Some entries test the address and folding code as well as the search: "O'Brien" and "van der
// Berg" hold characters that slug() drops, and "Sørensen" and "Yılmaz" hold letters that plain()
// has to map by hand.
const QStringList familyNames = {
    QStringLiteral("Sørensen"),    QStringLiteral("Müller"),       QStringLiteral("García"),
    QStringLiteral("Rossi"),       QStringLiteral("Nowak"),        QStringLiteral("Dubois"),
    QStringLiteral("Johansson"),   QStringLiteral("Kowalski"),     QStringLiteral("Silva"),
    QStringLiteral("Novák"),       QStringLiteral("Okafor"),       QStringLiteral("Tanaka"),
    QStringLiteral("Nguyễn"),      QStringLiteral("Haddad"),       QStringLiteral("Fischer"),
    QStringLiteral("Weber"),       QStringLiteral("Moreau"),       QStringLiteral("Romero"),
    QStringLiteral("Larsen"),      QStringLiteral("Ivanova"),      QStringLiteral("Papadopoulos"),
    QStringLiteral("Yılmaz"),      QStringLiteral("Kumar"),        QStringLiteral("Chen"),
    QStringLiteral("Wang"),        QStringLiteral("O'Brien"),      QStringLiteral("Murphy"),
    QStringLiteral("Andersson"),   QStringLiteral("Costa"),        QStringLiteral("Bauer"),
    QStringLiteral("Lefèvre"),     QStringLiteral("Jiménez"),      QStringLiteral("Horváth"),
    QStringLiteral("Popescu"),     QStringLiteral("Brennan"),      QStringLiteral("Achterberg"),
    QStringLiteral("Hoffmann"),    QStringLiteral("Ferreira"),     QStringLiteral("Mendes"),
    QStringLiteral("Rahman"),      QStringLiteral("Kaya"),         QStringLiteral("Santos"),
    QStringLiteral("Lindqvist"),   QStringLiteral("Bianchi"),      QStringLiteral("Kovačević"),
    QStringLiteral("Schäfer"),     QStringLiteral("Zimmermann"),   QStringLiteral("Almeida"),
    QStringLiteral("Cohen"),       QStringLiteral("Łukaszewicz"),  QStringLiteral("Svensson"),
    QStringLiteral("Kristiansen"), QStringLiteral("Fontaine"),     QStringLiteral("Marchetti"),
    QStringLiteral("Vasquez"),     QStringLiteral("Bergström"),    QStringLiteral("Nakamura"),
    QStringLiteral("Oyelaran"),    QStringLiteral("Petrović"),     QStringLiteral("Dąbrowski"),
    QStringLiteral("MacLeod"),     QStringLiteral("van der Berg"), QStringLiteral("de la Cruz"),
    QStringLiteral("Castellanos"), QStringLiteral("Wójcik")};

// Keyed by the given name exactly as it is spelled in givenNames; a key that is not in that list
// would never be looked up with success. A given name without an entry cannot carry the nickname
// variation, and cards() then picks another kind for it.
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

// Strips diacritics by decomposing the text first, which turns "é" into "e" plus a combining
// accent, and then dropping the combining marks. "Nguyễn" loses two marks from one letter and
// becomes "Nguyen".
QString plain(const QString &text)
{
    QString out;
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing) {
            continue;
        }
        // These letters have no canonical decomposition, so the step above leaves them whole and
        // they are mapped one by one: ø, Ø, ł, Ł and the dotless ı. Without this, "Sørensen" would
        // come back unchanged.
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
        default:
            out += c;
        }
    }
    return out;
}

// Turns a name into the lower-case ASCII letters and digits of an e-mail address: "O'Brien" gives
// "obrien" and "van der Berg" gives "vanderberg". plain() has to run first, since the ASCII test
// would otherwise drop accented letters and make "Müller" into "mller".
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

// The truth behind the cards: what one human being is called and can be reached by. An empty
// middle name or home phone means there is none. humans() fills in at least one personal address,
// which cards() relies on when it takes the first.
struct Human
{
    QString given;
    QString family;
    QString middle;
    // The human's own main address comes first. cards() reads the first two entries and no further
    // ones.
    QStringList personalEmails;
    QString workEmail;
    QString mobile; // "+1 ddd 555 dddd"
    QString homePhone;
    // This and familyOf are indexes into the vector of humans, pointing at an earlier entry, or
    // -1. At most one of the two is set, as they are chosen in exclusive branches.
    int twinOf = -1;   // a hard negative: the name of another human
    int familyOf = -1; // a hard negative: shares the family name and home phone
};

// One address book entry together with its label. The human index is what the scoring compares to
// tell a right suggestion from a wrong one; the search itself sees the properties alone.
struct Card
{
    int human;
    Kind kind;
    QVariantMap properties;
};

// Makes the humans and their cards from a single random engine, so the sequence of draws
// determines the whole data set. Adding, removing or reordering a draw changes everything
// generated after it, and scores for the same seed are then no longer comparable. The engine's
// output is fixed by the C++ standard but that of the distributions is not, so another standard
// library may give another data set.
class Generator
{
public:
    explicit Generator(quint32 seed)
        : m_random(seed)
    {
    }

    // Draws from 0 to n - 1, both included. n must be at least 1, because the distribution needs a
    // range that is not empty.
    int below(int n)
    {
        return std::uniform_int_distribution<int>(0, n - 1)(m_random);
    }
    // True with probability p. The engine advances by a draw even when the answer is false, but
    // not when a condition before it in an && expression has already failed.
    bool chance(double p)
    {
        return std::uniform_real_distribution<double>(0, 1)(m_random) < p;
    }
    // The reference points into the list, so the list has to outlive its use; an empty list is not
    // allowed, as below() would get 0.
    template<typename T>
    const T &pick(const QList<T> &list)
    {
        return list.at(below(list.size()));
    }

    // Area codes run from 201 to 980 and the last part is padded to four digits: draws of 0 and 42
    // give "+1 201 555 0042". The phone format variation in cards() depends on both the single
    // spaces and the fixed widths.
    QString phone()
    {
        return QStringLiteral("+1 %1 555 %2")
            .arg(201 + below(780))
            .arg(below(10000), 4, 10, QLatin1Char('0'));
    }

    // Builds the humans one after another, so that a namesake or a relative can refer to one that
    // exists already. A relative may also give an earlier human a home phone, so the vector has to
    // be complete before cards are made from it.
    std::vector<Human> humans(int count)
    {
        std::vector<Human> result;
        // Full names handed out so far. Unrelated humans and family members must take a name not
        // in here, so two different humans share a full name only where a twin was made on
        // purpose.
        QSet<QString> names;
        QSet<QString> workAddresses;
        const QStringList companies{
            QStringLiteral("northwind.example"), QStringLiteral("globex.example"),
            QStringLiteral("initech.example"), QStringLiteral("acme.example")};
        const QStringList mailDomains{QStringLiteral("example.org"), QStringLiteral("example.net"),
                                      QStringLiteral("example.com")};
        while (int(result.size()) < count) {
            Human h;
            const int index = int(result.size());
            // The first eleven humans are unrelated, which leaves something to pick from. After
            // that about 3 % become namesakes and 6 % of the remainder family members.
            if (index > 10 && chance(0.03)) {
                // Another human of the same name, reached elsewhere.
                h.twinOf = below(index);
                h.given = result[size_t(h.twinOf)].given;
                h.family = result[size_t(h.twinOf)].family;
            } else if (index > 10 && chance(0.06)) {
                // A family member: the family name and the home phone.
                h.familyOf = below(index);
                // A reference into the vector, because the relative itself may get a phone below.
                // It stays valid since nothing is added to the vector until the end of this pass;
                // adding earlier could move the elements.
                Human &relative = result[size_t(h.familyOf)];
                if (relative.homePhone.isEmpty()) {
                    relative.homePhone = phone();
                }
                h.family = relative.family;
                h.homePhone = relative.homePhone;
                // Draws again until the full name is new. A relative who ended up with a name
                // already in use would be an unmarked namesake.
                do {
                    h.given = pick(givenNames);
                } while (h.given == relative.given || names.contains(h.given + h.family));
            } else {
                do {
                    h.given = pick(givenNames);
                    h.family = pick(familyNames);
                } while (names.contains(h.given + h.family));
            }
            names.insert(h.given + h.family);
            h.middle = chance(0.3) ? pick(givenNames) : QString();
            // A twin has the same name slugs as the human it copies, so its index goes into the
            // address to keep the two apart: twin number 57 of an Anna Rossi becomes
            // "anna.rossi57". Others have a full name of their own and need no tag.
            const QString tag = h.twinOf >= 0 ? QString::number(index) : QString();
            // Now and then a household shares one address.
            if (h.familyOf >= 0 && chance(0.2)) {
                // Added before the human's own address, which is then put in front of it. The
                // shared address so ends up second, where a personal card shows it about half of
                // the time.
                h.personalEmails.append(result[size_t(h.familyOf)].personalEmails.first());
            }
            h.personalEmails.prepend(
                QStringLiteral("%1.%2%3@%4")
                    .arg(slug(h.given), slug(h.family), tag, pick(mailDomains)));
            if (chance(0.2)) {
                h.personalEmails.append(
                    QStringLiteral("%1%2@mail.example")
                        .arg(slug(h.given).left(1), slug(h.family) + QString::number(index)));
            }
            // A company hands out each address once: the second A. Fischer gets a number.
            const QString domain = pick(companies);
            QString local = QStringLiteral("%1.%2").arg(slug(h.given).left(1), slug(h.family));
            // The whole address is tested, not just the part before the @, so "a.fischer" can
            // exist once at each company and "a.fischer2" appears only when the same company has
            // both.
            for (int n = 2; workAddresses.contains(local + QLatin1Char('@') + domain); ++n) {
                local = QStringLiteral("%1.%2%3").arg(slug(h.given).left(1), slug(h.family)).arg(n);
            }
            h.workEmail = local + QLatin1Char('@') + domain;
            workAddresses.insert(h.workEmail);
            h.mobile = phone();
            // A family member already has the relative's number here and must keep it, since the
            // shared home phone is what makes the pair a hard negative.
            if (h.homePhone.isEmpty() && chance(0.3)) {
                h.homePhone = phone();
            }
            result.push_back(h);
        }
        return result;
    }

    // The cards of one human, one per book it is in.
    void cards(const std::vector<Human> &all, int index, std::vector<Card> *out)
    {
        const Human &h = all[size_t(index)];
        // Hard negatives are in one book only, written plainly.
        const int books = (h.twinOf >= 0 || h.familyOf >= 0) ? 1 : 1 + below(3);
        // The first card has the kind Same and each later one a variation, so two cards of one
        // human are never both Same.
        for (int book = 0; book < books; ++book) {
            Card card;
            card.human = index;
            card.kind = book == 0 ? Same : Kind(1 + below(KindCount - 1));
            // A given name without a nickname, such as "Zoë", falls back to the case variation.
            // The label changes along with it, so the card is scored as what it really is; the
            // case row therefore covers more cards than a single draw in ten would give.
            if (card.kind == Nickname && !nicknames.contains(h.given)) {
                card.kind = Case;
            }
            // What each book knows: personal (private addresses, mobile, home
            // phone), work (work address and phone, sometimes the mobile), a
            // phone export (numbers, sometimes an address).
            const int kindOfBook = (book + index) % 3;
            QVariantList emails;
            QVariantList phones;
            if (kindOfBook == 0) {
                emails.append(h.personalEmails.first());
                if (h.personalEmails.size() > 1 && chance(0.5)) {
                    emails.append(h.personalEmails.at(1));
                }
                phones.append(h.mobile);
                if (!h.homePhone.isEmpty()) {
                    phones.append(h.homePhone);
                }
            } else if (kindOfBook == 1) {
                emails.append(h.workEmail);
                if (chance(0.3)) {
                    phones.append(h.mobile);
                }
                // The private address in capitals, which matches the personal card's address only
                // for a comparison that ignores case.
                if (chance(0.2)) {
                    emails.append(h.personalEmails.first().toUpper());
                }
            } else {
                phones.append(h.mobile);
                if (chance(0.4)) {
                    emails.append(h.personalEmails.first());
                }
            }
            // The starting point for the variations. Those that do not touch the name, such as the
            // phone format, leave it like this.
            QString name = h.given + QLatin1Char(' ') + h.family;
            switch (card.kind) {
            case Same:
                // Even a plainly written card may carry the middle name, so a pair can differ in
                // more than the variation it is labelled with.
                if (!h.middle.isEmpty() && chance(0.3)) {
                    name = h.given + QLatin1Char(' ') + h.middle + QLatin1Char(' ') + h.family;
                }
                break;
            case Case:
                name =
                    chance(0.5) ? name.toLower() : h.given + QLatin1Char(' ') + h.family.toUpper();
                break;
            // A name without diacritics, such as "Anna Rossi", stays as it is but keeps the label:
            // the label names the kind that was drawn, not a visible difference.
            case Diacritics:
                name = plain(name);
                break;
            case NameOrder:
                name = h.family + QStringLiteral(", ") + h.given;
                break;
            // The card shows its address in place of a name and has no phone number. A phone
            // export card may have no address yet, in which case it gets the private one, since
            // the card would otherwise be empty.
            case EmailOnly:
                name = emails.isEmpty() ? QString() : emails.first().toString();
                phones.clear();
                if (emails.isEmpty()) {
                    emails.append(h.personalEmails.first());
                    name = emails.first().toString();
                }
                break;
            // Rewrites each number in national form: "+1 201 555 0042" splits into four parts and
            // becomes "(201) 555-0042". The country code is gone, so the two forms can be equated
            // only by assuming a region.
            case PhoneFormat: {
                QVariantList national;
                for (const QVariant &number : qAsConst(phones)) {
                    const QStringList parts = number.toString().split(QLatin1Char(' '));
                    national.append(
                        QStringLiteral("(%1) %2-%3").arg(parts.at(1), parts.at(2), parts.at(3)));
                }
                // A work card often has no number, and this variation needs one, so the mobile is
                // used. The offsets follow the layout made by phone(): in "+1 201 555 0042" the
                // area code starts at 3, "555" at 7 and the last four digits at 11.
                if (national.isEmpty()) {
                    national.append(
                        QStringLiteral("(%1) %2-%3")
                            .arg(h.mobile.mid(3, 3), h.mobile.mid(7, 3), h.mobile.mid(11)));
                }
                phones = national;
                break;
            }
            case Initial:
                name = h.given.left(1) + QStringLiteral(". ") + h.family;
                break;
            // "Maria" fills in for a human without a middle name, so that this kind has one to
            // show on each of its cards.
            case MiddleName:
                name = h.given + QLatin1Char(' ')
                    + (h.middle.isEmpty() ? QStringLiteral("Maria") : h.middle) + QLatin1Char(' ')
                    + h.family;
                break;
            case Nickname:
                // The lookup cannot come back empty: a card whose given name has no nickname was
                // turned into the case variation above.
                name = nicknames.value(h.given) + QLatin1Char(' ') + h.family;
                break;
            // Drops one letter, but neither the first nor the last: for "Rossi" the position is 1
            // to 3, and 2 gives "Rosi". Family names of fewer than five letters, such as "Chen",
            // stay intact and still count as this kind.
            case Typo: {
                QString family = h.family;
                if (family.size() >= 5) {
                    const int at = 1 + below(family.size() - 2);
                    family.remove(at, 1);
                }
                name = h.given + QLatin1Char(' ') + family;
                break;
            }
            case StructuredOnly:
                break;
            case KindCount:
                break;
            }
            // The name is given solely in the vCard's N field, family name first, with no display
            // name property beside it. The search can find such a name only by reading the vCard.
            if (card.kind == StructuredOnly) {
                card.properties.insert(
                    Amity::AbstractContact::VCardProperty,
                    QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:%1;%2;;;\r\nEND:VCARD\r\n")
                        .arg(h.family, h.given));
            } else if (!name.isEmpty()) {
                card.properties.insert(Amity::AbstractContact::NameProperty, name);
            }
            // The single-value properties repeat the first entry of the lists, so both ways of
            // asking a card agree. Empty lists are left out altogether.
            if (!emails.isEmpty()) {
                card.properties.insert(Amity::AbstractContact::AllEmailsProperty, emails);
                card.properties.insert(Amity::AbstractContact::EmailProperty, emails.first());
            }
            if (!phones.isEmpty()) {
                card.properties.insert(Amity::AbstractContact::AllPhoneNumbersProperty, phones);
                card.properties.insert(Amity::AbstractContact::PhoneNumberProperty, phones.first());
            }
            out->push_back(card);
        }
    }

private:
    std::mt19937 m_random;
};

// Runs one duplicate search to its end and returns its matches, turning the asynchronous job into
// a plain call with a local event loop. It needs the application object to exist. The matches
// refer to rows of the given model, which must therefore stay unchanged while they are in use.
QList<Amity::Match> search(QStandardItemModel *model, const Amity::MatchRules &rules)
{
    auto *finder = new Amity::DuplicatesFinder(model);
    finder->setMatchRules(rules);
    QList<Amity::Match> matches;
    QEventLoop loop;
    // Connected before the start so that the result cannot be missed. The lambda uses local
    // variables by reference, which holds because the function stays in the loop until the lambda
    // has run. The result has to arrive once the loop is running, as a quit() before exec() has no
    // effect.
    QObject::connect(finder, &Amity::Job::result, &loop, [&] {
        matches = finder->results();
        loop.quit();
    });
    finder->start();
    loop.exec();
    return matches;
}

// Groups of contacts once the matches are merged, counted transitively.
struct Groups
{
    // Each contact starts as a group of its own, being its own parent.
    explicit Groups(int n)
        : parent(size_t(n))
    {
        std::iota(parent.begin(), parent.end(), 0);
    }
    // Follows the parents up to the contact that is its own parent, and shortens the path on the
    // way by pointing each visited entry at its grandparent. With the chain 3, 2, 1, 0, a call for
    // 3 goes to 1 and then to 0, and leaves 3 pointing at 1.
    int root(int x)
    {
        while (parent[size_t(x)] != x) {
            x = parent[size_t(x)] = parent[size_t(parent[size_t(x)])];
        }
        return x;
    }
    // Links the roots and not the contacts themselves, so both groups merge as a whole. Joining
    // two contacts of one group changes nothing.
    void join(int a, int b)
    {
        parent[size_t(root(a))] = root(b);
    }
    std::vector<int> parent;
};

// The counts of one run. Precision is correct over suggestions; recall is found over the number of
// evidence pairs.
struct Score
{
    int suggestions = 0;
    int correct = 0;
    // Written with parentheses because braces would make a list of two elements, KindCount and 0,
    // and not KindCount zeros.
    std::vector<int> foundByKind = std::vector<int>(KindCount, 0);
    // The correct suggestions that are evidence pairs as well, so it never exceeds the total that
    // recall divides by.
    int found = 0;
    // Evidence pairs whose two contacts end up in one group. With A–B and B–C suggested, A–C
    // counts here even though it was not suggested itself.
    int foundTransitively = 0;
};

// Two decimals, so 3 of 4 gives "0.75". A dash stands for a ratio without a denominator, for
// example the precision of a run that suggested nothing.
QString ratio(int a, int b)
{
    return b == 0 ? QStringLiteral("–") : QString::number(double(a) / b, 'f', 2);
}

} // namespace

// Generates the cards, puts them into a model, works out which pairs a search could be expected to
// find, then runs the searches and scores them against the labels. The table goes to standard
// output and messages to standard error, so the output can be redirected on its own.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Precision and recall of the duplicate search on a labelled data set."));
    parser.addHelpOption();
    parser.addOption(QCommandLineOption(QStringLiteral("humans"),
                                        QStringLiteral("Humans in the data set."),
                                        QStringLiteral("N"), QStringLiteral("3000")));
    parser.addOption(QCommandLineOption(QStringLiteral("seed"),
                                        QStringLiteral("Seed of the generator."),
                                        QStringLiteral("S"), QStringLiteral("20261222")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("list-wrong"),
        QStringLiteral("List the wrong suggestions of the everyday rules on standard error.")));
    parser.process(app);
    bool ok = false;
    const int humanCount = parser.value(QStringLiteral("humans")).toInt(&ok);
    const quint32 seed = parser.value(QStringLiteral("seed")).toUInt(&ok);
    // ok holds the outcome of the seed's conversion, the later of the two. A bad number of humans
    // is caught by the lower limit instead, because a failed toInt() returns 0.
    if (!ok || humanCount < 20) {
        std::fprintf(
            stderr,
            "amity-duplicatesquality: --humans takes a number of 20 or more, --seed a number\n");
        return 2;
    }

    Generator generator(seed);
    const std::vector<Human> humans = generator.humans(humanCount);
    std::vector<Card> cards;
    for (int i = 0; i < humanCount; ++i) {
        generator.cards(humans, i, &cards);
    }
    // The books are read in no particular order of humans.
    std::shuffle(cards.begin(), cards.end(), std::mt19937(seed + 1));

    QStandardItemModel model;
    // Row i holds cards[i], and the scoring uses the rows of a match directly as indexes into
    // cards. The shuffle therefore has to come before this, and the order of cards must not change
    // afterwards.
    for (size_t i = 0; i < cards.size(); ++i) {
        auto *item = new QStandardItem;
        item->setData(QStringLiteral("quality:%1").arg(i), Amity::PersonsModel::PersonUriRole);
        item->setData(
            QVariant::fromValue(Amity::AbstractContact::Ptr(new CardContact(cards[i].properties))),
            Amity::PersonsModel::PersonVCardRole);
        model.appendRow(item);
    }

    // The pairs of contacts of one human that share any evidence: both have a
    // name (of one human, so related), or they share an address or a number
    // as written or in another format.
    const Amity::MatchRules everyday = [] {
        // The generated numbers all start with +1, so this region lets a number in national form
        // be read as the same number.
        Amity::MatchRules rules = Amity::MatchRules::everyday();
        rules.setDefaultRegion(QStringLiteral("US"));
        return rules;
    }();
    std::vector<int> pairsByKind(KindCount, 0);
    int evidencePairs = 0;
    QHash<int, std::vector<int>> cardsOfHuman;
    for (size_t i = 0; i < cards.size(); ++i) {
        cardsOfHuman[cards[i].human].push_back(int(i));
    }
    // Labels a pair with its variation. When both cards are varied, the first argument wins, so a
    // pair has to be passed in the same order when it is counted and when it is found: the lower
    // row first.
    auto kindOf = [&](int a, int b) {
        return cards[size_t(a)].kind != Same ? cards[size_t(a)].kind : cards[size_t(b)].kind;
    };
    // An address in place of a name does not count as a name, whereas a name found only in the
    // vCard does.
    auto hasName = [&](int i) {
        const QVariantMap &p = cards[size_t(i)].properties;
        return (p.contains(Amity::AbstractContact::NameProperty)
                && !p.value(Amity::AbstractContact::NameProperty)
                        .toString()
                        .contains(QLatin1Char('@')))
            || p.contains(Amity::AbstractContact::VCardProperty);
    };
    // Compares by e-mail address and phone number alone, leaving names out. It uses the library's
    // own comparison, so for pairs without two names, what counts as evidence depends on what that
    // comparison recognises.
    auto sharesData = [&](int a, int b) {
        const Amity::Match m =
            Amity::MatchRules(Amity::MatchRules::Email | Amity::MatchRules::PhoneNumber)
                .compare(model.item(a)
                             ->data(Amity::PersonsModel::PersonVCardRole)
                             .value<Amity::AbstractContact::Ptr>(),
                         model.item(b)
                             ->data(Amity::PersonsModel::PersonVCardRole)
                             .value<Amity::AbstractContact::Ptr>());
        return !m.matchedEmails.isEmpty() || !m.matchedPhoneNumbers.isEmpty();
    };
    // Each pair is packed into one number, the lower row in the upper 32 bits and the higher row
    // in the lower 32. The rows are widened before the shift, since an int cannot be shifted by
    // 32.
    QSet<quint64> evidence;
    for (auto it = cardsOfHuman.cbegin(); it != cardsOfHuman.cend(); ++it) {
        const std::vector<int> &own = it.value();
        for (size_t x = 0; x < own.size(); ++x) {
            for (size_t y = x + 1; y < own.size(); ++y) {
                const int a = std::min(own[x], own[y]);
                const int b = std::max(own[x], own[y]);
                if ((hasName(a) && hasName(b)) || sharesData(a, b)) {
                    evidence.insert((quint64(a) << 32) | quint64(b));
                    ++pairsByKind[size_t(kindOf(a, b))];
                    ++evidencePairs;
                }
            }
        }
    }

    // One column of the table. The printing below takes the scores by position, so the order of
    // the runs must match the header, and another run needs a column there.
    struct Run
    {
        const char *name;
        Amity::MatchRules rules;
        bool strongOnly;
    };
    const Run runs[] = {
        {"exact name", Amity::MatchRules::exactName(), false},
        {"everyday, all", everyday, false},
        {"everyday, strong", everyday, true},
    };
    std::vector<Score> scores;
    QList<Amity::Match> everydayMatches;
    for (const Run &run : runs) {
        // The run for strong matches filters the matches of the run before it and does not search
        // again, so it must directly follow the run with the same rules. If that one found
        // nothing, the search is simply repeated.
        if (!run.strongOnly || everydayMatches.isEmpty()) {
            everydayMatches = search(&model, run.rules);
        }
        Score score;
        Groups groups(int(cards.size()));
        for (const Amity::Match &match : qAsConst(everydayMatches)) {
            if (run.strongOnly && match.confidence != Amity::Match::Strong) {
                continue;
            }
            const int a = match.indexA.row();
            const int b = match.indexB.row();
            ++score.suggestions;
            // Limited to the run with all everyday suggestions, so that a strong wrong match is
            // not listed a second time by the next run.
            if (cards[size_t(a)].human != cards[size_t(b)].human
                && parser.isSet(QStringLiteral("list-wrong")) && !run.strongOnly
                && !run.rules.isExactName()) {
                QTextStream(stderr) << match.confidence << " "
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
            if (cards[size_t(a)].human == cards[size_t(b)].human) {
                ++score.correct;
                // A suggestion can be right without being an evidence pair, for instance when the
                // cards share nothing that was counted as evidence. It then helps precision but
                // not recall. The key has the lower row in front, so a match is recognised when
                // indexA is the lower row.
                if (evidence.contains((quint64(a) << 32) | quint64(b))) {
                    ++score.found;
                    ++score.foundByKind[size_t(kindOf(a, b))];
                }
            }
            // Wrong matches are joined too, as merging all suggestions would do, so a wrong link
            // can also bring two cards of one human together.
            groups.join(a, b);
        }
        // Runs after all matches are joined, because a later match may still connect two groups.
        // The two halves of the key are the rows packed above.
        for (const quint64 pair : qAsConst(evidence)) {
            if (groups.root(int(pair >> 32)) == groups.root(int(pair & 0xffffffffu))) {
                ++score.foundTransitively;
            }
        }
        scores.push_back(score);
    }

    QTextStream out(stdout);
    out << "Data set: " << humanCount << " humans (seed " << seed << "), " << cards.size()
        << " contacts in three books, " << evidencePairs
        << " pairs of contacts of one human that share evidence.\n\n";
    out << "| | exact name | everyday, all suggestions | everyday, strong only |\n|---|---|---|---|\n";
    out << "| suggestions | " << scores[0].suggestions << " | " << scores[1].suggestions << " | "
        << scores[2].suggestions << " |\n";
    out << "| precision | " << ratio(scores[0].correct, scores[0].suggestions) << " | "
        << ratio(scores[1].correct, scores[1].suggestions) << " | "
        << ratio(scores[2].correct, scores[2].suggestions) << " |\n";
    out << "| recall | " << ratio(scores[0].found, evidencePairs) << " | "
        << ratio(scores[1].found, evidencePairs) << " | " << ratio(scores[2].found, evidencePairs)
        << " |\n";
    out << "| recall once merged (transitive) | "
        << ratio(scores[0].foundTransitively, evidencePairs) << " | "
        << ratio(scores[1].foundTransitively, evidencePairs) << " | "
        << ratio(scores[2].foundTransitively, evidencePairs) << " |\n";
    // One row per variation; the pair counts of the rows add up to the number of evidence pairs.
    for (int kind = 0; kind < KindCount; ++kind) {
        // The row for "same" is left out here, since no pair of one human consists of two such
        // cards. A small data set may lack pairs of other kinds as well.
        if (pairsByKind[size_t(kind)] == 0) {
            continue;
        }
        out << "| recall: " << kinds[kind] << " (" << pairsByKind[size_t(kind)] << " pairs) | "
            << ratio(scores[0].foundByKind[size_t(kind)], pairsByKind[size_t(kind)]) << " | "
            << ratio(scores[1].foundByKind[size_t(kind)], pairsByKind[size_t(kind)]) << " | "
            << ratio(scores[2].foundByKind[size_t(kind)], pairsByKind[size_t(kind)]) << " |\n";
    }
    return 0;
}
