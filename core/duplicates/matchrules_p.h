#ifndef AMITY_MATCHRULES_P_H
#define AMITY_MATCHRULES_P_H

#include <amity/matchrules.h>

#include <QHash>
#include <QSharedData>
#include <QStringList>
#include <QVarLengthArray>
#include <QVariant>

#include <vector>

namespace Amity
{

// What the rules compare of one person, worked out once per person.
struct PersonProfile
{
    // The normalised name parts in reading order (given names first).
    QStringList tokens;
    // The parts sorted and joined: equal for names that differ only in order.
    QString nameKey;
    // First and last part of letters; set when the name has two such parts.
    QString given;
    QString family;
    // Parts without letters ("Anna Berg 2"), joined: names whose numbers
    // differ are different names.
    QString numbers;
    // The given name's formal form when it is a known nickname, else given.
    QString formalGiven;
    // Normalised, sorted, without repeats.
    QStringList emails;
    QStringList phoneNumbers;

    bool hasName() const
    {
        return !tokens.isEmpty();
    }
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
    PersonValues values(const AbstractContact::Ptr &contact) const;
    // Reads only @p values and these rules: safe on any thread, each with its own cache.
    PersonProfile profile(const PersonValues &values, PhoneCache *cache) const;
    PersonProfile profile(const AbstractContact::Ptr &contact, PhoneCache *cache = nullptr) const
    {
        return profile(values(contact), cache);
    }
    Match compare(const PersonProfile &first, const PersonProfile &second) const;
    // The index keys of a person, as 64-bit hashes: two persons the rules can
    // match always share one. Keys that hash alike only add a candidate pair.
    void appendCandidateKeys(const PersonProfile &profile, std::vector<quint64> *keys) const;

    QString phoneNumber(const QString &text, PhoneCache *cache) const;
    QString effectiveRegion() const;

    MatchRules::Rules rules;
    // Set by the caller; empty for the locale's region.
    QString region;
    const QString localeRegion;
};

} // namespace Amity

#endif
