/*
 * Turns the rows of an Outlook contacts export into cards. The header row is matched against a
 * table of English, German and French names, which gives each column a field or marks it as
 * unmapped. A first pass over the date columns settles whether day or month comes first for the
 * whole file; a second pass sorts each row's cells into an array indexed by field and builds the
 * card from it in a fixed order. Unmapped cells are kept as unknown properties unless they hold
 * only what Outlook fills in by itself. A row that cannot be read is reported and skipped, and the
 * import goes on.
 */
#include "outlookcsvreader.h"

#include "cardbuilder.h"
#include "importdate.h"

#include <amity/translation.h>

#include <QHash>

#include <algorithm>
#include <iterator>

namespace
{
// Ties a field to its column header in each language. The texts are compared exactly, case
// included, so they must be spelled as Outlook writes them; callers trim the cell first.
struct Header
{
    OutlookCsvReader::Field field;
    const char *english;
    const char *german;
    const char *french;
};

// The headers in the three languages; UTF-8.
const Header s_headers[] = {
    {OutlookCsvReader::Prefix, "Title", "Anrede", "Titre"},
    {OutlookCsvReader::First, "First Name", "Vorname", "Prénom"},
    {OutlookCsvReader::Middle, "Middle Name", "Weitere Vornamen", "Deuxième prénom"},
    {OutlookCsvReader::Last, "Last Name", "Nachname", "Nom"},
    {OutlookCsvReader::Suffix, "Suffix", "Namenszusatz", "Suffixe"},
    {OutlookCsvReader::Nickname, "Nickname", "Spitzname", "Surnom"},
    {OutlookCsvReader::GivenYomi, "Given Yomi", "Vorname (phonetisch)", "Prénom (phonétique)"},
    {OutlookCsvReader::SurnameYomi, "Surname Yomi", "Nachname (phonetisch)", "Nom (phonétique)"},
    {OutlookCsvReader::Company, "Company", "Firma", "Société"},
    {OutlookCsvReader::Department, "Department", "Abteilung", "Service"},
    {OutlookCsvReader::JobTitle, "Job Title", "Position", "Fonction"},
    {OutlookCsvReader::Email1, "E-mail Address", "E-Mail-Adresse", "Adresse de messagerie"},
    {OutlookCsvReader::Email2, "E-mail 2 Address", "E-Mail 2: Adresse", "Adresse de messagerie 2"},
    {OutlookCsvReader::Email3, "E-mail 3 Address", "E-Mail 3: Adresse", "Adresse de messagerie 3"},
    {OutlookCsvReader::HomePhone, "Home Phone", "Telefon privat", "Téléphone (domicile)"},
    {OutlookCsvReader::HomePhone2, "Home Phone 2", "Telefon privat 2", "Téléphone 2 (domicile)"},
    {OutlookCsvReader::BusinessPhone, "Business Phone", "Telefon geschäftlich",
     "Téléphone (bureau)"},
    {OutlookCsvReader::BusinessPhone2, "Business Phone 2", "Telefon geschäftlich 2",
     "Téléphone 2 (bureau)"},
    {OutlookCsvReader::MobilePhone, "Mobile Phone", "Mobiltelefon", "Tél. mobile"},
    {OutlookCsvReader::CarPhone, "Car Phone", "Autotelefon", "Téléphone (voiture)"},
    {OutlookCsvReader::OtherPhone, "Other Phone", "Weiteres Telefon", "Autre téléphone"},
    {OutlookCsvReader::PrimaryPhone, "Primary Phone", "Haupttelefon", "Téléphone principal"},
    {OutlookCsvReader::Pager, "Pager", "Pager", "Récepteur de radiomessagerie"},
    {OutlookCsvReader::BusinessFax, "Business Fax", "Fax geschäftlich", "Télécopie (bureau)"},
    {OutlookCsvReader::HomeFax, "Home Fax", "Fax privat", "Télécopie (domicile)"},
    {OutlookCsvReader::OtherFax, "Other Fax", "Weiteres Fax", "Télécopie (autre)"},
    {OutlookCsvReader::CompanyMainPhone, "Company Main Phone", "Telefon Firma",
     "Téléphone société"},
    {OutlookCsvReader::AssistantPhone, "Assistant's Phone", "Telefon Assistent",
     "Téléphone de l'assistant(e)"},
    {OutlookCsvReader::Callback, "Callback", "Rückmeldung", "Rappel"},
    {OutlookCsvReader::RadioPhone, "Radio Phone", "Funktelefon", "Radio téléphone"},
    {OutlookCsvReader::Telex, "Telex", "Telex", "Télex"},
    {OutlookCsvReader::TtyPhone, "TTY/TDD Phone", "Telefon für Hörbehinderte", "Téléphone TDD/TTY"},
    {OutlookCsvReader::Isdn, "ISDN", "ISDN", "RNIS"},
    {OutlookCsvReader::BusinessStreet, "Business Street", "Straße geschäftlich", "Rue (bureau)"},
    {OutlookCsvReader::BusinessStreet2, "Business Street 2", "Straße geschäftlich 2",
     "Rue (bureau) 2"},
    {OutlookCsvReader::BusinessStreet3, "Business Street 3", "Straße geschäftlich 3",
     "Rue (bureau) 3"},
    {OutlookCsvReader::BusinessCity, "Business City", "Ort geschäftlich", "Ville (bureau)"},
    {OutlookCsvReader::BusinessState, "Business State", "Region geschäftlich",
     "Dép/Région (bureau)"},
    {OutlookCsvReader::BusinessPostalCode, "Business Postal Code", "Postleitzahl geschäftlich",
     "Code postal (bureau)"},
    {OutlookCsvReader::BusinessCountry, "Business Country/Region", "Land/Region geschäftlich",
     "Pays/Région (bureau)"},
    {OutlookCsvReader::BusinessPoBox, "Business Address PO Box", "Postfach geschäftlich",
     "B.P. professionnelle"},
    {OutlookCsvReader::HomeStreet, "Home Street", "Straße privat", "Rue (domicile)"},
    {OutlookCsvReader::HomeStreet2, "Home Street 2", "Straße privat 2", "Rue (domicile) 2"},
    {OutlookCsvReader::HomeStreet3, "Home Street 3", "Straße privat 3", "Rue (domicile) 3"},
    {OutlookCsvReader::HomeCity, "Home City", "Ort privat", "Ville (domicile)"},
    {OutlookCsvReader::HomeState, "Home State", "Bundesland/Kanton privat",
     "Dép/Région (domicile)"},
    {OutlookCsvReader::HomePostalCode, "Home Postal Code", "Postleitzahl privat",
     "Code postal (domicile)"},
    {OutlookCsvReader::HomeCountry, "Home Country/Region", "Land/Region privat",
     "Pays/Région (domicile)"},
    {OutlookCsvReader::HomePoBox, "Home Address PO Box", "Postfach privat", "B.P. domicile"},
    {OutlookCsvReader::OtherStreet, "Other Street", "Weitere Straße", "Rue (autre)"},
    {OutlookCsvReader::OtherStreet2, "Other Street 2", "Weitere Straße 2", "Rue (autre) 2"},
    {OutlookCsvReader::OtherStreet3, "Other Street 3", "Weitere Straße 3", "Rue (autre) 3"},
    {OutlookCsvReader::OtherCity, "Other City", "Weiterer Ort", "Ville (autre)"},
    {OutlookCsvReader::OtherState, "Other State", "Weiteres/r Bundesland/Kanton",
     "Dép/Région (autre)"},
    {OutlookCsvReader::OtherPostalCode, "Other Postal Code", "Weitere Postleitzahl",
     "Code postal (autre)"},
    {OutlookCsvReader::OtherCountry, "Other Country/Region", "Weiteres/r Land/Region",
     "Pays/Région (autre)"},
    {OutlookCsvReader::OtherPoBox, "Other Address PO Box", "Weiteres Postfach", "B.P. (autre)"},
    {OutlookCsvReader::WebPage, "Web Page", "Webseite", "Page Web"},
    {OutlookCsvReader::PersonalWebPage, "Personal Web Page", "Persönliche Webseite",
     "Page Web personnelle"},
    {OutlookCsvReader::Birthday, "Birthday", "Geburtstag", "Anniversaire"},
    {OutlookCsvReader::Anniversary, "Anniversary", "Jahrestag", "Anniversaire de mariage"},
    {OutlookCsvReader::Notes, "Notes", "Notizen", "Notes"},
    {OutlookCsvReader::Categories, "Categories", "Kategorien", "Catégories"},
    {OutlookCsvReader::Spouse, "Spouse", "Partner", "Conjoint(e)"},
    {OutlookCsvReader::Children, "Children", "Kinder", "Enfants"},
    {OutlookCsvReader::ImAddress, "IMAddress", "Chatadresse", "Adresse de messagerie instantanée"},
    {OutlookCsvReader::Gender, "Gender", "Geschlecht", "Sexe"},
};

// Columns Outlook fills in for every contact, and the values it writes there
// when the contact has nothing to say; UTF-8, "|" between the values.
struct FilledIn
{
    const char *english;
    const char *german;
    const char *french;
    // Left empty in s_displayNames, whose cells are compared with the row's addresses instead.
    const char *values;
};

// Only the listed values are dropped. A Priority of "Normal" vanishes, while any other value in
// that column is kept as an unknown property. The values of all languages share one list, so the
// language of the header does not restrict that of the cell.
const FilledIn s_filledIn[] = {
    {"Sensitivity", "Vertraulichkeit", "Critère de diffusion", "Normal"},
    {"Priority", "Priorität", "Priorité", "Normal|Normale"},
    {"Private", "Privat", "Privé", "False|Aus|Faux"},
    {"E-mail Type", "E-Mail-Typ", "Type de messagerie", "SMTP"},
    {"E-mail 2 Type", "E-Mail 2: Typ", "Type de messagerie 2", "SMTP"},
    {"E-mail 3 Type", "E-Mail 3: Typ", "Type de messagerie 3", "SMTP"},
};

// The display name columns of the three addresses, which Outlook fills with
// the address itself or "Name (address)".
const FilledIn s_displayNames[] = {
    {"E-mail Display Name", "E-Mail: Angezeigter Name", "Nom complet de l'adresse de messagerie",
     ""},
    {"E-mail 2 Display Name", "E-Mail 2: Angezeigter Name",
     "Nom complet de l'adresse de messagerie 2", ""},
    {"E-mail 3 Display Name", "E-Mail 3: Angezeigter Name",
     "Nom complet de l'adresse de messagerie 3", ""},
};

// Matches the header in any of the three languages, independent of the language of the other
// columns.
bool isHeader(const FilledIn &entry, const QString &header)
{
    return header == QString::fromUtf8(entry.english) || header == QString::fromUtf8(entry.german)
        || header == QString::fromUtf8(entry.french);
}

// GENDER's sex for Outlook's word, empty for "not given", a null string for another word.
QString sexOf(const QString &word)
{
    static const char *const male[] = {"Male", "Männlich", "Masculin"};
    static const char *const female[] = {"Female", "Weiblich", "Féminin"};
    static const char *const unspecified[] = {"Unspecified", "Nicht angegeben", "Non spécifié"};
    // The words are taken by reference so that they stay an array; as a plain pointer their length
    // would be gone and std::end() would not compile.
    const auto among = [&word](const auto &words) {
        return std::any_of(std::begin(words), std::end(words), [&word](const char *each) {
            return word.compare(QString::fromUtf8(each), Qt::CaseInsensitive) == 0;
        });
    };
    if (among(male)) {
        return QStringLiteral("M");
    }
    if (among(female)) {
        return QStringLiteral("F");
    }
    // Both results are empty, but only the second is null. read() tells them apart with isNull():
    // the first becomes a GENDER without a sex, the second makes it keep the original word.
    return among(unspecified) ? QStringLiteral("") : QString();
}

// How a phone field becomes a TEL: types is a comma-separated list, label a text for what the
// types do not express. The company's main number is "work" like the business phones, and only its
// label sets it apart.
struct PhoneKind
{
    OutlookCsvReader::Field field;
    const char *types;
    const char *label;
};

// The order here is the order of the TEL properties on a card and of the columns in
// phoneColumns(). Each phone field of s_headers needs an entry: its cells count as mapped, so
// without one they would be read and then dropped silently.
const PhoneKind s_phones[] = {
    {OutlookCsvReader::PrimaryPhone, "", ""},
    {OutlookCsvReader::MobilePhone, "cell", ""},
    {OutlookCsvReader::HomePhone, "home", ""},
    {OutlookCsvReader::HomePhone2, "home", ""},
    {OutlookCsvReader::BusinessPhone, "work", ""},
    {OutlookCsvReader::BusinessPhone2, "work", ""},
    {OutlookCsvReader::CompanyMainPhone, "work", "Company Main"},
    {OutlookCsvReader::AssistantPhone, "", "Assistant"},
    {OutlookCsvReader::CarPhone, "", "Car"},
    {OutlookCsvReader::OtherPhone, "", "Other"},
    {OutlookCsvReader::Pager, "pager", ""},
    {OutlookCsvReader::HomeFax, "home,fax", ""},
    {OutlookCsvReader::BusinessFax, "work,fax", ""},
    {OutlookCsvReader::OtherFax, "fax", ""},
    {OutlookCsvReader::Callback, "", "Callback"},
    {OutlookCsvReader::RadioPhone, "", "Radio"},
    {OutlookCsvReader::Telex, "", "Telex"},
    {OutlookCsvReader::TtyPhone, "textphone", ""},
    {OutlookCsvReader::Isdn, "", "ISDN"},
};

// "home,fax" gives two types. The empty case is handled apart because splitting an empty string
// yields a list with one empty entry, which would pass for a type.
QStringList typesOf(const char *types)
{
    const QString list = QString::fromLatin1(types);
    return list.isEmpty() ? QStringList() : list.split(QLatin1Char(','));
}
} // namespace

