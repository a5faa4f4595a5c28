/*
 * Looks texts up with gettext and returns them as QString. Each lookup of a non-empty text first
 * makes sure the domain is bound to its directory; setTranslationDirectory() rebinds it at once,
 * under the same mutex. A context becomes part of the lookup key, so a miss has to be recognised
 * and the plain text returned instead.
 */
#include "translation.h"

#include "amityplatform_debug.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <cstring>
#include <libintl.h>

namespace Amity
{

namespace
{

const char translationDomain[] = "amity5";

struct DomainBinding
{
    QMutex mutex;
    QString directory = QStringLiteral(AMITY_INSTALLED_LOCALEDIR);
    bool bound = false;
};

DomainBinding &domainBinding()
{
    static DomainBinding binding;
    return binding;
}

// The caller must hold the mutex. The codeset is set to UTF-8 whatever the locale uses, because
// the results are decoded with fromUtf8().
void bindDomain(DomainBinding &binding)
{
    bindtextdomain(translationDomain, QFile::encodeName(binding.directory).constData());
    bind_textdomain_codeset(translationDomain, "UTF-8");
    binding.bound = true;
}

void ensureDomainBound()
{
    DomainBinding &binding = domainBinding();
    QMutexLocker locker(&binding.mutex);
    if (!binding.bound) {
        bindDomain(binding);
    }
}

} // namespace

QString translate(const char *text)
{
    if (!text || !*text) {
        // gettext maps the empty text to the catalogue header.
        return QString();
    }
    ensureDomainBound();
    return QString::fromUtf8(dgettext(translationDomain, text));
}

QString translateWithContext(const char *context, const char *text)
{
    if (!context || !*context) {
        return translate(text);
    }
    if (!text || !*text) {
        return QString();
    }
    ensureDomainBound();
    // gettext's context form: "context\004text"; when it comes back unchanged
    // there is no translation.
    QByteArray key(context);
    key.append('\004');
    key.append(text);
    const char *translated = dgettext(translationDomain, key.constData());
    // On a miss gettext returns the key pointer itself; comparing the content also catches an
    // equal copy. Without this test the context would show up in front of the text.
    if (translated == key.constData() || std::strcmp(translated, key.constData()) == 0) {
        return QString::fromUtf8(text);
    }
    return QString::fromUtf8(translated);
}

QString translatePlural(const char *context, const char *singular, const char *plural, qint64 count)
{
    if (!singular || !*singular || !plural) {
        return QString();
    }
    // gettext takes an unsigned long; a negative count reads as its magnitude,
    // so that "-1" takes the form of "1" as in English.
    const auto n = static_cast<unsigned long>(count < 0 ? -count : count);
    // The fallback for a miss under a context: a count of -1 gives n = 1 and the singular, 0 gives
    // the plural.
    const char *english = n == 1 ? singular : plural;
    ensureDomainBound();
    if (!context || !*context) {
        // Without a context no fallback is needed, as dngettext() itself returns the singular or
        // plural on a miss.
        return QString::fromUtf8(dngettext(translationDomain, singular, plural, n));
    }
    QByteArray key(context);
    key.append('\004');
    key.append(singular);
    const char *translated = dngettext(translationDomain, key.constData(), plural, n);
    // On a miss dngettext() returns the key when n is 1 and plural otherwise, so both are tested.
    if (translated == key.constData() || translated == plural
        || std::strcmp(translated, key.constData()) == 0) {
        return QString::fromUtf8(english);
    }
    return QString::fromUtf8(translated);
}

bool setTranslationDirectory(const QString &path)
{
    const QDir dir(path);
    // An empty path needs its own test, since QDir takes it as the current directory, which
    // exists.
    if (path.isEmpty() || !dir.exists()) {
        qCWarning(AMITY_PLATFORM_LOG) << "Translation directory does not exist:" << path;
        return false;
    }
    DomainBinding &binding = domainBinding();
    QMutexLocker locker(&binding.mutex);
    binding.directory = dir.absolutePath();
    // Rebinds directly, because ensureDomainBound() does nothing once the domain is bound.
    bindDomain(binding);
    return true;
}

QString translationDirectory()
{
    DomainBinding &binding = domainBinding();
    QMutexLocker locker(&binding.mutex);
    return binding.directory;
}

} // namespace Amity
