#include "confirmation.h"

#include "command.h"
#include "terminaltext.h"

#include <amity/history.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace AmityTool
{

bool isYes(const QString &answer)
{
    const QString typed = answer.trimmed().toLower();
    const QString yes = translateWithContext("@info:shell the first letter of yes", "y");
    return typed.startsWith(QLatin1Char('y')) || (!yes.isEmpty() && typed.startsWith(yes));
}

bool askYes(const QString &question)
{
    if (!TerminalText::canAsk()) {
        return false;
    }
    // "[y/N]": no unless the answer begins with the language's yes.
    std::fprintf(
        stderr, "%s ",
        translateWithContext("@info:shell yes/no question, no by default", "%1 [y/N]", question)
            .toUtf8()
            .constData());
    std::fflush(stderr);
    std::string line;
    if (!std::getline(std::cin, line)) {
        return false;
    }
    return isYes(QString::fromStdString(line));
}

bool confirmLargeChange(int changed, int total, bool confirmed, const QString &what, QString *error)
{
    if (confirmed || !Amity::History::isLargeChange(changed, total)) {
        return true;
    }
    const QString extent = translate("%1 would change %2 of the %3 persons", what, changed, total);
    if (!TerminalText::canAsk()) {
        *error = translate("%1; give --yes to go ahead", extent);
        return false;
    }
    if (askYes(translate("%1 (it can be undone with \"amity undo\"). Go ahead?", extent))) {
        return true;
    }
    *error = translate("nothing was changed");
    return false;
}

} // namespace AmityTool