// The reverse of fieldOf() for the English names. A value without an entry in the table, such as
// FieldCount, gives a null string.
QString OutlookCsvReader::englishHeader(Field field)
{
    for (const Header &header : s_headers) {
        if (header.field == field) {
            return QString::fromUtf8(header.english);
        }
    }
    return QString();
}

// Built from the same table that read() uses, so that its callers see the types and labels that
// the import gives.
QVector<OutlookCsvReader::PhoneColumn> OutlookCsvReader::phoneColumns()
{
    QVector<PhoneColumn> columns;
    for (const PhoneKind &phone : s_phones) {
        columns.append({phone.field, typesOf(phone.types), QString::fromLatin1(phone.label)});
    }
    return columns;
}

// Finds the field of a header text, or FieldCount when it is not known. A match that is only
// German or French sets the flag; it is never cleared here, so the caller must start it at false
// and one such header decides for the whole row.
OutlookCsvReader::Field OutlookCsvReader::fieldOf(const QString &text, bool *dayFirstLanguage)
{
    // English is searched through first because some headers are the same in several languages.
    // "Notes" is English and French, "Pager" English and German; neither may count as a sign of a
    // day-first language.
    for (const Header &header : s_headers) {
        if (text == QString::fromUtf8(header.english)) {
            return header.field;
        }
    }
    for (const Header &header : s_headers) {
        if (text == QString::fromUtf8(header.german) || text == QString::fromUtf8(header.french)) {
            *dayFirstLanguage = true;
            return header.field;
        }
    }
    return FieldCount;
}

