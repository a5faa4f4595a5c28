#include "matchrules.h"
#include "matchrules_p.h"

#include <QSet>

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <set>
#include <string>

namespace Amity
{

namespace
{

// Longer texts are cut before they are read: no real number comes close,
// and the cost of reading one stays bounded whatever a source holds.
constexpr int MaxPhoneLength = 64;

using Texts = PersonTexts;

using i18n::phonenumbers::PhoneNumberUtil;

// Whether a national number of @p length digits (the first neither 0 nor a
// trunk digit) is possible under @p countryCode. The library decides that by
// the length alone, so each country code and length is asked once per process
// instead of once per number. Entries are filled in lazily and may be
// computed twice by racing searches, which store the same answer.
bool isPossibleLength(int countryCode, int length)
{
    static std::array<std::atomic<qint8>, 1000 * 16> known{};
    std::atomic<qint8> &entry = known[size_t(countryCode) * 16 + size_t(length)];
    qint8 answer = entry.load(std::memory_order_relaxed);
    if (answer == 0) {
        quint64 national = 1;
        for (int i = 1; i < length; ++i) {
            national *= 10;
        }
        i18n::phonenumbers::PhoneNumber number;
        number.set_country_code(countryCode);
        number.set_national_number(national * 2);
        answer = PhoneNumberUtil::GetInstance()->IsPossibleNumber(number) ? 1 : -1;
        entry.store(answer, std::memory_order_relaxed);
    }
    return answer > 0;
}

// The E.164 form of an international number written with digits and
// separators only ("+46 8 123 45 67", "+1-617-555-0140"), without the regular
// expressions of a full parse, which would cost most of a search's time. A
// null string whenever the full parse could read the number differently: a
// bracket (a trunk "(0)"), letters (an extension), or a national number that
// begins like a trunk prefix, which the full parse strips.
QString internationalNumber(const QString &text)
{
    if (!text.startsWith(QLatin1Char('+'))) {
        return QString();
    }
    char16_t digits[15];
    int count = 0;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= '0' && c <= '9') {
            if (count == 15) {
                return QString();
            }
            digits[count++] = c;
        } else if (c != ' ' && c != '-' && c != '.' && c != '/') {
            return QString();
        }
    }
    if (count < 4) {
        return QString();
    }
    const PhoneNumberUtil *util = PhoneNumberUtil::GetInstance();
    // Per country code: 0 for none, else the first digit of the trunk prefix
    // of its main region ('-' when it has none). Asked once per process.
    static const std::array<char, 1000> trunks = [util] {
        std::array<char, 1000> table{};
        for (int code = 1; code < 1000; ++code) {
            std::string region;
            util->GetRegionCodeForCountryCode(code, &region);
            if (region != "ZZ") {
                std::string trunk;
                util->GetNddPrefixForRegion(region, true, &trunk);
                table[size_t(code)] = trunk.empty() ? '-' : trunk.front();
            }
        }
        return table;
    }();
    int countryCode = 0;
    for (int length = 1; length <= 3; ++length) {
        countryCode = countryCode * 10 + (digits[length - 1] - '0');
        const char trunk = trunks[size_t(countryCode)];
        if (trunk == 0) {
            continue;
        }
        const char16_t first = length < count ? digits[length] : 0;
        if (first == 0 || first == '0' || first == '1' || first == char16_t(trunk)) {
            return QString();
        }
        if (!isPossibleLength(countryCode, count - length)) {
            return QStringLiteral("");
        }
        char16_t e164[16];
        e164[0] = '+';
        std::copy(digits, digits + count, e164 + 1);
        return QString(reinterpret_cast<const QChar *>(e164), count + 1);
    }
    return QString();
}

} // namespace

