#ifndef AMITY_PROGRAMTRANSLATIONS_P_H
#define AMITY_PROGRAMTRANSLATIONS_P_H

#include <amity/amitybackend_export.h>

namespace Amity
{

/*
 * Sets up the languages of one of the project's programs (the amity command,
 * Amity People). Call it once, after the application object exists and before
 * any text is shown.
 *
 * - A program run from the build tree, or from an install that was moved,
 *   speaks the language of the catalogues laid out beside it
 *   (bin/../share/locale) rather than of those in the folder it was built for.
 * - Qt's own texts (the OK and Cancel of dialogs, the command-line parser's
 *   "Options:" and errors) follow the same language, from the Qt translations
 *   Debian ships (qttranslations5-l10n, qt6-translations-l10n); they stay
 *   English when those are missing.
 *
 * The translator it installs is a child of the application object and goes
 * with it. Main thread only.
 */
AMITYBACKEND_EXPORT void installProgramTranslations();

} // namespace Amity

#endif // AMITY_PROGRAMTRANSLATIONS_P_H