// Tells whether a cell holds only what Outlook puts there by itself. Header and cell are expected
// trimmed, and emails must point to three strings, in the order of the address columns.
bool OutlookCsvReader::isFilledIn(const QString &header, const QString &cell, const QString *emails)
{
    for (const FilledIn &entry : s_filledIn) {
        if (isHeader(entry, header)) {
            // The header decides the outcome: once it is found, a value that is not listed gives
            // false and the cell is kept.
            return QString::fromUtf8(entry.values).split(QLatin1Char('|')).contains(cell);
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (isHeader(s_displayNames[i], header)) {
            // Each display name is compared with its own address only, so the second name column
            // goes with the second address.
            const QString &email = emails[i];
            // The address must not be empty: otherwise any cell ending in "()" would be taken for
            // a repeated address and be lost.
            return !email.isEmpty()
                && (cell == email || cell.endsWith(QLatin1Char('(') + email + QLatin1Char(')')));
        }
    }
    return false;
}

// An e-mail header in one of the languages is enough by itself. Without one, at least three
// columns must be known and they must make up half of the row or more.
bool OutlookCsvReader::recognises(const QStringList &header)
{
    for (const char *email : {"E-mail Address", "E-Mail-Adresse", "Adresse de messagerie"}) {
        if (header.contains(QString::fromUtf8(email))) {
            return true;
        }
    }
    // Needed only because fieldOf() asks for it; the language plays no part in recognising the
    // file.
    bool dayFirst = false;
    int known = 0;
    for (const QString &cell : header) {
        known += fieldOf(cell.trimmed(), &dayFirst) != FieldCount;
    }
    // Three known columns are enough among six (6 >= 6) but not among seven (6 < 7).
    return known >= 3 && known * 2 >= header.size();
}

ImportResult OutlookCsvReader::read(const CsvTable &table)
{
    ImportResult result;
    // The check for no rows has to come first, since constFirst() needs a row. An unreadable
    // header ends the import, because no cell could be assigned without it.
    if (table.rows.isEmpty() || !table.rows.constFirst().error.isEmpty()) {
        result.error = table.rows.isEmpty()
            ? Amity::translate("the file is empty")
            : Amity::translate("the header row cannot be read: %1", table.rows.constFirst().error);
        return result;
    }
    const QStringList header = table.rows.constFirst().cells;
    // Runs parallel to the header: fields.at(c) is the field of column c, or FieldCount for an
    // unknown one.
    QVector<Field> fields;
    bool dayFirstLanguage = false;
    for (const QString &cell : header) {
        fields.append(fieldOf(cell.trimmed(), &dayFirstLanguage));
    }

    // The order of day and month, from the dates that read only one way.
    int dayOnly = 0;
    int monthOnly = 0;
    // This pass comes before any card is built because one date can settle the order for rows
    // above it.
    for (int r = 1; r < table.rows.size(); ++r) {
        const QStringList &cells = table.rows.at(r).cells;
        // Rows longer than the header are rejected only in the second pass, so the index has to be
        // checked against both lists here.
        for (int c = 0; c < cells.size() && c < fields.size(); ++c) {
            if (fields.at(c) == Birthday || fields.at(c) == Anniversary) {
                const ImportDate::Hint hint = ImportDate::hint(cells.at(c));
                dayOnly += hint == ImportDate::Hint::DayOnly;
                monthOnly += hint == ImportDate::Hint::MonthOnly;
            }
        }
    }
    // The majority wins, and a tie, including no evidence at all, goes by the language of the
    // headers. Three day-only dates against one month-only date mean day first; with none of
    // either, German or French headers mean day first and purely English ones month first.
    const bool dayFirst = dayOnly != monthOnly ? dayOnly > monthOnly : dayFirstLanguage;
    // Mixed evidence does not stop the import, but some dates may be read wrongly, so the choice
    // made is reported. It concerns the whole file, hence 0 in place of a row's line.
    if (dayOnly > 0 && monthOnly > 0) {
        result.addProblem(0,
                          dayFirst ? Amity::translate("the dates are written both day first and "
                                                      "month first; read day first")
                                   : Amity::translate("the dates are written both day first and "
                                                      "month first; read month first"));
    }

    for (int r = 1; r < table.rows.size(); ++r) {
        const CsvTable::Row &row = table.rows.at(r);
        if (!row.error.isEmpty()) {
            result.addProblem(row.line, row.error);
            continue;
        }
        // Surplus cells have no header to say what they are, and may mean that the row was split
        // wrongly, so the whole row is refused. A shorter row is accepted; its missing cells count
        // as empty.
        if (row.cells.size() > fields.size()) {
            result.addProblem(row.line,
                              Amity::translate("the row has %1 cells, the header %2",
                                               int(row.cells.size()), int(fields.size())));
            continue;
        }
        // One slot for each field, made anew for every row so that nothing carries over from the
        // row before. A slot stays empty when its column is absent or blank.
        QString value[FieldCount];
        QVector<int> unmapped;
        for (int c = 0; c < row.cells.size(); ++c) {
            if (row.cells.at(c).trimmed().isEmpty()) {
                continue;
            }
            // FieldCount is one past the last slot, so such a column must not reach value[]. Its
            // index is set aside, to be judged once the whole row is known.
            if (fields.at(c) == FieldCount) {
                unmapped.append(c);
            } else {
                value[fields.at(c)] = row.cells.at(c).trimmed();
            }
        }
        // Collected only now, because a display name column may stand before the address it
        // repeats.
        const QString emails[] = {value[Email1], value[Email2], value[Email3]};
        // Kept apart from the card's own builder so that the unknown properties can follow the
        // mapped ones, although they are worked out first.
        CardBuilder unknown;
        for (const int c : qAsConst(unmapped)) {
            const QString cell = row.cells.at(c).trimmed();
            if (isFilledIn(header.at(c).trimmed(), cell, emails)) {
                continue;
            }
            // Several values of one kind are joined by " ::: ", as Google does.
            for (const QString &each : cell.split(QStringLiteral(" ::: "))) {
                unknown.addUnknown(header.at(c), each);
            }
        }

        CardBuilder builder;
        // The order is that of the vCard N property: family name, given name, additional names,
        // prefix, suffix. It differs from the order of Outlook's columns.
        builder.add(CardBuilder::components(
            QStringLiteral("N"),
            {value[Last], value[First], value[Middle], value[Prefix], value[Suffix]}));
        builder.add(CardBuilder::list(QStringLiteral("NICKNAME"), {value[Nickname]}));
        builder.add(CardBuilder::text(QStringLiteral("X-PHONETIC-FIRST-NAME"), value[GivenYomi]));
        builder.add(CardBuilder::text(QStringLiteral("X-PHONETIC-LAST-NAME"), value[SurnameYomi]));
        builder.add(
            CardBuilder::components(QStringLiteral("ORG"), {value[Company], value[Department]}));
        builder.add(CardBuilder::text(QStringLiteral("TITLE"), value[JobTitle]));
        for (const Field email : {Email1, Email2, Email3}) {
            builder.add(CardBuilder::text(QStringLiteral("EMAIL"), value[email]));
        }
        // The table supplies order, types and label; the primary phone is the only one for which
        // the last argument is true.
        for (const PhoneKind &phone : s_phones) {
            VCardProperty property = CardBuilder::text(QStringLiteral("TEL"), value[phone.field]);
            CardBuilder::setKinds(&property, typesOf(phone.types), QString::fromLatin1(phone.label),
                                  phone.field == PrimaryPhone);
            builder.add(property);
        }
        const struct
        {
            Field street;
            const char *types;
            const char *label;
        } addresses[] = {
            {HomeStreet, "home", ""}, {BusinessStreet, "work", ""}, {OtherStreet, "", "Other"}};
        for (const auto &address : addresses) {
            // Street, Street 2, Street 3, City, State, Postal Code, Country, PO Box follow in the
            // enum.
            const int s = address.street;
            QStringList street;
            // Empty street lines are left out, so Street and Street 3 without Street 2 give two
            // lines with no gap between them.
            for (int k = 0; k < 3; ++k) {
                if (!value[s + k].isEmpty()) {
                    street.append(value[s + k]);
                }
            }
            // ADR's own order is PO box, extended address, street, city, region, postal code,
            // country. That is why s + 7 comes first; the second component stays empty because
            // Outlook has no column for it.
            VCardProperty property =
                CardBuilder::components(QStringLiteral("ADR"),
                                        {value[s + 7], QString(), street.join(QLatin1Char('\n')),
                                         value[s + 3], value[s + 4], value[s + 5], value[s + 6]});
            CardBuilder::setKinds(&property, typesOf(address.types),
                                  QString::fromLatin1(address.label), false);
            builder.add(property);
        }
        builder.add(CardBuilder::text(QStringLiteral("URL"), value[WebPage]));
        // The general web page goes without a type; this one is marked as home, so that the two
        // URLs can be told apart.
        VCardProperty personal = CardBuilder::text(QStringLiteral("URL"), value[PersonalWebPage]);
        CardBuilder::setKinds(&personal, {QStringLiteral("home")}, QString(), false);
        builder.add(personal);
        // Both dates follow the order settled for the whole file, not one guessed from the single
        // cell.
        builder.addDate(QStringLiteral("BDAY"), value[Birthday], dayFirst);
        builder.addDate(QStringLiteral("ANNIVERSARY"), value[Anniversary], dayFirst);
        builder.add(CardBuilder::text(QStringLiteral("NOTE"), value[Notes]));
        // Outlook separates the categories in one cell by semicolons: "Friends;Chess" gives two.
        builder.add(CardBuilder::list(QStringLiteral("CATEGORIES"),
                                      value[Categories].split(QLatin1Char(';'))));
        for (const Field relation : {Spouse, Children}) {
            VCardProperty related = CardBuilder::text(QStringLiteral("RELATED"), value[relation]);
            // The value of RELATED is a URI by default (RFC 6350). Here it is a name as typed, so
            // it has to be declared as text.
            related.addParameter(QStringLiteral("VALUE"), QStringLiteral("text"));
            CardBuilder::setKinds(
                &related, {relation == Spouse ? QStringLiteral("spouse") : QStringLiteral("child")},
                QString(), false);
            builder.add(related);
        }
        builder.add(CardBuilder::text(QStringLiteral("IMPP"), value[ImAddress]));
        // An empty cell adds no GENDER at all, unlike a cell that says "Unspecified", for which
        // sexOf() returns an empty string that is not null.
        if (!value[Gender].isEmpty()) {
            const QString sex = sexOf(value[Gender]);
            if (sex.isNull()) {
                // A word that is not in the lists is kept as it stands, under the English header
                // even when the file's headers are German or French.
                builder.addUnknown(englishHeader(Gender), value[Gender]);
            } else {
                builder.add(VCardProperty(QStringLiteral("GENDER"), sex));
            }
        }
        // Added before the check for an empty card, so a row with nothing but unknown columns
        // still becomes a card.
        for (const VCardProperty &property : unknown.properties()) {
            builder.add(property);
        }
        if (builder.isEmpty()) {
            continue; // cells of blanks or stray control characters only
        }
        // The row's line number goes with the card, so that it can be traced back to its place in
        // the file.
        result.cards.append({builder.finish(), row.line});
    }
    return result;
}
