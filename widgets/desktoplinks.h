#ifndef AMITY_DESKTOPLINKS_H
#define AMITY_DESKTOPLINKS_H

#include <amity/amitywidgets_export.h>

#include <QUrl>

class QWidget;

namespace Amity
{

/**
 * Opens @p url (a mailto:, tel: or web link of a person) with the program
 * the desktop has for it, as QDesktopServices::openUrl() does.
 *
 * When there is no such program the click would otherwise do nothing at all:
 * instead a message next to @p parent says which kind of program is missing
 * ("No program is set to send e-mail ...") and where to choose one, and the
 * function returns false. A desktop that names its programs through
 * xdg-mime is asked first, since its xdg-open starts and then fails without
 * a word; the message is shown without blocking the caller.
 */
AMITYWIDGETS_EXPORT bool openDesktopLink(const QUrl &url, QWidget *parent);

} // namespace Amity

#endif
