#include "confirmation.h"

#include "terminaltext.h"

#include <amity/history.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace AmityTool
{

bool askYes(const QString &question)
{
    if (!TerminalText::canAsk()) {
        return false;
    }
    std::fprintf(stderr, "%s [y/N] ", question.toUtf8().constData());
    std::fflush(stderr);
    std::string line;
    if (!std::getline(std::cin, line)) {
        return false;
    }
    const QString answer = QString::fromStdString(line).trimmed().toLower();
    return answer.startsWith(QLatin1Char('y'));
}

bool confirmLargeChange(int changed, int total, bool confirmed, const QString &what, QString *error)
{
    if (confirmed || !Amity::History::isLargeChange(changed, total)) {
        return true;
    }
    const QString extent =
        QStringLiteral("%1 would change %2 of the %3 persons").arg(what).arg(changed).arg(total);
    if (!TerminalText::canAsk()) {
        *error = extent + QStringLiteral("; give --yes to go ahead");
        return false;
    }
    if (askYes(extent + QStringLiteral(" (it can be undone with \"amity undo\"). Go ahead?"))) {
        return true;
    }
    *error = QStringLiteral("nothing was changed");
    return false;
}

} // namespace AmityTool
