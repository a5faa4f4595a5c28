#ifndef AMITY_TRANSLATION_H
#define AMITY_TRANSLATION_H

#include <amity/amitybackend_export.h>

#include <QLatin1String>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <type_traits>

/**
 * Marks @p text, a literal kept in a table and translated later under
 * @p context with translateWithContext(), for the catalogue: it expands to
 * @p text alone, and the string extraction finds it by this name.
 */
#define AMITY_TRANSLATABLE(context, text) text

namespace Amity
{

/**
 * Looks @p text up in the translation domain "amity5"; returns the text itself
 * when no translation is installed.
 */
AMITYBACKEND_EXPORT QString translate(const char *text);
/** Looks @p text up under @p context in the domain "amity5". */
AMITYBACKEND_EXPORT QString translateWithContext(const char *context, const char *text);
/**
 * The form of @p singular (or @p plural, its English plural) that fits
 * @p count in the user's language, looked up under @p context (none when null
 * or empty) in the domain "amity5". Languages have their own number of forms
 * (the catalogue's Plural-Forms rule picks one); without a translation it is
 * @p singular for a count of 1 and @p plural otherwise. Placeholders are left
 * for the caller, usually filled by the overload taking arguments.
 */
AMITYBACKEND_EXPORT QString translatePlural(const char *context, const char *singular,
                                            const char *plural, qint64 count);

/**
 * Makes the lookup read catalogues from @p path (laid out as
 * `<path>/<lang>/LC_MESSAGES/amity5.mo`) in place of the installed ones.
 * Returns false when the directory cannot be used.
 */
AMITYBACKEND_EXPORT bool setTranslationDirectory(const QString &path);
/** The directory catalogues are read from. */
AMITYBACKEND_EXPORT QString translationDirectory();

namespace Private
{
template<typename T>
QString translationArgument(const T &value)
{
    if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>) {
        return QString::number(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? QStringLiteral("true") : QStringLiteral("false");
    } else if constexpr (std::is_same_v<T, char>) {
        return QString(QLatin1Char(value));
    } else if constexpr (std::is_convertible_v<const T &, const char *>) {
        return QString::fromUtf8(value);
    } else if constexpr (std::is_same_v<T, QStringView> || std::is_same_v<T, QVariant>) {
        return value.toString();
    } else {
        return QString(value);
    }
}

// A single QString::arg() call for all arguments, so that a "%2" inside the
// first argument is never replaced by the second.
template<typename... Args>
QString substituteArguments(const QString &translated, const Args &...args)
{
    return translated.arg(translationArgument(args)...);
}
} // namespace Private

/** translate(), then %1, %2, ... replaced by @p args in order. */
template<typename... Args>
QString translate(const char *text, const Args &...args)
{
    return Private::substituteArguments(translate(text), args...);
}

/** translateWithContext(), then %1, %2, ... replaced by @p args in order. */
template<typename... Args>
QString translateWithContext(const char *context, const char *text, const Args &...args)
{
    return Private::substituteArguments(translateWithContext(context, text), args...);
}

/** translatePlural(), then %1, %2, ... replaced by @p args in order. */
template<typename... Args>
QString translatePlural(const char *context, const char *singular, const char *plural, qint64 count,
                        const Args &...args)
{
    return Private::substituteArguments(translatePlural(context, singular, plural, count), args...);
}

} // namespace Amity

#endif