QString MatchRulesPrivate::phoneNumber(const QString &text, PhoneCache *cache,
                                       const QString &region) const
{
    QString number = text.trimmed();
    if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) {
        number = number.mid(4);
    }
    if (number.isEmpty() || number.size() > MaxPhoneLength) {
        return QString();
    }
    // "00" is the international prefix of most of the world, and people
    // write it wherever they live: read as "+" in every region, also where
    // the region's own prefix is another ("011" in the US, which the full
    // parse reads).
    if (number.startsWith(QLatin1String("00")) && number.size() > 2
        && number.at(2) != QLatin1Char('0')) {
        number.replace(0, 2, QStringLiteral("+"));
    }
    // Read without a full parse when that is safe; an empty result is an
    // impossible number, a null one asks for the full parse.
    const QString international = internationalNumber(number);
    if (!international.isNull()) {
        return international.isEmpty() ? QString() : international;
    }
    const QString fallback = effectiveRegion();
    const QString reading = region.isEmpty() ? fallback : region;
    // Only full parses are remembered: they cost far more than the look-up.
    // A number read in another region than the default is another entry.
    const QString cacheKey = reading == fallback ? number : reading + QLatin1Char(':') + number;
    if (cache) {
        const auto known = cache->constFind(cacheKey);
        if (known != cache->cend()) {
            return known.value();
        }
    }
    QString result;
    const PhoneNumberUtil *util = PhoneNumberUtil::GetInstance();
    const std::string digits = number.toStdString();
    i18n::phonenumbers::PhoneNumber parsed;
    bool possible =
        util->Parse(digits, reading.toStdString(), &parsed) == PhoneNumberUtil::NO_PARSING_ERROR
        && util->IsPossibleNumber(parsed);
    // A number that is not one of the contact's region may still be one of
    // the default region.
    if (!possible && reading != fallback) {
        parsed.Clear();
        possible = util->Parse(digits, fallback.toStdString(), &parsed)
                == PhoneNumberUtil::NO_PARSING_ERROR
            && util->IsPossibleNumber(parsed);
    }
    if (possible) {
        std::string formatted;
        util->Format(parsed, PhoneNumberUtil::E164, &formatted);
        result = QString::fromStdString(formatted);
        // The office's switchboard and a desk behind it are different
        // numbers: x23 is not x45.
        if (parsed.has_extension() && !parsed.extension().empty()) {
            result += QLatin1String(";ext=") + QString::fromStdString(parsed.extension());
        }
    }
    if (cache) {
        cache->insert(cacheKey, result);
    }
    return result;
}

namespace
{
bool isInternationalText(const QString &text)
{
    QStringView number = QStringView(text).trimmed();
    if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) {
        number = number.mid(4);
    }
    return number.startsWith(QLatin1Char('+')) || number.startsWith(QLatin1String("00"));
}

// The region an e-mail address's country domain names ("example.de": DE),
// or an empty string. Country domains that are sold as generic names
// (".io", ".co", ".me", ".tv" and the like) name none.
QString regionOfAddress(const QString &address)
{
    const qsizetype dot = address.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || address.size() - dot != 3) {
        return QString();
    }
    QString code = address.mid(dot + 1).toUpper();
    if (!code.at(0).isLetter() || !code.at(1).isLetter()) {
        return QString();
    }
    static const QStringList generic{"IO", "CO", "ME", "TV", "AI", "FM", "LY", "TO",
                                     "CC", "WS", "GG", "SH", "AM", "IM", "NU", "VC"};
    if (generic.contains(code)) {
        return QString();
    }
    if (code == QLatin1String("UK")) {
        code = QStringLiteral("GB");
    }
    return PhoneNumberUtil::GetInstance()->GetCountryCodeForRegion(code.toStdString()) != 0
        ? code
        : QString();
}

// The region of an E.164 number's country code ("+49...": DE), or empty.
QString regionOfNumber(const QString &e164)
{
    const PhoneNumberUtil *util = PhoneNumberUtil::GetInstance();
    int code = 0;
    for (int i = 1; i <= 3 && i < e164.size(); ++i) {
        code = code * 10 + (e164.at(i).unicode() - '0');
        std::string region;
        util->GetRegionCodeForCountryCode(code, &region);
        if (region != "ZZ" && region != "001") {
            return QString::fromStdString(region);
        }
    }
    return QString();
}
} // namespace

QString MatchRulesPrivate::contactRegion(const Texts &numbers, const ProfileTexts &emails,
                                         PhoneCache *cache) const
{
    // Only national numbers need a region.
    if (std::all_of(numbers.cbegin(), numbers.cend(), isInternationalText)) {
        return QString();
    }
    for (const QString &text : numbers) {
        if (isInternationalText(text)) {
            const QString region = regionOfNumber(phoneNumber(text, cache));
            if (!region.isEmpty()) {
                return region;
            }
        }
    }
    for (const QString &address : emails) {
        const QString region = regionOfAddress(address);
        if (!region.isEmpty()) {
            return region;
        }
    }
    return QString();
}

bool MatchRules::isKnownRegion(const QString &region)
{
    // The library's list, read once: some 245 two-letter codes.
    static const QSet<QString> regions = [] {
        std::set<std::string> supported;
        PhoneNumberUtil::GetInstance()->GetSupportedRegions(&supported);
        QSet<QString> result;
        for (const std::string &code : supported) {
            result.insert(QString::fromStdString(code));
        }
        return result;
    }();
    return regions.contains(region.trimmed().toUpper());
}

} // namespace Amity
