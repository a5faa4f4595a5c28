#ifndef AMITY_MATCHRULES_P_H
#define AMITY_MATCHRULES_P_H

#include <amity/matchrules.h>

#include <QHash>
#include <QSharedData>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>
#include <QVariant>

#include <vector>

namespace Amity
{

// A profile's addresses or numbers, most often one: held without a heap block
// of their own, since a search holds a profile for every person.
using ProfileTexts = QVarLengthArray<QString, 1>;

// Where one name part lies in PersonProfile::nameKey.
struct NamePart
{
    int position = 0;
    int length = 0;
};

// What the rules compare of one person, worked out once per person. The name
// is held in one string: the parts, the given and the family name are views
// of it (or of the static table of formal names), so a profile costs one
// block for its name, not one per part. Copies share that block, so the
// views stay valid in a copy.
struct PersonProfile
{
    // The normalised parts sorted and joined: equal for names that differ
    // only in order. Every part below is a view of this string.
    QString nameKey;
    // The parts in reading order (given names first).
    QVarLengthArray<NamePart, 4> tokens;
    // First and last part of letters; set when the name has two such parts.
    QStringView given;
    QStringView family;
    // Parts without letters ("Anna Berg 2"), joined: names whose numbers
    // differ are different names.
    QString numbers;
    // The given name's formal form when it is a known nickname, else given.
    QStringView formalGiven;
    // A generational suffix ("jr", "sr", "ii"): names whose suffixes differ
    // are different names, so father and son are told apart.
    QString suffix;
    // The name ended in a legal form ("Inc", "GmbH"): an organisation, whose
    // words are compared whole and never one by one.
    bool organization = false;
    // Set on a reading made through a transliteration to Latin letters: a
    // name that agrees only this way is weak evidence.
    bool transliterated = false;
    // Other readings of the name: German umlauts spelt out ("Krüger" as
    // "Kruger" and as "Krueger"), a name in another script in Latin letters.
    // Empty for most names. Only the name fields of these are set.
    std::vector<PersonProfile> alternates;
    // Normalised, sorted, without repeats.
    ProfileTexts emails;
    ProfileTexts phoneNumbers;

    bool hasName() const
    {
        return !tokens.isEmpty();
    }
    QStringView token(qsizetype i) const
    {
        return QStringView(nameKey).mid(tokens[i].position, tokens[i].length);
    }
    // Whether the parts in reading order run together are the same letters
    // in both: names that differ only in where they break ("Anne Marie",
    // "Anne-Marie", "AnneMarie") are equal. Compared through the parts
    // rather than kept as a string of its own, one block less per person.
    bool sameCompactName(const PersonProfile &other) const;
    // A hash of the parts in reading order run together; equal for names
    // that sameCompactName() takes for one.
    quint64 compactNameHash() const;
};

// A person's addresses or numbers, most often one: held without a heap block.
using PersonTexts = QVarLengthArray<QString, 4>;

// What the rules read of one person's contact. Contacts may fill caches of
// their own when asked, so they are read on the thread that owns them; the
// profile is then worked out from these values alone, on any thread.
struct PersonValues
{
    // Trimmed; empty when the contact has none.
    QString name;
    // The vCard, read only when the name is empty, for its structured name.
    QString vcard;
    // The addresses and numbers as the contact gives them ("all-" lists, or
    // the single preferred value from sources without the lists), as texts:
    // the strings are the contact's own, so releasing them frees nothing.
    PersonTexts emails;
    PersonTexts phoneNumbers;
};

// A person's family name, given name and its initial as hashes, for how
// common its name is in a book; zero when the name has no family name.
struct NameKeys
{
    quint64 family = 0;
    quint64 given = 0;
    quint64 initial = 0;
    // The family name of the name's other reading (umlauts spelt out, the
    // name in its own script), when that differs; else zero.
    quint64 otherFamily = 0;
};

class MatchRulesPrivate : public QSharedData
{
public:
    explicit MatchRulesPrivate(MatchRules::Rules rules);

    static const MatchRulesPrivate *get(const MatchRules &rules)
    {
        return rules.d.constData();
    }

    // Phone numbers already read, by their text: members of one family or
    // company often share one, and a search reads each text once.
    using PhoneCache = QHash<QString, QString>;

    // What profile() needs of @p contact; touches the contact, nothing else.
    PersonValues values(const AbstractContact::Ptr &contact) const
    {
        PersonValues read;
        readValues(contact, &read);
        return read;
    }
    // values() written into @p values, which must be empty: a search reads
    // every row into its place, without copying the lists.
    void readValues(const AbstractContact::Ptr &contact, PersonValues *values) const;
    // Reads only @p values and these rules: safe on any thread, each with its own cache.
    PersonProfile profile(const PersonValues &values, PhoneCache *cache) const;
    PersonProfile profile(const AbstractContact::Ptr &contact, PhoneCache *cache = nullptr) const
    {
        return profile(values(contact), cache);
    }
    Match compare(const PersonProfile &first, const PersonProfile &second) const;
    // How well the names agree: 2 equal, 1 similar, 0 neither.
    int nameRank(const PersonProfile &first, const PersonProfile &second) const;
    // Both have addresses and numbers, and share none.
    static bool reachedElsewhere(const PersonProfile &first, const PersonProfile &second);
    static NameKeys nameKeys(const PersonProfile &profile);
    // The index keys of a person, as 64-bit hashes: two persons the rules can
    // match always share one. Keys that hash alike only add a candidate pair.
    void appendCandidateKeys(const PersonProfile &profile, std::vector<quint64> *keys) const;

    // @p text in E.164 form with ";ext=N" for an extension, a national
    // number read in @p region (the default region when empty).
    QString phoneNumber(const QString &text, PhoneCache *cache,
                        const QString &region = QString()) const;
    // The region in which the contact's national numbers are read: that of
    // its international numbers, else of its e-mail's country domain; empty
    // for the default region.
    QString contactRegion(const PersonTexts &numbers, const ProfileTexts &emails,
                          PhoneCache *cache) const;
    QString effectiveRegion() const;

    MatchRules::Rules rules;
    // Set by the caller; empty for the locale's region.
    QString region;
    const QString localeRegion;
};

} // namespace Amity

#endif
